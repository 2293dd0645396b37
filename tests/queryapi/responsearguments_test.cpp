/*
 * Runs ResponseArguments on "@" arguments, which either name a response file whose lines take the
 * argument's place or hold an inline NAME=value pair. Some tests write real files into a temporary
 * folder, expand an argument list and compare the result, the errors and the resulting settings.
 * Others hand single lines to applyResponseFileLine, the step that turns a pair into a setting or
 * variable. The pack registry overrides and the log file reach beyond one ResponseArguments
 * object, so their tests let the object go before they look.
 */
#include "queryapi/environment/responsearguments.h"

#include "queryapi/logger.h"
#include "queryapi/platform.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/refusedfiles.h"
#include "support/queryapi/temporaryhome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <optional>
#include <utility>

using namespace varentek::lvx::lvxqueryapi;

namespace {

class ResponseArgumentsTest : public ::testing::Test
{
protected:
    // GoogleTest makes a new fixture for each test, so files written by one test are not there for
    // the next. A fatal failure here keeps the test body from running without a usable folder.
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    // "%D" in a text stands for the test's folder.
    QString inHome(QString text) const { return text.replace(QLatin1String("%D"), home.path()); }

    // Texts without "%D" pass through unchanged, so a case table can mix paths with plain
    // arguments and still be written before the folder's path is known.
    QStringList inHome(const QStringList &texts) const
    {
        QStringList result;
        for (const QString &text : texts)
            result.append(inHome(text));
        return result;
    }

