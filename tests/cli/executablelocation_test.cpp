// The rules that read the executable's own location, tested by running a
// small program that makes the command-line application object from copies
// of it placed in temporary trees.
#include "support/queryapi/eventwait.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

// Runs a copy of the probe at `relative` below the home with the arguments;
// its "key=value" lines.
QMap<QString, QString> runProbe(const lvxtest::TemporaryHome &home, const QString &relative,
                                const QStringList &arguments = {})
{
    const QString copy = home.filePath(relative);
    QDir().mkpath(QFileInfo(copy).absolutePath());
    QFile::remove(copy);
    EXPECT_TRUE(QFile::copy(LVX_BINDING_PROBE, copy));
    QProcess probe;
    probe.setWorkingDirectory(home.path());
    probe.start(copy, arguments);
    EXPECT_TRUE(probe.waitForFinished(lvxtest::eventWaitLimitMs));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    QMap<QString, QString> answers;
    for (const QString &line : QString::fromLocal8Bit(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        answers.insert(line.section('=', 0, 0), line.section('=', 1));
    return answers;
}

} // namespace

struct ConfigCase
{
    const char *name;
    QStringList files; // below tools_5.50
    bool environment;
};

class BindingConfigFile : public ::testing::TestWithParam<ConfigCase>
{};

TEST_P(BindingConfigFile, BesideThePropsJsonMeansNoEnvironment)
{
    const ConfigCase &c = GetParam();
    lvxtest::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    home.useSettingsFile();
    const QString tools = lvxtest::makeToolsFolder(home.path(), "tools_5.50");
    for (const QString &file : c.files)
        lvxtest::writeTextFile(tools + "/" + file, lvxtest::coreOnlyProps("probe"));

    const QMap<QString, QString> answers = runProbe(home, "tools_5.50/probe/binding-probe");
    EXPECT_EQ(answers.value("environment"), c.environment ? "1" : "0");
    EXPECT_EQ(answers.value("startDirectory"), QDir(home.path()).absolutePath());
    if (c.environment) {
        EXPECT_EQ(answers.value("toolsDirectory"), tools);
    } else {
        EXPECT_EQ(answers.value("toolsDatabase"), "0");
        EXPECT_EQ(answers.value("loadData"), "0");
        EXPECT_EQ(answers.value("toolsDirectory"), tools + "/probe");
    }
}

INSTANTIATE_TEST_SUITE_P(
    BindingExecutableLocation, BindingConfigFile,
    ::testing::Values(
        ConfigCase{"BesideTheExecutablesPropsJson", {"probe/props.json", "probe/binding-probe.config"}, false},
        ConfigCase{"InTheNearestPropsJsonFolderAbove", {"props.json", "binding-probe.config"}, false},
        ConfigCase{"ANearerPropsJsonWithoutConfig", {"probe/props.json", "binding-probe.config", "props.json"}, true},
        ConfigCase{"WithoutAnyPropsJson", {"probe/binding-probe.config"}, true},
        ConfigCase{"OfAnotherProgram", {"probe/props.json", "probe/other.config"}, true}),
    [](const ::testing::TestParamInfo<ConfigCase> &info) { return std::string(info.param.name); });

TEST(BindingExecutableLocation, WithoutEnvironmentTheLookupMakesATemporaryOne)
{
    lvxtest::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    home.useSettingsFile();
    const QString tools = lvxtest::makeToolsFolder(home.path(), "tools_5.50");
    lvxtest::writeTextFile(tools + "/probe/props.json", lvxtest::coreOnlyProps("probe"));
    lvxtest::writeTextFile(tools + "/probe/binding-probe.config", "");
    lvxtest::writeTextFile(home.filePath("libs/board/devicesupport.xml"), "<DeviceSupportLibrary/>");
    lvxtest::writeTextFile(home.filePath("libs/board/version.xml"), "<version>1.0</version>");
    lvxtest::writeTextFile(home.filePath("design.norda"), "<design/>");
    const QString library = QDir(home.path()).absoluteFilePath("libs/board/devicesupport.xml");

    // The command line names the library: the temporary environment answers.
    QMap<QString, QString> answers = runProbe(home, "tools_5.50/probe/binding-probe",
                                              {"--library", library, "libraries", home.filePath("design.norda")});
    EXPECT_EQ(answers.value("environment"), "0");
    EXPECT_EQ(answers.value("code"), "0") << answers.value("message").toStdString();
    EXPECT_EQ(answers.value("kind"), "0");
    EXPECT_EQ(answers.value("files"), library);
    EXPECT_EQ(answers.value("variable"), library);

    // Nothing names one: the temporary environment loads nothing and finds none.
    answers = runProbe(home, "tools_5.50/probe/binding-probe", {"libraries", home.filePath("design.norda")});
    EXPECT_EQ(answers.value("environment"), "0");
    EXPECT_EQ(answers.value("code"), "-1");
    EXPECT_TRUE(answers.value("message").startsWith("No 'device support library' information found. Suggested "
                                                     "solution(s):"))
        << answers.value("message").toStdString();
    EXPECT_EQ(answers.value("variable"), "");
}

// A copy of the probe in a suite folder named in Latin-1, run from a current
// folder named so too. Beside each stands the twin that Qt's text of its
// name names ("\xEF\xBF\xBD" for "\xE9"), the suite's with a whole tools
// folder, as another user could have made them: the binding takes neither
// twin, neither as the tools folder nor as the start folder, nor reads a
// config file there or in the start folder.
TEST(BindingExecutableLocation, FoldersNamedInBytesThatAreNoTextAreNotTaken)
{
    namespace fs = std::filesystem;
    lvxtest::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    home.useSettingsFile();
    const fs::path root(QFile::encodeName(home.path()).toStdString());
    // Qt's removal would not find the names that are no text.
    struct RemovedAtTheEnd
    {
        fs::path folder;
        ~RemovedAtTheEnd()
        {
            std::error_code error;
            fs::remove_all(folder, error);
        }
    };
    const RemovedAtTheEnd suite{root / "outil_\xE9"};
    const RemovedAtTheEnd start{root / "d\xE9"};
    const fs::path probe = suite.folder / "tools_5.50/probe/binding-probe";
    fs::create_directories(probe.parent_path());
    fs::copy_file(LVX_BINDING_PROBE, probe);
    fs::create_directory(start.folder);
    const QString twinTools = lvxtest::makeToolsFolder(home.filePath("outil_\uFFFD"), "tools_5.50");
    // A config file beside a props.json turns the environment off: neither
    // the twin's nor, as Qt names no program here, the start folder's.
    lvxtest::writeTextFile(twinTools + "/probe/props.json", lvxtest::coreOnlyProps("probe"));
    lvxtest::writeTextFile(twinTools + "/probe/binding-probe.config", "");
    std::ofstream(start.folder / "props.json") << lvxtest::coreOnlyProps("probe").toStdString();
    std::ofstream(start.folder / ".config");
    QDir().mkpath(home.filePath("d\uFFFD"));

    // Started by its native name, from the folder: no QString carries them.
    const std::string program = probe.native();
    const std::string folder = start.folder.native();
    QProcess process;
    process.setChildProcessModifier([&program, &folder] {
        char *const argv[] = {const_cast<char *>(program.c_str()), nullptr};
        if (::chdir(folder.c_str()) == 0)
            ::execv(program.c_str(), argv);
        ::_exit(127);
    });
    process.start(LVX_BINDING_PROBE, {});
    ASSERT_TRUE(process.waitForFinished(lvxtest::eventWaitLimitMs));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QMap<QString, QString> answers;
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        answers.insert(line.section('=', 0, 0), line.section('=', 1));

    EXPECT_EQ(answers.value("environment"), "1");
    EXPECT_EQ(answers.value("loadData"), "0");
    EXPECT_NE(answers.value("toolsDirectory"), twinTools);
    EXPECT_EQ(answers.value("startDirectory"), "");
}
