// Program profiles through the real macro evaluator, tool variables, and a
// memory export of a scanned tool end to end.
#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/program.h"
#include "queryapi/tools/programrunner.h"
#include "queryapi/tools/runner.h"
#include "queryapi/tools/tool.h"
#include "queryapi/tools/tooldb.h"
#include "queryapi/tools/toolscanner.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/plainenvironment.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// GoogleTest builds a new fixture for each test, so no tool or environment object is carried from
// one test to the next.
class ProgramProfilesTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can pass
    // environment.get() on without checking it.
    void SetUp() override { ASSERT_TRUE(environment.get()); }

    // A program "p" of a fresh tool; the tool stays alive with the fixture.
    std::shared_ptr<Program> makeProgram(const std::function<void(Program &)> &fill)
    {
        tool = std::make_shared<Tool>(ToolOrigin{}, "t", "T", Version(), QDir("/tools/t"));
        Program program(tool, "p-id", "P", "p", "none");
        program.shortName = "p";
        // Has to run before addProgram: the tests work with the program the tool lists, not with
        // this local one, so later changes here would not reach it.
        fill(program);
        tool->addProgram(program);
        return tool->programs().first();
    }

    lvxtest::PlainEnvironment environment;
    std::shared_ptr<Tool> tool;
    const QMap<QString, QString> designMacros = {{"CONFIG_FILE", "/home/u/My Designs/board.lvx"},
                                                 {"OUTPUT_FILE", "/tmp/memory.xml"}};
};

} // namespace