    void writeFile(const QString &name, const QByteArray &content) const
    {
        // Opened without the Text flag, so carriage returns, byte order marks and invalid bytes
        // reach the disk exactly as the case gives them. The file is flushed and closed when it
        // goes out of scope, before the code under test opens it.
        QFile file(home.filePath(name));
        // A failed assertion returns from this helper only; the calling test goes on and fails
        // again at its own expectations.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    lvxtest::TemporaryHome home;
};

} // namespace

TEST_F(ResponseArgumentsTest, ExpandsFilesAndInlinePairs)
{
    struct Case
    {
        const char *name;
        QList<std::pair<QString, QByteArray>> files;
        QStringList raw;
        // False only where the expansion stops early. A line without an equal sign adds an error
        // but leaves this true, and the line is still passed on as an argument.
        bool result;
        // When the expansion stops, this holds what came before the argument that stopped it:
        // {"prog", "@%D/missing.rsp", "--library", "x"} leaves just "prog".
        QStringList expanded;
        QStringList errors;
        QMap<QString, QString> variables;
    };
    const Case cases[] = {
        {"a file's lines take its place",
         {{"a.rsp", "--library\nlib/props.json\nFOO=1\n"}},
         {"prog", "@%D/a.rsp", "x"},
         true,
         {"prog", "--library", "lib/props.json", "FOO=1", "x"},
         {"ERROR:invalid line in response file '%D/a.rsp', line 1 - no equal sign in line",
          "ERROR:invalid line in response file '%D/a.rsp', line 2 - no equal sign in line"},
         {{"FOO", "1"}}},
        {"an inline pair stays as written and names the tools directory",
         {},
         {"prog", "@LVX_TOOLS_DIR=/t/tools_3.4"},
         true,
         {"prog", "@LVX_TOOLS_DIR=/t/tools_3.4"},
         {},
         {{"LVX_TOOLS_DIR", "/t/tools_3.4"}}},
        {"empty lines count",
         {{"b.rsp", "A=1\n\nbad\n"}},
         {"@%D/b.rsp"},
         true,
         {"A=1", "bad"},
         {"ERROR:invalid line in response file '%D/b.rsp', line 3 - no equal sign in line"},
         {{"A", "1"}}},
        {"carriage returns and a last line without a line feed",
         {{"c.rsp", "X=1\r\nY=2"}},
         {"@%D/c.rsp"},
         true,
         {"X=1", "Y=2"},
         {},
         {{"X", "1"}, {"Y", "2"}}},
        {"a byte order mark before the first line",
         {{"h.rsp", "\xEF\xBB\xBFLVX_TOOLS_DIR=/t/tools_3.4\r\nY=2\r\n"}},
         {"@%D/h.rsp"},
         true,
         {"LVX_TOOLS_DIR=/t/tools_3.4", "Y=2"},
         {},
         {{"LVX_TOOLS_DIR", "/t/tools_3.4"}, {"Y", "2"}}},
        // UTF-8 text all through: a mark past the first character is one of
        // its line, kept where it stands, and a form feed a character too.
        {"a byte order mark starting a later line, and a form feed",
         {{"i.rsp", "\xEF\xBB\xBFX=1\n\xEF\xBB\xBF\xEF\xBB\xBFY=2\n\fZ=\xEF\xBB\xBF\n"}},
         {"@%D/i.rsp"},
         true,
         {"X=1", QStringLiteral(u"\uFEFF\uFEFFY=2"), "\fZ=" + QString(QChar(0xFEFF))},
         {},
         {{"X", "1"}, {QStringLiteral(u"\uFEFF\uFEFFY"), "2"}, {"\fZ", QString(QChar(0xFEFF))}}},
        {"a missing file stops the expansion",
         {},
         {"prog", "@%D/missing.rsp", "--library", "x"},
         false,
         {"prog"},
         {"ERROR:cannot open response file '%D/missing.rsp' for reading"},
         {}},
        // Each message is one line: names and lines show their controls by code.
        {"a missing file named with controls",
         {},
         {"@%D/m\x1B[2K\n.rsp"},
         false,
         {},
         {"ERROR:cannot open response file '%D/m\\x1B[2K\\n.rsp' for reading"},
         {}},
        {"a file named with a control, a line with a carriage return in it",
         {{"r\x0B.rsp", "bad\nA=\xE9\rERROR: x\n"}},
         {"@%D/r\x0B.rsp"},
         false,
         {},
         {"ERROR:line 2 of response file '%D/r\\x0B.rsp' is not UTF-8 text: 'A=\\xE9\\rERROR: x'; give it in UTF-8"},
         {}},
        {"a lone @ names a file with an empty path",
         {},
         {"@"},
         false,
         {},
         {"ERROR:cannot open response file '' for reading"},
         {}},
        {"the value keeps further equal signs; the later value wins",
         {{"d.rsp", "A=B=C\nK=1\nK=2\nE=\n"}},
         {"@%D/d.rsp"},
         true,
         {"A=B=C", "K=1", "K=2", "E="},
         {},
         {{"A", "B=C"}, {"K", "2"}, {"E", ""}}},
        {"test overrides are not variables",
         {{"e.rsp", "TEST_TOOLS_DIR=/t\nTEST_APP_DIR=/a\nTEST_BYPASS_TOOLS_CHECKS=TRUE\n"
                    "TEST_GIT_JOB_MGR_FAIL_COUNT=2\n"}},
         {"@%D/e.rsp"},
         true,
         {"TEST_TOOLS_DIR=/t", "TEST_APP_DIR=/a", "TEST_BYPASS_TOOLS_CHECKS=TRUE", "TEST_GIT_JOB_MGR_FAIL_COUNT=2"},
         {},
         {}},
        // Read as text, the folder would be another's: no line of the file
        // applies, the lines before it neither.
        {"a line that is no text stops the expansion",
         {{"g.rsp", "A=1\nLVX_TOOLS_DIR=/t/tools_\xE9\r\nB=2\n"}},
         {"prog", "@%D/g.rsp", "x"},
         false,
         {"prog"},
         {"ERROR:line 2 of response file '%D/g.rsp' is not UTF-8 text: 'LVX_TOOLS_DIR=/t/tools_\\xE9'; give it "
          "in UTF-8"},
         {}},
        {"a response file's own @ lines are plain arguments",
         {{"f.rsp", "@other.rsp\n"}},
         {"@%D/f.rsp"},
         true,
         {"@other.rsp"},
         {"ERROR:invalid line in response file '%D/f.rsp', line 1 - no equal sign in line"},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The files stay in the folder for the rest of the loop, so each case that writes one uses
        // a name of its own, and "missing.rsp" must not be among them.
        for (const auto &[name, content] : c.files)
            writeFile(name, content);
        Logger logger;
        // A new object for each case, as the variables are compared as a whole map and those of an
        // earlier case would spoil it.
        ResponseArguments response(logger);
        QueryAPIErrorList errors;
        // The old entry must be gone afterwards, even where the expansion stops at the first
        // argument: the list is replaced, not appended to.
        QStringList expanded{"stale"};
        EXPECT_EQ(response.expandArguments(inHome(c.raw), expanded, errors), c.result);
        EXPECT_EQ(expanded, inHome(c.expanded));
        EXPECT_EQ(lvxtest::errorLines(errors), inHome(c.errors));
        EXPECT_EQ(response.settings().variables, c.variables);
    }
}

// A response file is named by the caller: one that is not a regular file, or
// is too large, stops the expansion with a message naming it.
TEST_F(ResponseArgumentsTest, RefusedFilesStopTheExpansion)
{
    writeFile("good.rsp", "A=1\n");
    const QString good = home.filePath("good.rsp");
    for (const lvxtest::RefusedFile &refused : lvxtest::refusedFiles) {
        SCOPED_TRACE(refused.name);
        const QString path = home.filePath("refused.rsp");
        // The same cap goes to place and to error, so that the file made and the message expected
        // are about the same limit.
        ASSERT_TRUE(refused.place(path, readcaps::argumentText));
        Logger logger;
        ResponseArguments response(logger);
        QueryAPIErrorList errors;
        QStringList expanded;
        // The refused file stands between a good one and a plain argument. The result {"A=1"} thus
        // shows both that earlier arguments keep their expansion and that "x" is not reached.
        EXPECT_FALSE(response.expandArguments({"@" + good, "@" + path, "x"}, expanded, errors));
        EXPECT_EQ(expanded, QStringList{"A=1"});
        EXPECT_EQ(lvxtest::errorLines(errors),
                  QStringList{"ERROR:" + refused.error(path, readcaps::argumentText)});
    }
}

TEST_F(ResponseArgumentsTest, TestOverridesSetTheirMembers)
{
    // Each row gives one line and the full state expected after it, so a line that also changed a
    // neighbouring member would fail.
    struct Case
    {
        const char *line;
        QString testToolsDir;
        QString responseToolsDir;
        QString testAppDir;
        bool bypass;
        // Empty means that no count was given, which differs from a count of 0.
        std::optional<int> failCount;
    };
    // Names and the bypass value are matched by exact case: "true" leaves the bypass off, and
    // "test_tools_dir" sets none of the members. TEST_TOOLS_DIR and LVX_TOOLS_DIR fill separate
    // members, so neither overwrites the other.
    const Case cases[] = {
        {"TEST_TOOLS_DIR=/x/tools_3.4", "/x/tools_3.4", "", "", false, std::nullopt},
        {"LVX_TOOLS_DIR=/y/tools_3.5", "", "/y/tools_3.5", "", false, std::nullopt},
        {"TEST_APP_DIR=/z/tools_1.0/bin", "", "", "/z/tools_1.0/bin", false, std::nullopt},
        {"TEST_BYPASS_TOOLS_CHECKS=TRUE", "", "", "", true, std::nullopt},
        {"TEST_BYPASS_TOOLS_CHECKS=true", "", "", "", false, std::nullopt},
        {"TEST_GIT_JOB_MGR_FAIL_COUNT=3", "", "", "", false, 3},
        {"TEST_GIT_JOB_MGR_FAIL_COUNT=three", "", "", "", false, std::nullopt},
        {"test_tools_dir=/lower", "", "", "", false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        Logger logger;
        ResponseArguments response(logger);
        QueryAPIErrorList errors;
        // The result tells whether the line was a pair, not whether its value was usable: the
        // count "three" is ignored, yet the call returns true and adds no error.
        EXPECT_TRUE(response.applyResponseFileLine("CMDLINE", 0, c.line, errors));
        EXPECT_TRUE(errors.isEmpty());
        const ResponseSettings &settings = response.settings();
        EXPECT_EQ(settings.testToolsDir, c.testToolsDir);
        EXPECT_EQ(settings.responseToolsDir, c.responseToolsDir);
        EXPECT_EQ(settings.testAppDir, c.testAppDir);
        EXPECT_EQ(settings.bypassToolsCheck, c.bypass);
        EXPECT_EQ(settings.gitJobFailCount, c.failCount);
    }
}

TEST_F(ResponseArgumentsTest, LineWithoutEqualSignNamesItsSource)
{
    Logger logger;
    ResponseArguments response(logger);
    QueryAPIErrorList errors;
    // The source name and line number go into the message as the caller gives them, so "CMDLINE"
    // and 0 can stand for a line that came from no file.
    EXPECT_FALSE(response.applyResponseFileLine("CMDLINE", 0, "--library", errors));
    EXPECT_EQ(lvxtest::errorLines(errors),
              QStringList{"ERROR:invalid line in response file 'CMDLINE', line 0 - no equal sign in line"});
}

TEST_F(ResponseArgumentsTest, PackRegistryOverridesAreProcessWide)
{
    const QString allUsers = home.filePath("all");
    const QString currentUser = home.filePath("user");
    {
        // The object that takes the overrides ends with this block. The folders are asked for
        // after it, which shows that the values are not kept in the object.
        Logger logger;
        ResponseArguments response(logger);
        QueryAPIErrorList errors;
        QStringList expanded;
        ASSERT_TRUE(response.expandArguments(
            {"@TEST_PKR_ALL_DIR=" + allUsers, "@TEST_PKR_USER_DIR=" + currentUser}, expanded, errors));
        // Like the other test overrides, these two are consumed and not handed on as variables.
        EXPECT_TRUE(response.settings().variables.isEmpty());
    }
    EXPECT_EQ(allUsersPackRegistryDir().absolutePath(), allUsers);
    EXPECT_EQ(currentUserPackRegistryDir().absolutePath(), currentUser);
    // The overrides would outlast this test and its temporary folder, and later tests in the same
    // process would be sent to paths that no longer exist.
    setAllUsersPackRegistryDirOverride(QString());
    setCurrentUserPackRegistryDirOverride(QString());
}

TEST_F(ResponseArgumentsTest, OverridesAreLoggedAsDebugLines)
{
    const QString logPath = home.filePath("query.log");
    // Set before the Logger is made, so the path is in place whenever the logger looks for it.
    home.environment().set("LVX_QUERY_API_LOG_FILE", logPath);
    {
        // The block ends the logger's life before the file is read back.
        Logger logger;
        ResponseArguments response(logger);
        QueryAPIErrorList errors;
        // The order matters, as the log is compared line by line. The count comes once valid and
        // once as "x", which is logged as invalid rather than reported as an error.
        for (const char *line : {"TEST_TOOLS_DIR=/t", "TEST_APP_DIR=/a", "TEST_BYPASS_TOOLS_CHECKS=TRUE",
                                 "TEST_GIT_JOB_MGR_FAIL_COUNT=4", "TEST_GIT_JOB_MGR_FAIL_COUNT=x", "PLAIN=1"})
            response.applyResponseFileLine("CMDLINE", 0, line, errors);
    }
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Skips the log's first two lines and takes the next five, one for each override above.
    // Anything logged for "PLAIN=1", applied last, comes after them and is not compared. A shorter
    // log gives a shorter list, and the comparison fails.
    const QStringList lines = QString::fromUtf8(log.readAll()).split('\n').mid(2, 5);
    EXPECT_EQ(lines, (QStringList{
                         "DEBUG   : TESTVAR OVERRIDE: Set test tools directory (mTestToolsDir) to '/t'",
                         "DEBUG   : TESTVAR OVERRIDE: Set test application directory (mTestAppDir) to '/a'",
                         "DEBUG   : TESTVAR OVERRIDE: Bypassing the tools directory integrity check",
                         "DEBUG   : TESTVAR OVERRIDE: Set git job fail count to 4",
                         "DEBUG   : TESTVAR OVERRIDE: Git job fail count value 'x' was invalid",
                     }));
}
