/*
 * Checks how console lines are sorted into errors, warnings, information and success, and how job
 * markers are moved or taken off. Each test walks a table of input and expected result, with the
 * input as trace text so that a failure names its row. The prefix tests look at the front of a
 * line, the text tests at its whole length, and the noise tests at what has to go before a line is
 * judged. No state passes from one test to another.
 */
#include "toolkit/consoleclassification.h"

#include <gtest/gtest.h>

#include <optional>

using namespace varentek::lvx::shared_toolkit;
using varentek::lvx::lvxqueryapi::LoggingLevels;

namespace {

std::optional<LoggingLevels> none = std::nullopt;

} // namespace

// A prefix counts only at the front, after blanks and a job marker, and needs its colon: "Git#2>
// ERROR: disk full" gives ERROR and leaves "disk full". "fatal:" is reported as ERROR too, and
// blanks before the colon are accepted.
TEST(ConsoleClassification, PrefixLevel)
{
    struct Case
    {
        const char *text;
        std::optional<LoggingLevels> level;
        const char *rest;
    } cases[] = {
        {"Git#2>   ERROR: disk full", LoggingLevels::ERROR, "disk full"},
        {"fatal: not a repository", LoggingLevels::ERROR, "not a repository"},
        {"  Warning : low space", LoggingLevels::WARNING, "low space"},
        {"INFO: done", LoggingLevels::INFO, "done"},
        {"WARNING without colon", none, "WARNING without colon"},
        {"Note ERROR: inside", none, "Note ERROR: inside"},
        {"ERRORS: plural", none, "ERRORS: plural"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Starts empty, so the rows without a level also prove that the whole text is copied into
        // it.
        QString rest;
        EXPECT_EQ(prefixLevel(c.text, &rest), c.level);
        EXPECT_EQ(rest, c.rest);
        // An empty optional equals no level, so for rows without a prefix all three checks must be
        // false.
        EXPECT_EQ(hasErrorPrefix(c.text), c.level == LoggingLevels::ERROR);
        EXPECT_EQ(hasWarningPrefix(c.text), c.level == LoggingLevels::WARNING);
        EXPECT_EQ(hasInfoPrefix(c.text), c.level == LoggingLevels::INFO);
    }
}

// Here the keyword may stand inside the line, but not glued to a letter: "build.FATAL:" counts and
// "noerror:" does not. INFO is no result of its own, yet it does not hide an ERROR that follows
// it.
TEST(ConsoleClassification, TextLevel)
{
    struct Case
    {
        const char *text;
        std::optional<LoggingLevels> level;
    } cases[] = {
        {"make: ERROR: missing target", LoggingLevels::ERROR},
        {"step 3 warning: slow", LoggingLevels::WARNING},
        {"build.FATAL: stop", LoggingLevels::ERROR},
        {"INFO: all good", none},
        {"INFO: then a ERROR: later", LoggingLevels::ERROR},
        {"WARNING: first", LoggingLevels::WARNING},
        {"noerror: glued", none},
        {"plain text", none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(textLevel(c.text), c.level);
    }
}

// Plain words count without a colon, but a prefix outranks them: "WARNING: error count rose" is
// only a warning, and "INFO: no errors" is nothing at all.
TEST(ConsoleClassification, Classifiers)
{
    struct Case
    {
        const char *text;
        bool error, warning, success;
    } cases[] = {
        {"Failure while cloning", true, false, false},
        {"WARNING: error count rose", false, true, false},
        {"INFO: no errors", false, false, false},
        {"ERROR: see warnings above", true, false, false},
        {"archive is CORRUPT", true, false, false},
        {"a warning was issued", false, true, false},
        {"Project created successfully.", false, false, true},
        {"Can't find a valid super-manifest.", true, false, false},
        {"all fine", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isErrorText(c.text), c.error);
        EXPECT_EQ(isWarningText(c.text), c.warning);
        EXPECT_EQ(isSuccessText(c.text), c.success);
    }
}

// Quoted text, absolute paths and a stock hint are cut out, since a file called error_log.txt says
// nothing about the outcome. The blanks on both sides of a cut stay, hence the double blanks
// expected.
TEST(ConsoleClassification, StripNoiseRemovesWhatMustNotClassify)
{
    struct Case
    {
        const char *text;
        const char *expected;
    } cases[] = {
        {"Opened \"error_log.txt\" fine", "Opened  fine"},
        {"Opened 'fail.c' fine", "Opened  fine"},
        {"Reading /opt/fail/dir/x.c now", "Reading  now"},
        {"Check the log for any warnings or errors.", "Check the log ."},
        {"See https://example.com", "See https:/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QString stripped = stripNoise(c.text);
        EXPECT_EQ(stripped, c.expected);
        EXPECT_FALSE(isErrorText(stripped));
    }
    // A long run of link characters that cannot end a link must not blow up.
    const QString longLine = "ftp://" + QString(5000, u'!') + " tail";
    EXPECT_EQ(stripNoise(longLine), longLine);
}

TEST(ConsoleClassification, StripNoiseStillFindsLinkAfterAFalseStart)
{
    // At the false start, a nested repetition would try every split of the
    // run and give up at the expression library's match limit, which fails
    // the whole search: the link at the end would stay and classify the
    // line. The link pattern must fail there at once.
    const QString line = "See ftp://" + QString(40, u'!') + " or https://!error!";
    // Only the second link goes. The false start keeps its 40 exclamation marks, and the blank
    // after "or" remains.
    const QString stripped = stripNoise(line);
    EXPECT_EQ(stripped.toStdString(), ("See ftp://" + QString(40, u'!') + " or ").toStdString());
    EXPECT_FALSE(isErrorText(stripped));
}

// The marker moves to the front only if it ends a line, follows a blank and holds digits. Line
// ends are tidied in any case: "first\r\n\r\nsecond" becomes "first\nsecond" although the result
// is false, so false does not mean that the text is unchanged.
TEST(ConsoleClassification, GitPrefix)
{
    struct Case
    {
        const char *text;
        const char *expected;
        bool rewritten;
    } cases[] = {
        {"Cloning into 'x'... (Git#12)", "Git#12>Cloning into 'x'...", true},
        {"done ( Git#3 )", "Git#3>done", true},
        {"a (Git#1)\r\nb", "Git#1>a\nb", true},
        {"first\r\n\r\nsecond", "first\nsecond", false},
        {"no marker (Git#x)", "no marker (Git#x)", false},
        {"marker in (Git#4) middle", "marker in (Git#4) middle", false},
        {"glued(Git#5)", "glued(Git#5)", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QString text = c.text;
        EXPECT_EQ(gitPrefix(text), c.rewritten);
        EXPECT_EQ(text, c.expected);
    }

    struct LineCase
    {
        const char *line;
        const char *rest;
        // 0 stands for no job. 99999999999 does not fit an int, so that marker stays in the line.
        int job;
    } lines[] = {
        {"fetching (Git#7)", "fetching", 7},
        // A line handed over with its line feed loses the marker, not its last characters.
        {"fetching (Git#7)\n", "fetching\n", 7},
        {"fetching (Git#99999999999)", "fetching (Git#99999999999)", 0},
    };
    for (const LineCase &c : lines) {
        SCOPED_TRACE(c.line);
        QString line = c.line;
        int job = 0;
        EXPECT_EQ(takeGitJobSuffix(line, job), c.job != 0);
        EXPECT_EQ(job, c.job);
        EXPECT_EQ(line, c.rest);
    }
}
