/*
 * Checks how StatusConsoleBase turns messages into coloured paragraphs, counts per type, a
 * transcript and a log file. RecordingConsole overrides the view's hooks and keeps the calls as
 * text, so a test can compare the exact order of clearing, scrolling and writing. Most tests send
 * text through a public call and then compare the recorded calls, the transcript or the counts.
 * The tests of error lists also use the LvxEnv instance, whose errors and options outlive a single
 * console and so have to be reset after each test.
 */
#include "support/queryapi/qtprinters.h"
#include "toolkit/lvxenv.h"
#include "toolkit/statusconsolebase.h"

#include "queryapi/queryapierror.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varentek::lvx::shared_toolkit;
using varentek::lvx::lvxqueryapi::LoggingLevels;
using varentek::lvx::lvxqueryapi::QueryAPIError;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;

namespace {

using Type = ConsoleMessageType;

// The switch has no default, so compilers that warn about unhandled enumerators can point at a
// newly added type. The return after it serves values outside the enumeration.
QString typeName(Type type)
{
    switch (type) {
    case Type::Normal: return "Normal";
    case Type::Warning: return "Warning";
    case Type::ErrorOutput: return "ErrorOutput";
    case Type::Error: return "Error";
    case Type::Success: return "Success";
    case Type::Auto: return "Auto";
    }
    return "?";
}

// A view that records every call, each write with the colour in effect:
// "clear", "end", "append[Colour]:text", "insert[...]", "replace[...]".
class RecordingConsole : public StatusConsoleBase
{
public:
    QStringList calls;
    // A change of colour isn't recorded by itself. record() reads this field at each write, so
    // text written before its colour is set shows up with the earlier one.
    Type colour = Type::Normal;

protected:
    void clearView() override { calls << "clear"; }
    void scrollToEnd() override { calls << "end"; }
    void appendParagraph(const QString &text) override { record("append", text); }
    void insertText(const QString &text) override { record("insert", text); }
    void replaceText(const QString &text) override { record("replace", text); }
    void setMessageColor(Type type) override { colour = type; }

private:
    void record(const char *what, const QString &text)
    {
        // The arg() call with several arguments fills all places in one pass, so a %1 inside the
        // message text stays as it is.
        calls << QString("%1[%2]:%3").arg(what, typeName(colour), text);
    }
};

// Everything starts at zero, so a case names just the counts it expects to rise, as in {.error =
// 1}.
struct Counts
{
    int normal = 0;
    int warning = 0;
    int errorOutput = 0;
    int error = 0;
    int success = 0;
};

void expectCounts(const StatusConsoleBase &console, const Counts &counts)
{
    EXPECT_EQ(console.messageCount(Type::Normal), counts.normal);
    EXPECT_EQ(console.warningCount(), counts.warning);
    EXPECT_EQ(console.messageCount(Type::ErrorOutput), counts.errorOutput);
    EXPECT_EQ(console.errorCount(), counts.error);
    EXPECT_EQ(console.messageCount(Type::Success), counts.success);
    // Auto asks for classification and is not a result, so nothing may be counted under it, even
    // when an empty text is written in the Auto colour.
    EXPECT_EQ(console.messageCount(Type::Auto), 0);
}

// A file that can't be opened gives a marker text, so that it can't pass for an empty log. The
// bytes are returned undecoded, which lets a test check the encoding too.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

TEST(StatusConsole, MessageFramesClassifiesAndLogs)
{
    const ConsoleFlags allFraming =
        ConsoleFlag::ClearFirst | ConsoleFlag::BlankLineBefore | ConsoleFlag::BlankLineAfter;
    struct Case
    {
        const char *name;
        // Error text gets "ERROR:" in front unless it starts with an error label such as "ERROR:"
        // or "fatal:". A warning label doesn't count as one, so "WARNING: low space" sent as an
        // error becomes "ERROR:WARNING: low space". A line wholly in quotes is written without the
        // outer spaces and quotes, and with \" turned into a plain quote.
        QString text;
        Type type;
        ConsoleFlags flags;
        // This decides what happens to ErrorOutput. When true, "a warning here" becomes a warning
        // and "something broke" an error; when false, both lines stay one ErrorOutput paragraph.
        // Auto text is split and classified by line in either case.
        bool classifyLines;
        QStringList writes; // the calls between the opening and closing "end"
        // Each paragraph of the message adds its text and a line break, so an empty Auto text
        // leaves "\n". The blank paragraphs that flags ask for add nothing.
        QString transcript;
        // Blank paragraphs from flags aren't counted: the "hi" case writes three Normal paragraphs
        // and still expects normal = 1.
        Counts counts;
    } cases[] = {
        {"error phrase", "Build failed", Type::Auto, {}, true, {"append[Error]:ERROR:Build failed"},
         "ERROR:Build failed\n", {.error = 1}},
        {"empty auto", "", Type::Auto, {}, true, {"append[Auto]:"}, "\n", {}},
        {"error output by line", "a warning here\nsomething broke", Type::ErrorOutput, {}, true,
         {"append[Warning]:WARNING:a warning here", "append[Error]:ERROR:something broke"},
         "WARNING:a warning here\nERROR:something broke\n", {.warning = 1, .error = 1}},
        {"error output whole", "a warning here\nsomething broke", Type::ErrorOutput, {}, false,
         {"append[ErrorOutput]:a warning here\nsomething broke"}, "a warning here\nsomething broke\n",
         {.errorOutput = 1}},
        {"success lines without classification", "Project created successfully.\nnext step", Type::Auto, {}, false,
         {"append[Success]:Project created successfully.", "append[Normal]:next step"},
         "Project created successfully.\nnext step\n", {.normal = 1, .success = 1}},
        {"noise is not an error", "Compiling \"error.c\"\nBuild failed", Type::Auto, {}, true,
         {"append[Normal]:Compiling \"error.c\"", "append[Error]:ERROR:Build failed"},
         "Compiling \"error.c\"\nERROR:Build failed\n", {.normal = 1, .error = 1}},
        {"quoted line", "  \"build error in \\\"main.c\\\"\"  ", Type::Auto, {}, true,
         {"append[Error]:ERROR:build error in \"main.c\""}, "ERROR:build error in \"main.c\"\n", {.error = 1}},
        {"error label kept", "ERROR: disk full", Type::Error, {}, true, {"append[Error]:ERROR: disk full"},
         "ERROR: disk full\n", {.error = 1}},
        {"fatal label counts as error", "fatal: no repo", Type::Error, {}, true, {"append[Error]:fatal: no repo"},
         "fatal: no repo\n", {.error = 1}},
        {"warning label written as error", "WARNING: low space", Type::Error, {}, true,
         {"append[Error]:ERROR:WARNING: low space"}, "ERROR:WARNING: low space\n", {.error = 1}},
        {"warning label kept", "warning : low space", Type::Warning, {}, true,
         {"append[Warning]:warning : low space"}, "warning : low space\n", {.warning = 1}},
        {"blank paragraphs stay out of the log", "hi", Type::Normal, allFraming, true,
         {"append[Normal]:", "append[Normal]:hi", "append[Normal]:"}, "hi\n", {.normal = 1}},
        {"no log", "Build failed", Type::Auto, ConsoleFlag::NoLog, true, {"append[Error]:ERROR:Build failed"}, "",
         {.error = 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingConsole console;
        // resetCounts() also sets whether lines are classified, so it has to run before the
        // message is sent.
        console.resetCounts(c.classifyLines);
        console.message(c.text, c.type, c.flags);
        // Clearing takes the place of the opening scroll, so a message starts with one or the
        // other, never both. The closing scroll comes either way.
        const QStringList opening{c.flags.testFlag(ConsoleFlag::ClearFirst) ? "clear" : "end"};
        EXPECT_EQ(console.calls, opening + c.writes + QStringList{"end"});
        EXPECT_EQ(console.transcript(), c.transcript);
        expectCounts(console, c.counts);
    }
}

TEST(StatusConsole, OutputKinds)
{
    // The same text goes through each kind. Insert and replace keep its final line break, while
    // append drops it from both the paragraph and the transcript.
    struct Case
    {
        const char *name;
        ConsoleOutputKind kind;
        QStringList calls;
        QString transcript;
    } cases[] = {
        {"insert", ConsoleOutputKind::Insert, {"insert[Warning]:WARNING:low space\n"}, "WARNING:low space\n"},
        {"replace", ConsoleOutputKind::Replace, {"replace[Warning]:WARNING:low space\n"}, "WARNING:low space\n"},
        {"append", ConsoleOutputKind::Append, {"append[Warning]:WARNING:low space"}, "WARNING:low space"},
        {"unknown kind", static_cast<ConsoleOutputKind>(3), {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingConsole console;
        // BlankLineAfter is passed on purpose: writeText() adds no blank paragraph for it, and no
        // scrolling either.
        console.writeText("low space\n", Type::Warning, ConsoleFlag::BlankLineAfter, c.kind);
        EXPECT_EQ(console.calls, c.calls);
        EXPECT_EQ(console.transcript(), c.transcript);
        // Colour and count change even for the unknown kind, which writes nothing, so neither
        // depends on the text reaching the view.
        EXPECT_EQ(console.colour, Type::Warning);
        EXPECT_EQ(console.warningCount(), 1);
    }

    RecordingConsole console;
    console.writeInline("a", Type::Normal);
    console.writeReplacing("b", Type::Success);
    EXPECT_EQ(console.calls, (QStringList{"insert[Normal]:a", "replace[Success]:b"}));
}

TEST(StatusConsole, PrintHelpersMoveGitMarkersAndClassify)
{
    RecordingConsole console;
    // A Git marker in brackets at the end moves to the front of the line: "fetch (Git#3)" is
    // written as "Git#3>Starting: fetch".
    console.printStepStarted("fetch (Git#3)");
    // The false marks the step as failed. It is written as an error and is the one error counted
    // below.
    console.printStepFinished("fetch", false);
    console.printResult("Project created successfully.", true);
    // printText() drops empty text altogether, whereas message() writes an empty paragraph for it.
    // The call on a null console below must return without doing anything.
    console.printText("");
    StatusConsoleBase::printMessage(nullptr, "ignored");
    EXPECT_EQ(console.calls, (QStringList{"end", "append[Auto]:Git#3>Starting: fetch", "end", "end",
                                          "append[Error]:ERROR:Failure: fetch", "end", "end",
                                          "append[Success]:Project created successfully.", "end"}));
    EXPECT_EQ(console.errorCount(), 1);
}

TEST(StatusConsole, LevelToMessageType)
{
    // Levels 2 to 5 map to a fixed type, with 4 and 5 both errors. The others tried here, on
    // either side of that range, fall back to Auto.
    const std::pair<int, Type> cases[] = {
        {-1, Type::Auto}, {0, Type::Auto}, {1, Type::Auto}, {2, Type::Normal},
        {3, Type::Warning}, {4, Type::Error}, {5, Type::Error}, {6, Type::Auto},
    };
    for (const auto &[level, type] : cases) {
        SCOPED_TRACE(level);
        EXPECT_EQ(StatusConsoleBase::levelToMessageType(level), type);
    }
}

TEST(StatusConsole, LogFileFollowsTranscript)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RecordingConsole console;
    console.message("before", Type::Normal);

    // A newly opened log first receives the transcript so far and then a line break, which is why
    // "before\n" is followed by an empty line in the file.
    console.setLogFile(QDir(dir.path()), "first.log");
    EXPECT_EQ(console.logFileName(), dir.filePath("first.log"));
    console.message("Grüße", Type::Normal);
    // The same file again keeps the open file and what it holds.
    console.setLogFile(QDir(dir.path() + "/."), "first.log");
    console.message("after", Type::Normal);
    // The file is read while the console still has it open, so each message must have reached the
    // disk by now, with its umlauts as UTF-8.
    EXPECT_EQ(fileContent(dir.filePath("first.log")), QString("before\n\nGrüße\nafter\n").toUtf8());

    // Another file starts a new transcript. The log therefore opens with the line break alone, and
    // "next" follows it.
    console.setLogFile(QDir(dir.path()), "second.log");
    EXPECT_EQ(console.transcript(), "");
    console.message("next", Type::Normal);
    EXPECT_EQ(fileContent(dir.filePath("second.log")), "\nnext\n");

    // Closing forgets the file name but keeps the transcript, which goes on growing while the file
    // stays as it was.
    console.closeLogFile();
    EXPECT_EQ(console.logFileName(), "");
    console.message("closed", Type::Normal);
    EXPECT_EQ(console.transcript(), "next\nclosed\n");
    EXPECT_EQ(fileContent(dir.filePath("second.log")), "\nnext\n");
}

TEST(StatusConsole, UnopenableLogFileOnlyKeepsTranscript)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RecordingConsole console;
    // Opening a file for writing doesn't create its parent folder, so this log can't be opened.
    // The console still reports the name it was given and goes on with the transcript.
    console.setLogFile(QDir(dir.filePath("missing")), "x.log");
    console.message("kept", Type::Normal);
    EXPECT_EQ(console.logFileName(), dir.filePath("missing/x.log"));
    EXPECT_EQ(console.transcript(), "kept\n");
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/x.log")));

    console.clearTranscript();
    EXPECT_EQ(console.transcript(), "");
}

// LvxEnv::instance() is shared by the tests of the process, so errors and options left by one
// would show up in the next. googletest runs TearDown even after a failed assertion, which makes
// it the place to reset both.
class StatusConsoleErrorsTest : public testing::Test
{
protected:
    void TearDown() override
    {
        m_env->consoleErrorOptions() = {};
        m_env->clearErrors();
    }

    LvxEnv *m_env = LvxEnv::instance();
};

TEST_F(StatusConsoleErrorsTest, PrintErrorsFramesTheWholeList)
{
    const QueryAPIErrorList errors{QueryAPIError(LoggingLevels::ERROR, "one"),
                                   QueryAPIError(LoggingLevels::WARNING, "two"),
                                   QueryAPIError(LoggingLevels::INFO, "three")};
    // Each error is a message of its own, with its own opening and closing "end". The INFO entry
    // becomes a Normal line without a label.
    const QStringList lines{"end", "append[Error]:ERROR:one", "end", "end", "append[Warning]:WARNING:two", "end",
                            "end", "append[Normal]:three", "end"};
    // One empty Auto paragraph follows the whole list and accounts for the extra "\n" at the end
    // of the transcript.
    const QStringList closing{"end", "append[Auto]:", "end"};
    struct Case
    {
        const char *name;
        // setFlags are added to the default flags and clearFlags taken away from them. Clearing
        // 0x4 removes the closing paragraph, which the defaults case gets without setting
        // anything.
        quint32 setFlags;
        quint32 clearFlags;
        // Flags for the opening act on the first error alone: lines.mid(1) drops its "end", and
        // "clear", or "end" with a blank paragraph, takes that place. The later errors keep
        // theirs.
        QStringList calls;
        QString transcript;
    } cases[] = {
        {"defaults", 0, 0, lines + closing, "ERROR:one\nWARNING:two\nthree\n\n"},
        {"clear first", 0x1, 0, QStringList{"clear"} + lines.mid(1) + closing, "ERROR:one\nWARNING:two\nthree\n\n"},
        {"blank line before", 0x2, 0, QStringList{"end", "append[Normal]:"} + lines.mid(1) + closing,
         "ERROR:one\nWARNING:two\nthree\n\n"},
        {"no closing paragraph", 0, 0x4, lines, "ERROR:one\nWARNING:two\nthree\n"},
        {"no log", 0x8, 0, lines + closing, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_env->consoleErrorOptions() = {c.setFlags, c.clearFlags, false};
        RecordingConsole console;
        StatusConsoleBase::printErrors(&console, errors);
        EXPECT_EQ(console.calls, c.calls);
        EXPECT_EQ(console.transcript(), c.transcript);
    }

    RecordingConsole console;
    // An empty list writes nothing, not even the closing paragraph, and a null console is
    // accepted.
    StatusConsoleBase::printErrors(&console, {});
    StatusConsoleBase::printErrors(nullptr, errors);
    EXPECT_TRUE(console.calls.isEmpty());
}

TEST_F(StatusConsoleErrorsTest, PrintErrorListKeepsNonAsciiText)
{
    RecordingConsole console;
    console.printErrorList({QueryAPIError(LoggingLevels::ERROR, "Datei „Prüfung“ fehlt")});
    // Here the list shares a single frame, and the blank paragraph inside it keeps the Error
    // colour. printErrors() instead closes with a separate Auto message.
    EXPECT_EQ(console.calls, (QStringList{"end", "append[Error]:ERROR:Datei „Prüfung“ fehlt", "append[Error]:", "end"}));
}

TEST_F(StatusConsoleErrorsTest, SummaryCountsOnlyTheBundlesNewErrors)
{
    m_env->clearErrors();
    const auto none = LvxEnv::noConsoleErrorOptions();
    m_env->addErrors({QueryAPIError(LoggingLevels::ERROR, "old"), QueryAPIError(LoggingLevels::WARNING, "old")}, none,
                     false);
    // Errors added up to here are left out of the summary. Of those that follow, FATAL "crash" and
    // ERROR "a" make 2 errors and "b" makes 1 warning, while the INFO note counts as neither.
    m_env->markErrorsSeen();
    m_env->addErrors({QueryAPIError(LoggingLevels::FATAL, "crash"), QueryAPIError(LoggingLevels::INFO, "note")}, none,
                     false);
    m_env->addNamedErrors({QueryAPIError(LoggingLevels::ERROR, "a"), QueryAPIError(LoggingLevels::WARNING, "b")},
                          "app", none, false);

    RecordingConsole console;
    // This raises the console's own error count, which must not enter the summary, or it would say
    // 3 errors.
    console.message("Build failed", Type::Auto);
    console.printErrorSummary(ConsoleFlag::NoLog);
    // mid(3) skips the three calls made by the message above.
    EXPECT_EQ(console.calls.mid(3), (QStringList{"end", "append[Normal]:2 error(s), 1 warning(s)", "end"}));
    EXPECT_EQ(console.transcript(), "ERROR:Build failed\n");
}