// On success argumentsForProfile replaces the list it is given; on failure it returns false, adds
// one error and leaves the list alone. A macro value is not split at its spaces, so "/home/u/My
// Designs/board.lvx" stays one argument, and two spaces in a template give no empty argument. A
// profile value outside the enum's known ones succeeds without touching the list.
TEST_F(ProgramProfilesTest, ArgumentsOfEachProfile)
{
    struct Case
    {
        ProgramProfile profile;
        QString templateText; // for the profile's template
        bool ok;
        QStringList arguments;
        QStringList errors;
    };
    // %1 takes the profile's name, which is spelled "new" and "open" in this message but 'New' and
    // 'Open' in the one for a missing template.
    const QString failed = "the program 'p', profile '%1' failed macro evaluation - pseudo variable 'BAD' is not a "
                           "valid value\n";
    const Case cases[] = {
        {ProgramProfile::ExportMemory, "--config $$CONFIG_FILE$$ --out $$OUTPUT_FILE$$", true,
         {"--config", "/home/u/My Designs/board.lvx", "--out", "/tmp/memory.xml"}, {}},
        {ProgramProfile::Open, "$$CONFIG_FILE$$  --open", true, {"/home/u/My Designs/board.lvx", "--open"}, {}},
        {ProgramProfile::New, "--new", true, {"--new"}, {}},
        {ProgramProfile::New, "", false, {"kept"}, {"ERROR:the program 'p' does not support the 'New' profile"}},
        {ProgramProfile::Open, "", false, {"kept"}, {"ERROR:the program 'p' does not support the 'Open' profile"}},
        {ProgramProfile::ExportMemory, "", false, {"kept"}, {"ERROR:the program 'p' does not support the 'ExportMemory' profile"}},
        {ProgramProfile::New, "$$BAD$$", false, {"kept"}, {"ERROR:" + failed.arg("new")}},
        {ProgramProfile::Open, "x $$BAD$$", false, {"kept"}, {"ERROR:" + failed.arg("open")}},
        {ProgramProfile::ExportMemory, "$$BAD$$", false, {"kept"}, {"ERROR:" + failed.arg("ExportMemory")}},
        {static_cast<ProgramProfile>(7), "", true, {"kept"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("%1 '%2'").arg(int(c.profile)).arg(c.templateText).toStdString());
        // The template goes to the profile under test and the other two stay empty, so reading the
        // wrong one would show up as an unsupported profile.
        const std::shared_ptr<Program> program = makeProgram([&](Program &p) {
            p.newFile = c.profile == ProgramProfile::New ? c.templateText : QString();
            p.openFile = c.profile == ProgramProfile::Open ? c.templateText : QString();
            p.exportMemory = c.profile == ProgramProfile::ExportMemory ? c.templateText : QString();
        });
        // An entry from before the call, to tell a list left alone from one that was replaced or
        // emptied. With "x $$BAD$$" it also shows that the good part "x" is not stored when a
        // later macro fails.
        QStringList arguments{"kept"};
        QueryAPIErrorList errors;
        EXPECT_EQ(program->argumentsForProfile(c.profile, environment.get(), nullptr, arguments, designMacros, errors,
                                               nullptr),
                  c.ok);
        EXPECT_EQ(arguments, c.arguments);
        EXPECT_EQ(lvxtest::errorLines(errors), c.errors);
    }
}

TEST_F(ProgramProfilesTest, RunnersFromProfiles)
{
    const std::shared_ptr<Program> program = makeProgram([](Program &) {});
    QueryAPIErrorList errors;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(program->createRunnerWithMacros(ProgramProfile::New, environment.get(), {}, errors, nullptr), nullptr);
    // Both calls failed in the same way, yet the error is listed once: a repeat of it is not
    // added.
    EXPECT_EQ(lvxtest::errorLines(errors), QStringList{"ERROR:the program 'p' does not support the 'New' profile"});

    // The list still holds the error from above, and the runner is made all the same: earlier
    // entries do not count as a failure of this call. The unknown profile gives no arguments,
    // hence the empty list below.
    const std::shared_ptr<ProgramRunner> runner =
        program->createRunnerWithMacros(static_cast<ProgramProfile>(7), environment.get(), {}, errors, nullptr);
    ASSERT_NE(runner, nullptr);
    EXPECT_TRUE(runner->arguments().isEmpty());
    EXPECT_EQ(runner->program(), program);

    const Program unshared(tool, "u", "U", "u", "none");
    // A runner shares ownership of its program, which needs a program already held by a
    // shared_ptr. This one lives on the stack, so the call throws instead of giving a runner with
    // a dangling program.
    EXPECT_THROW(unshared.createRunner({}), std::bad_weak_ptr);
}

// A generator is looked up by its pointer, not by its name, so a caller has to pass the very
// object that the program's codeGenerators holds.
TEST_F(ProgramProfilesTest, CodeGeneratorIsMatchedByIdentity)
{
    auto own = std::make_shared<Program::CodeGenerator>();
    own->name = "gen";
    own->args = "--gen $$OUTPUT_FILE$$";
    const std::shared_ptr<Program> program = makeProgram([&](Program &p) { p.codeGenerators << own; });
    // Equal to the program's generator in name and arguments, but another object; the error below
    // therefore says that 'gen' is not contained although a generator of that name is.
    const auto sameName = std::make_shared<const Program::CodeGenerator>(*own);

    QStringList arguments;
    QueryAPIErrorList errors;
    EXPECT_TRUE(program->argumentsForProfile(ProgramProfile::CodeGenerator, environment.get(), nullptr, arguments, designMacros,
                                             errors, own));
    EXPECT_EQ(arguments, (QStringList{"--gen", "/tmp/memory.xml"}));
    EXPECT_FALSE(program->argumentsForProfile(ProgramProfile::CodeGenerator, environment.get(), nullptr, arguments, designMacros,
                                              errors, sameName));
    EXPECT_EQ(lvxtest::errorLines(errors),
              QStringList{"ERROR:the program 'p' does not contain the code generator 'gen'"});
}

// A name ends at the first colon, so "$$A:x:y$$" gives "A". Names come in the order of the text
// with repeats kept, an escaped dollar sign stays in the name together with its backslash, and a
// macro that is not closed gives no name.
TEST_F(ProgramProfilesTest, MacroNamesOfATemplate)
{
    struct Case
    {
        QString templateText;
        QStringList names;
    };
    const Case cases[] = {
        {"$$A:x:y$$ -b $$B$$ $$A$$", {"A", "B", "A"}},
        {"$$A\\$B$$", {"A\\$B"}},
        {"$$", {}},
        {"$", {}},
        {"$$OPEN", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.templateText.toStdString());
        const std::shared_ptr<Program> program = makeProgram([&](Program &p) { p.openFile = c.templateText; });
        EXPECT_EQ(program->profileMacroNames(ProgramProfile::Open), c.names);
        // This profile has no template here, which gives an empty list and not the names of
        // another profile.
        EXPECT_EQ(program->profileMacroNames(ProgramProfile::New), QStringList());
    }
}

// The variables of the tool come first, then the make variables of its program. B cannot be
// evaluated and is left out, W belongs to another platform, and openVars are not part of the
// result. The escaped dollar sign in C comes out as a plain one.
TEST_F(ProgramProfilesTest, ToolVariables)
{
    tool = std::make_shared<Tool>(ToolOrigin{}, "t", "T", Version(), QDir("/tools/t"));
    tool->setMakeVar("A", "1");
    tool->setMakeVar("B", "$$BAD$$");
    tool->setMakeVar("A", "2", "linux");
    tool->setMakeVar("C", "x\\$", "linux");
    tool->setMakeVar("W", "w", "windows");
    Program program(tool, "p-id", "P", "p", "none");
    program.shortName = "my-prog";
    program.makeVars = {{"Q", "q"}, {"P", "p"}};
    program.openVars = {{"O", "o"}};
    tool->addProgram(program);

    EXPECT_EQ(tool->toolVariables(environment.get(), nullptr),
              (QStringList{"ZV_TOOL_A=1", "ZV_TOOL_C=x$", "ZV_TOOL_A=1", "ZV_TOOL_P=p", "ZV_TOOL_Q=q"}));
}

TEST_F(ProgramProfilesTest, MemoryExportOfAScannedToolHandsOnFourArguments)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tools = dir.filePath("tools");
    const QString script = tools + "/exporter/export.sh";
    // The quoted "$@" hands on each argument whole, even with a space in it, and exec puts the
    // child program in the shell's place, so its output is what the runner collects.
    lvxtest::writeTextFile(script, "#!/bin/sh\nexec '" + QByteArray(LVX_RUNNER_CHILD) + "' args \"$@\"\n");
    // A newly written text file is not executable, and the runner could not start the script
    // without this.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    lvxtest::writeToolFolder(tools, "exporter", R"({
        "core": {"id": "exporter", "name": "exporter", "version": "1.0"},
        "opt": {"programs": [{"id": "export", "exe": "export.sh", "display-name": "Export", "type": "none",
            "short-name": "export", "export-memory": "--config $$CONFIG_FILE$$ --out $$OUTPUT_FILE$$"}]}})");
    Logger logger;
    QueryAPIErrorList errors;
    auto db = std::make_shared<ToolDb>();
    ToolScanner scanner(logger, errors, db);
    ASSERT_TRUE(scanner.scan(QDir(tools), ToolOrigin{}, true, ToolScanMode::ToolsDirectory))
        << lvxtest::errorLines(errors).join('\n').toStdString();
    const std::shared_ptr<Tool> exporter = db->findToolById("exporter");
    ASSERT_NE(exporter, nullptr);
    const std::shared_ptr<Program> program = exporter->findProgram("export");
    ASSERT_NE(program, nullptr);

    // The space in the folder name is the point of the test: split there, the child would get five
    // arguments instead of four. The design file need not exist, since the child is only handed
    // its path.
    const QString design = dir.filePath("My Designs/board.lvx");
    const std::shared_ptr<ProgramRunner> runner = program->createRunnerWithMacros(
        ProgramProfile::ExportMemory, environment.get(), {{"CONFIG_FILE", design}, {"OUTPUT_FILE", dir.filePath("out.xml")}}, errors,
        nullptr);
    ASSERT_NE(runner, nullptr) << lvxtest::errorLines(errors).join('\n').toStdString();
    runner->runner()->setOutputMode(false, true);
    // Waits for the child to end, so the error text and the output lines read below are complete.
    runner->start(ProgramRunner::Wait);
    EXPECT_EQ(runner->runner()->errorText(), QString());
    // One line for each argument; the empty entry at the end comes from the line break after the
    // last one, so four arguments give five entries.
    EXPECT_EQ(runner->runner()->standardOutputLines(),
              (QStringList{"--config", design, "--out", dir.filePath("out.xml"), ""}));
}
