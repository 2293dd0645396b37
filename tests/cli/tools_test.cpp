// Tools and programs through the binding: lookups in database order, the
// program runner with its output relayed, and the proxy settings loaded
// with the suite's proxy helper.
#include "bindinghost.h"

#include "support/queryapi/errorlines.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"
#include "tests/support/toolkit/fakeproxyhelper.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

using norda::config_toolkit::ZvLvxEnv;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;

namespace {

// Prints each argument on a line of its own, complains once on standard
// error and fails when the first argument is "fail".
QByteArray tinyProgram(const QByteArray &tag)
{
    // The tag becomes part of printf's format, so the tag "first" and the argument "a b" print
    // "first[a b]". The quoted "$@" keeps an argument with blanks, or an empty one, as one line of
    // its own.
    return "#!/bin/sh\nfor a in \"$@\"; do printf '" + tag + "[%s]\\n' \"$a\"; done\n"
           "echo complaint >&2\n[ \"$1\" = fail ] && exit 3\nexit 0\n";
}

// Values go into the JSON unescaped, so they must hold no quotes or backslashes. Each program gets
// "<program>.sh" as its executable, the file name that addTool() writes; an empty list leaves
// "programs": [], which the proxy test fills in.
QByteArray toolProps(const QByteArray &id, const QByteArray &name, const QByteArray &version,
                     const QList<QByteArray> &programs)
{
    QByteArrayList entries;
    for (const QByteArray &program : programs)
        entries << R"({"id": ")" + program + R"(", "exe": ")" + program + R"(.sh", "display-name": ")" + program
                       + R"(", "type": "none", "short-name": ")" + program + R"("})";
    return R"({"core": {"id": ")" + id + R"(", "name": ")" + name + R"(", "version": ")" + version
           + R"("}, "opt": {"programs": [)" + entries.join(", ") + "]}}";
}

class BindingToolsTest : public ::testing::Test
{
protected:
    // Lays out three tools before a binding exists; each test then makes its own binding from
    // arguments().
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        home.useSettingsFile();
        registries.emplace(home.filePath("user"), home.filePath("all"));
        toolsDir = lvxtest::makeToolsFolder(home.path(), "tools_5.50");
        // Both tools list "tiny"; the first in the database's order wins.
        addTool("a_first", toolProps("a_first", "First", "1.2.3", {"tiny"}), {"tiny"}, "first");
        // "second-only" is missing from the first tool, so finding it shows that the search goes
        // on past a_first.
        addTool("b_second", toolProps("b_second", "Second", "4.5", {"tiny", "second-only"}), {"tiny", "second-only"},
                "second");
        // An empty name makes the description fall back to another word, see the "anon" case
        // below.
        addTool("nameless", toolProps("nameless", "", "2.0.1", {"anon"}), {"anon"}, "anon");
    }

    // The programs listed here must match those in props, or the database names scripts that are
    // not on disk.
    void addTool(const QString &folder, const QByteArray &props, const QStringList &programs, const QByteArray &tag)
    {
        lvxtest::writeToolFolder(toolsDir, folder, props);
        for (const QString &program : programs) {
            const QString file = toolsDir + "/" + folder + "/" + program + ".sh";
            lvxtest::writeTextFile(file, tinyProgram(tag));
            // The script is written as plain text; without the owner's execute bit it could not be
            // started.
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    // Valid once SetUp() has filled toolsDir. "prog" takes the place of the program name that
    // comes first in an argument list.
    QStringList arguments() const { return {"prog", "@TEST_TOOLS_DIR=" + toolsDir}; }

    lvxtest::TemporaryHome home;
    // Built in SetUp() because its paths come from home. Declared after home, it is destroyed
    // before the folder it points into.
    std::optional<lvxtest::ScopedPackRegistryDirs> registries;
    QString toolsDir;
};

// Joins the first argument of each recorded signal, so a comparison does not depend on how the
// output was split into pieces.
QString joined(const QSignalSpy &spy)
{
    QString text;
    for (const QList<QVariant> &call : spy)
        text += call.at(0).toString();
    return text;
}

} // namespace

