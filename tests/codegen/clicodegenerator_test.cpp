/*
 * Runs the command-line code generator against a real helper program and small shell scripts and
 * checks the status it returns. The fixture copies the helper into a temporary folder and writes
 * configuration files whose lines tell it what to print, how long to sleep and how to exit; the
 * helper records its arguments in the output folder, where the tests read them back. Failure
 * messages are compared as a whole: program, result, command line, then output, within a size
 * limit. A small file manager supplies a path and its change signal, so that attachment and both
 * orders of destruction can be tested.
 */
#include "codegen/clicodegenerator.h"
#include "codegen/configfilemanager.h"
#include "queryapi/tools/processgroup.h"
#include "server_client/processliveness.h"
#include "tests/support/foundation/printers.h"
#include "tests/support/foundation/temptree.h"
#include "tests/support/queryapi/eventwait.h"
#include "tests/support/queryapi/temporaryhome.h"
#include "tests/support/queryapi/toolsfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::config_hw::codegen;

namespace {

using namespace std::chrono_literals;

// A configuration-file manager as the graphical shell has one; only its
// path and code generator matter here.
class TestConfigFileManager : public ZvConfigFileManagerBase
{
public:
    // Opens the base class's generator to the tests, which check through it that attaching sets it
    // and deleting the generator clears it.
    IZvConfigCodeGenerator *generator() const { return codeGenerator(); }
    // The path is stored before the signal goes out, so a listener that calls filePath() from its
    // slot gets the new one.
    void changePath(const QString &path)
    {
        m_path = path;
        emit configFilePathModified();
    }

    QString filePath() const override { return m_path; }
    // Apart from hasFileName() and recentFilePath(), which follow m_path, the overrides from here
    // on give fixed answers and touch no file.
    ZvConfigurationBase *configuration() const override { return nullptr; }
    QString fileExtension() const override { return ".cfg"; }
    ZvSaveResult save() override { return {}; }
    void newFile() override {}
    void closeFile() override {}
    bool hasFileName() const override { return !m_path.isEmpty(); }
    ZvLastSavedWithInfo lastSavedWithInfo() const override { return {}; }
    ZvLastSavedWithInfo currentSavedWithInfo() const override { return {}; }
    QString dialogDirectory() const override { return {}; }
    QString recentFilePath() const override { return m_path; }
    ZvStatus openFile(const QString &) override { return successStatus(); }
    ZvSaveResult saveAs(const QString &) override { return {}; }
    ZvStatus importFile(const QString &) override { return successStatus(); }
    ZvStatus exportFile(const QString &) override { return successStatus(); }
    bool isModified() const override { return false; }
    bool isConfigLoaded() const override { return true; }
    bool isFileTimestampChanged() const override { return false; }
    QByteArray configurationData() const override { return {}; }
    void loadFromData(const QByteArray &) override {}

private:
    QString m_path;
};

class CliCodeGenerator : public testing::Test
{
protected:
    // QCoreApplication::applicationFilePath(), which one of the tests compares with, needs an
    // application object.
    void SetUp() override { lvxtest::ensureCoreApplication(); }

    // The helper generator, in a folder and under a name with blanks.
    QString installHelper()
    {
        // QFile::copy() does not overwrite, so a second call in the same test would fail; tests
        // keep the returned path instead.
        const QString path = m_tree.makeDir("my tools") + "/gen cli";
        EXPECT_TRUE(QFile::copy(LVX_CLIGEN_HELPER, path));
        return path;
    }

    // A configuration file whose lines tell the helper what to do.
    QString configFile(const QByteArray &instructions)
    {
        // The counter gives each file a folder of its own, "design 1", "design 2" and so on, so
        // two files of one test have different paths even with equal contents.
        return m_tree.writeFile(QStringLiteral("design %1/my design.cfg").arg(++m_configCount), instructions);
    }

    // Reads one argument per line as the helper wrote them; a missing file gives an empty list. An
    // argument with a line break in it would come back as two.
    QStringList recordedArguments(const QString &outputFolder) const
    {
        QFile file(outputFolder + "/cligen-arguments.txt");
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QString text = QString::fromUtf8(file.readAll());
        // Drops the final line break, which would otherwise add an empty last argument.
        text.chop(1);
        return text.split('\n');
    }

    QString path(const QString &relative) const { return m_tree.path(relative); }

private:
    lvx_test::TempTree m_tree;
    int m_configCount = 0;
};

} // namespace

TEST_F(CliCodeGenerator, ProgramPathBesideTheRunningProgramUnlessAbsolute)
{
    // baseName() stops at the first dot, so a program called "unit.exe" would have "unit-cli" as
    // its default generator.
    const QFileInfo self(QCoreApplication::applicationFilePath());
    struct Case
    {
        QString toolPath;
        QString expected;
    };
    // A relative path, with or without a folder in it, is resolved against the running program's
    // folder, not the current directory; an empty one picks the default name.
    const Case cases[] = {
        {"/opt/tools/some gen", "/opt/tools/some gen"},
        {QString(), self.dir().filePath(self.baseName() + "-cli")},
        {"other-gen", self.dir().filePath("other-gen")},
        {"sub/gen", self.dir().filePath("sub/gen")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.toolPath.toStdString());
        EXPECT_EQ(ZvCliCodeGenerator(c.toolPath).programPath(), c.expected);
    }
}

TEST_F(CliCodeGenerator, WithoutConfigurationFileNothingRuns)
{
    // The helper itself is usable, so the unset configuration path is the one thing that can stop
    // the run.
    ZvCliCodeGenerator generator(installHelper());
    const ZvStatus status = generator.generate(QDir(path("out")));
    EXPECT_EQ(status.code(), -1);
    EXPECT_EQ(status.message(), "Code generation skipped because configuration file path was not specified");
    // The output folder must not appear either: the check comes before anything is created.
    EXPECT_FALSE(QFileInfo::exists(path("out")));
}

TEST_F(CliCodeGenerator, GenerateAndCleanPassTheirArgumentsUnquoted)
{
    ZvCliCodeGenerator generator(installHelper());
    const QString config = configFile("out=fine\n");
    generator.setConfigFilePath(config);
    const QString output = path("output folder");

    const ZvStatus generated = generator.generate(QDir(output));
    EXPECT_TRUE(generated.isSuccess()) << generated.message().toStdString();
    EXPECT_EQ(generated.message(), "Success!");
    // Both paths contain blanks, yet each arrives as one argument without quotes; quotes belong to
    // the command line shown in messages.
    EXPECT_EQ(recordedArguments(output), QStringList({"--config", config, "--output-dir", output}));

    const ZvStatus cleaned = generator.clean(QDir(output));
    EXPECT_TRUE(cleaned.isSuccess()) << cleaned.message().toStdString();
    // Cleaning passes the same arguments with "--clean" added, and the record holds this run
    // alone.
    EXPECT_EQ(recordedArguments(output), QStringList({"--config", config, "--output-dir", output, "--clean"}));
}