TEST_F(BindingToolsTest, LookupsTakeTheFirstToolInDatabaseOrder)
{
    lvxtest::ScopedBinding binding(arguments());
    const auto executable = ZvLvxEnv::findToolExecutable("tiny");
    ASSERT_TRUE(executable.hasValue()) << executable.status().message().toStdString();
    // The executable comes back as the tool's properties spell it, without a folder;
    // programDirectory() supplies the folder.
    EXPECT_EQ(executable.value(), "tiny.sh");
    const auto folder = ZvLvxEnv::programDirectory("tiny");
    ASSERT_TRUE(folder.hasValue());
    EXPECT_EQ(folder.value(), QDir(toolsDir + "/a_first"));
    // The lookup goes by the tool's name, "Second", while the result is its folder, b_second.
    const auto tool = ZvLvxEnv::findTool("Second");
    ASSERT_TRUE(tool.hasValue());
    EXPECT_EQ(tool.value(), QDir(toolsDir + "/b_second"));

    struct Case
    {
        const char *program;
        QString description;
    };
    // A description is the tool's name and version: "tiny" gives "First 1.2.3" although b_second
    // lists it too. An unknown program gives an empty text, not an error.
    const Case cases[] = {
        {"tiny", "First 1.2.3"},
        {"second-only", "Second 4.5"},
        {"anon", "Lumivex 2.0.1"},
        {"nothing", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(ZvLvxEnv::toolDescription(c.program), c.description);
    }
    // The wording depends on the call, and runProgram() hands on the message of the failed
    // executable lookup.
    EXPECT_EQ(ZvLvxEnv::programDirectory("nothing").status().message(), "Program not found: nothing.");
    EXPECT_EQ(ZvLvxEnv::findToolExecutable("nothing").status().message(), "Tool 'EXE' not found for: nothing.");
    EXPECT_EQ(ZvLvxEnv::runProgram("nothing", {}).message(), "Tool 'EXE' not found for: nothing.");
}

TEST_F(BindingToolsTest, WithoutEnvironmentOrToolsNothingRuns)
{
    struct Case
    {
        const char *name;
        std::optional<QStringList> arguments; // none: no binding
    };
    // Both cases must give the same answers. With no tools at all the message is "Tool not found:
    // tiny.", unlike the "Tool 'EXE' not found for: ..." of a database that lacks the program.
    const Case cases[] = {
        {"no binding", std::nullopt},
        {"no tools database", QStringList{"prog", "@TEST_TOOLS_DIR=" + home.filePath("nowhere")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one round of the loop, so no binding is left over for the next case.
        std::optional<lvxtest::ScopedBinding> binding;
        if (c.arguments)
            binding.emplace(*c.arguments);
        EXPECT_EQ(ZvLvxEnv::findTool("First").status().message(), "Tool not found: First.");
        EXPECT_EQ(ZvLvxEnv::findToolExecutable("tiny").status().message(), "Tool not found: tiny.");
        EXPECT_EQ(ZvLvxEnv::programDirectory("tiny").status().message(), "Program not found: tiny.");
        EXPECT_EQ(ZvLvxEnv::toolDescription("tiny"), "");
        EXPECT_FALSE(ZvLvxEnv::proxyHelperPath());
        // A spy needs an object to watch, so there is one only with a binding; declared later, it
        // is destroyed before that binding.
        std::optional<QSignalSpy> finished;
        if (binding)
            finished.emplace(&binding->binding(), &ZvLvxEnv::runnerFinished);
        // The call reports success here although nothing is started; the missing runnerFinished
        // signal is what shows that no program ran.
        EXPECT_TRUE(ZvLvxEnv::runProgram("tiny", {"x"}).isSuccess());
        if (finished) {
            EXPECT_TRUE(finished->isEmpty());
        }
    }
}

TEST_F(BindingToolsTest, TheRunnerRelaysOutputAndOutcome)
{
    lvxtest::ScopedBinding binding(arguments());
    struct Case
    {
        const char *name;
        QStringList arguments;
        QString out;
        bool success;
    };
    // The shell characters and the empty argument must reach the script as they are: "$(x)" is
    // printed, not executed, and "" still yields "first[]".
    const Case cases[] = {
        {"arguments handed over unchanged", {"a b", "$(x)", "--", "'q';ls", ""},
         "first[a b]\nfirst[$(x)]\nfirst[--]\nfirst['q';ls]\nfirst[]\n", true},
        {"a failing program", {"fail"}, "first[fail]\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh spies for each case keep the count of one finished signal valid for a single run.
        QSignalSpy out(&binding.binding(), &ZvLvxEnv::streamStdout);
        QSignalSpy err(&binding.binding(), &ZvLvxEnv::streamStderr);
        QSignalSpy finished(&binding.binding(), &ZvLvxEnv::runnerFinished);
        // Success is expected even for the program that exits with 3; its outcome arrives as the
        // argument of runnerFinished.
        EXPECT_TRUE(ZvLvxEnv::runProgram("tiny", c.arguments).isSuccess());
        // All of it arrived before runProgram returned.
        EXPECT_EQ(joined(out), c.out);
        EXPECT_EQ(joined(err), "complaint\n");
        ASSERT_EQ(finished.size(), 1);
        EXPECT_EQ(finished.first().at(0).toBool(), c.success);
    }
}

// The process keeps the proxy helper of its first use, so one sequence.
TEST_F(BindingToolsTest, ProxySettingsThroughTheProxyHelper)
{
    {
        // The inner block ends this binding before the proxy tool is added and a second binding is
        // made.
        lvxtest::ScopedBinding binding(arguments());
        EXPECT_EQ(lvxtest::errorLines(ZvLvxEnv::loadProxySettings()),
                  QStringList{"WARNING:Failed to load proxy settings. Proxy-helper not found."});
    }
    // With no programs, toolProps() leaves one "[]" in the JSON, and the replacement puts an entry
    // there whose executable has no ".sh" ending.
    lvxtest::writeToolFolder(toolsDir, "proxy", toolProps("proxy", "Proxy", "1.0", {}).replace(
                                                    "[]", R"([{"id": "proxy-helper", "exe": "proxy-helper",
                                                    "display-name": "Proxy", "type": "none",
                                                    "short-name": "proxy-helper"}])"));
    lvxtest::FakeProxyHelper helper(toolsDir + "/proxy");
    lvxtest::ScopedBinding binding(arguments());
    const std::optional<QFileInfo> path = ZvLvxEnv::proxyHelperPath();
    ASSERT_TRUE(path);
    EXPECT_EQ(path->absoluteFilePath(), QFileInfo(helper.program()).absoluteFilePath());

    // The helper is found this time but fails, so the warning names its path instead of saying
    // that it was not found.
    helper.setExitCode(1);
    EXPECT_EQ(lvxtest::errorLines(ZvLvxEnv::loadProxySettings()),
              QStringList{"WARNING:Failed to load proxy settings using proxy-helper located at " + path->filePath() +
                          "."});
    helper.setExitCode(0);
    EXPECT_EQ(lvxtest::errorLines(ZvLvxEnv::loadProxySettings()), QStringList());
    EXPECT_TRUE(helper.calls().contains("--config list"));
}