TEST_F(CliCodeGenerator, FailuresCarryTheCommandLineAndTheMergedOutput)
{
    const QString helper = installHelper();
    // Prints its line at once and then runs the helper: the line is there
    // long before the short finish time under test, however slow the helper
    // is to start.
    const QString script = path("my tools/gen hung");
    // exec replaces the shell with the helper, so the process that hangs is the one that was
    // started. The single quotes keep the blanks in the helper's path together.
    lvxtest::writeScript(script, "#!/bin/sh\necho started\nexec '" + helper.toUtf8() + "' \"$@\"\n");
    const QString output = path("output folder");
    // Long limits for programs that end by themselves, so that a slow machine does not turn an
    // exit code into a time-out.
    const ZvCliCodeGeneratorTimeouts ending{lvxtest::scaled(30s), lvxtest::scaled(30s)};
    struct Case
    {
        const char *name;
        QString program;
        QByteArray instructions;
        ZvCliCodeGeneratorTimeouts timeouts;
        QString result; // after "<program>: "
        QString outputText;
    };
    // Standard output and standard error end up in one text, "hello" then "oops". The "%1 %2" case
    // must come through literally, which chained QString::arg() calls on the message would spoil.
    const Case cases[] = {
        {"exit code 3", helper, "out=hello\nerr=oops\nexit=3\n", ending, "Failed with exit code 3", "hello\noops\n"},
        {"hung: killed after the finish time", script, "sleep=60000\n", {lvxtest::scaled(30s), 1s}, "Timed out",
         "started\n"},
        {"markers in the output", helper, "out=%1 %2\nexit=1\n", ending, "Failed with exit code 1", "%1 %2\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZvCliCodeGenerator generator(c.program, nullptr, c.timeouts);
        const QString config = configFile(c.instructions);
        generator.setConfigFilePath(config);
        const ZvStatus status = generator.generate(QDir(output));
        EXPECT_EQ(status.code(), -1);
        // The program stands on a line of its own and its arguments on the next. The paths are
        // quoted because they contain blanks; the options have none and stay bare.
        const QString commandLine =
            "\"" + c.program + "\"\n--config \"" + config + "\" --output-dir \"" + output + "\"\n";
        EXPECT_EQ(status.message(), c.program + ": " + c.result + "\n\n" + commandLine + c.outputText);
    }
}

// A generator killed at its time-out goes with everything it started, and
// its group leaves the table that an interrupted program ends.
TEST_F(CliCodeGenerator, HungGeneratorGoesWithItsChildren)
{
    using norda::config_hw::client::isProcessRunning;
    const QString helper = installHelper();
    const QString sleeperFile = path("sleeper");
    const QString script = path("my tools/gen with child");
    // The background sleep stays in the script's process group and its number is written down
    // before exec, so it is known even though the helper is later killed. Ending just the started
    // process would leave this sleep running.
    lvxtest::writeScript(script, "#!/bin/sh\nsleep 600 & echo $! > '" + sleeperFile.toUtf8() + "'\nexec '"
                                     + helper.toUtf8() + "' \"$@\"\n");
    // Under test, so short; long enough for the script to start its child.
    ZvCliCodeGenerator generator(script, nullptr, {lvxtest::scaled(30s), lvxtest::scaled(1s)});
    generator.setConfigFilePath(configFile("sleep=60000\n"));
    const ZvStatus status = generator.generate(QDir(path("out")));
    EXPECT_TRUE(status.message().startsWith(script + ": Timed out")) << status.message().toStdString();
    QFile file(sleeperFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the script did not start its child within the time-out";
    // Unreadable text turns into 0, and the next check must stop the test then: getpgid(0) means
    // the calling process, and kill() with 0 would signal the test's whole group.
    const pid_t sleeper = pid_t(file.readAll().trimmed().toInt());
    ASSERT_GT(sleeper, 0);
    // Asked before the wait, since a process that is gone has no group to look up.
    const pid_t group = ::getpgid(sleeper);
    // A killed process can stay visible for a moment after generate() returns, so this waits
    // instead of looking once.
    EXPECT_TRUE(lvxtest::waitUntil([&] { return !isProcessRunning(sleeper); }));
    // The group is -1 when the child had already gone, and the test's own group says nothing about
    // the generator's; the table is not checked in either case.
    if (group > 0 && group != ::getpgrp()) {
        EXPECT_FALSE(varentek::lvx::lvxqueryapi::isProcessGroupTracked(group));
    }
    // Left behind only when the test fails.
    if (isProcessRunning(sleeper))
        ::kill(sleeper, SIGKILL);
}

TEST_F(CliCodeGenerator, RecordedOutputStopsAt16384CharactersDecodedWhole)
{
    ZvCliCodeGenerator generator(installHelper());
    generator.setConfigFilePath(configFile("utf8=20000\nexit=1\n"));
    const ZvStatus status = generator.generate(QDir(path("out")));
    const QString prefix = generator.programPath() + ": Failed with exit code 1\n\n";
    ASSERT_TRUE(status.message().startsWith(prefix)) << status.message().left(300).toStdString();

    // The limit covers the command line and the output together, but not the result line before
    // them.
    const QString record = status.message().mid(prefix.size());
    EXPECT_EQ(record.size(), 16384);
    // Searching from "--config" skips the line break after the program, so this is the first
    // position after the command line. If it were 184, then 16384 - 184 = 16200 letters must
    // follow.
    const qsizetype commandLineEnd = record.indexOf("\n", record.indexOf("--config")) + 1;
    EXPECT_TRUE(record.startsWith("\"" + generator.programPath() + "\"\n--config "));
    EXPECT_EQ(record.mid(commandLineEnd), QString(16384 - commandLineEnd, QChar(0xE9)))
        << "a character split between reads must decode whole";
}

TEST_F(CliCodeGenerator, RecordedOutputEndsWithAWholeLetter)
{
    // Letters of two UTF-16 units past the limit: one of the two shifts puts
    // the limit inside a letter, whatever the command line's length.
    const QString letter = QString::fromUcs4(U"\U0001F600");
    const QString helper = installHelper();
    // One added "a" moves each letter by one UTF-16 unit. The 9000 letters take 18000 units, so
    // the limit is reached inside them in both rounds.
    for (const QByteArray &shift : {QByteArray(), QByteArray("a")}) {
        SCOPED_TRACE(shift.isEmpty() ? "even" : "odd");
        ZvCliCodeGenerator generator(helper);
        generator.setConfigFilePath(configFile("out=" + shift + letter.repeated(9000).toUtf8() + "\nexit=1\n"));
        const ZvStatus status = generator.generate(QDir(path("out")));
        // This is the whole message, result line included, unlike the record cut out in the test
        // before.
        const QString record = status.message();
        ASSERT_TRUE(record.endsWith(letter)) << record.right(20).toStdString();
        // A letter that the limit would split is left out whole, so 16384 units may become 16383.
        // The result line adds to the size, which makes this a lower bound.
        EXPECT_GE(record.size(), 16383);
    }
}

TEST_F(CliCodeGenerator, MissingProgramFailsToStart)
{
    const QString missing = path("no such/gen");
    ZvCliCodeGenerator generator(missing);
    generator.setConfigFilePath(configFile(""));
    const ZvStatus status = generator.generate(QDir(path("out")));
    EXPECT_EQ(status.code(), -1);
    ASSERT_TRUE(status.message().startsWith(missing + ": ")) << status.message().toStdString();
    // The reason after the colon comes from the failed start, so the test asks that there is one
    // and leaves its wording open.
    EXPECT_GT(status.message().size(), missing.size() + 2);
    // A program that did not start has no command line or output recorded, and the message stays
    // on one line.
    EXPECT_FALSE(status.message().contains('\n'));
}

TEST_F(CliCodeGenerator, FollowsItsManagersConfigurationFile)
{
    const QString program = installHelper();
    const QString first = configFile("");
    const QString second = configFile("");
    const QString output = path("out");

    // Held by pointer so that the test can choose the moment the manager is destroyed.
    auto manager = std::make_unique<TestConfigFileManager>();
    manager->changePath(first);
    // The manager owns the generator as its parent; QPointer merely watches it and turns null when
    // it is deleted.
    QPointer<ZvCliCodeGenerator> generator = createCliCodeGenerator(manager.get(), program);
    ASSERT_TRUE(generator);
    EXPECT_EQ(generator->parent(), manager.get());
    EXPECT_EQ(manager->generator(), static_cast<IZvConfigCodeGenerator *>(generator.data()));

    ASSERT_TRUE(manager->generator()->generate(QDir(output)).isSuccess());
    // Entry 1 is the path after "--config". value() gives an empty text when nothing was recorded,
    // so the comparison fails without an out-of-range access.
    EXPECT_EQ(recordedArguments(output).value(1), first);

    // The generator is not told directly; the new path reaches it through the manager's change
    // signal.
    manager->changePath(second);
    ASSERT_TRUE(manager->generator()->generate(QDir(output)).isSuccess());
    EXPECT_EQ(recordedArguments(output).value(1), second);

    // Deleting the generator first must clear the manager's pointer, or the next use would reach a
    // destroyed object.
    delete generator.data();
    EXPECT_EQ(manager->generator(), nullptr);

    // A manager that goes first takes its generator along without being
    // called back half destroyed.
    generator = createCliCodeGenerator(manager.get(), program);
    manager.reset();
    EXPECT_TRUE(generator.isNull());

    // A generator of its own, attached to a manager that goes first.
    ZvCliCodeGenerator standalone(program);
    {
        TestConfigFileManager shortLived;
        shortLived.changePath(first);
        // The generator lives on the stack and outlives the manager, so attaching must not hand
        // over ownership: a manager that deleted it would free an object it did not allocate.
        attachCodeGenerator(&standalone, &shortLived);
        EXPECT_EQ(standalone.configFilePath(), first);
    }
}

// Quoting here is for display. A quote inside an argument is not escaped, and an empty argument
// stays empty, so the result is not meant to be parsed back by a shell.
TEST(CliCodeGeneratorQuoting, BlanksAndTabsOnly)
{
    EXPECT_EQ(quoteArgument("a b"), "\"a b\"");
    EXPECT_EQ(quoteArgument("a\tb"), "\"a\tb\"");
    EXPECT_EQ(quoteArgument("a\"b"), "a\"b");
    EXPECT_EQ(quoteArgument(QString()), QString());
    EXPECT_EQ(quoteArguments({"x", "y z"}), QStringList({"x", "\"y z\""}));
}
