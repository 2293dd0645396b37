// A project's code generators run by pass: only when an output is out of
// date, as real child processes of a scanned tool, with their failure lines
// as ERROR entries.
#include "queryapi/app/projectinfo.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/queryapierror.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/macroproject.h"
#include "support/queryapi/scopedenvironment.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// Every file time in the table test is counted from this fixed moment, so the result does not
// depend on when the test runs or how fast files are written.
const QDateTime sourceTime(QDate(2024, 1, 1), QTime(12, 0));

// One generator per pass: "build" with two outputs, "stamp" without any,
// "broken" with a template that does not expand.
const QByteArray generatorProps = R"({
    "core": {"id": "gen", "name": "gen", "version": "1.0"},
    "opt": {"programs": [{"id": "gen-prog", "exe": "gen.sh", "display-name": "Gen", "type": "project",
        "short-name": "gen",
        "code-gen": [
            {"name": "pins", "passes": ["build"], "args": "$$PROJECT_DIR$$ $$DEVICE$$",
             "sources": ["$$PROJECT_DIR$$/design/main.norda", "$$FINDFILE:nothing:project:absolute$$"],
             "outputs": ["$$PROJECT_DIR$$/out/a.c", "$$PROJECT_DIR$$/out/b.c"]},
            {"name": "stamp", "passes": ["stamp"], "args": "$$PROJECT_DIR$$ $$DEVICE$$",
             "sources": ["$$PROJECT_DIR$$/design/main.norda"], "outputs": []},
            {"name": "broken", "passes": ["broken"], "args": "x",
             "sources": ["$$NOPE$$"], "outputs": ["$$PROJECT_DIR$$/out/a.c"]}
        ]}]}})";

// Sets a file's modification time and creates the file if it is missing. An ASSERT in here ends
// only this helper, so a caller goes on after a failure, though the test is marked as failed.
void setModified(const QString &path, const QDateTime &time)
{
    // ReadWrite does not truncate, so the file keeps its content; WriteOnly alone would empty it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// The tool folder and its script are written before loadTools(), and the design source gets its
// fixed time last. A test can then replace gen.sh without loading the tools again, because only
// the script's content or permissions change, not the tool's props.
class ProjectCodeGeneratorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.environment());
        lvxtest::writeToolFolder(app.toolsDir(), "gen", generatorProps);
        writeGenerator(0, "");
        ASSERT_TRUE(app.loadTools()) << lvxtest::errorLines(app.environment()->errors()).join('\n').toStdString();
        app.markApplicationLoaded();
        setModified(app.fixture().path("proj/design/main.norda"), sourceTime);
    }

    // The generator records its arguments, one run per line, prints `output`
    // and ends with `exitCode`.
    void writeGenerator(int exitCode, const QByteArray &output)
    {
        // The script overwrites the one in the tool folder. The output text becomes a printf
        // format, so "\\n" in a C++ literal reaches the shell as \n and is printed as a line
        // break; a percent sign or a single quote in the text would break the script.
        const QString script = app.toolsDir() + "/gen/gen.sh";
        lvxtest::writeTextFile(script, "#!/bin/sh\necho \"$*\" >> '" + runsFile().toUtf8() + "'\nprintf '" + output
                                           + "'\nexit " + QByteArray::number(exitCode) + "\n");
        // The script is started as a program of its own, so it needs the execute bit.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString runsFile() { return app.fixture().home().filePath("runs.txt"); }

    // A missing file means that the generator has not run since the file was last removed, and
    // gives an empty list.
    QStringList runs()
    {
        QFile file(runsFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // Gives the whole log so far. A test that wants only its own lines takes the size first and
    // cuts the text there afterwards.
    QString log()
    {
        QFile file(app.fixture().home().filePath("query.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The log file named here is the one log() reads back.
    lvxtest::MacroProject app{{{"LVX_QUERY_API_LOG_FILE", "%H/query.log"}, {"LVX_QUERY_API_LOG_LEVEL", "5"}}};
};

} // namespace

TEST_F(ProjectCodeGeneratorsTest, RunsOnlyOutOfDateGeneratorsOfThePass)
{
    // The age of an output compared with the design source; Missing leaves the file out.
    enum Output { Missing, Older, Same, Newer };
    struct Case
    {
        const char *name;
        QString pass;
        bool secondProject;
        Output a;
        Output b;
        int exitCode;
        QByteArray output;
        // The two flags are separate: a skipped generator gives true without a run, and a template
        // that fails gives false without one.
        bool result;
        bool ran;
        QStringList errors;
        QString logged; // "%P" the project folder; empty: no decision logged
    };
    // This entry is expected whenever the pass has a generator for the project, even if its
    // outputs turn out to be up to date and nothing is started.
    const QString running = "DEBUG:Running generator 'gen'";
    // Pass names are compared with case, so "Build" finds nothing. An output as new as its source
    // is up to date, and a single missing or older one is enough for a run; with both missing, the
    // log names the first, a.c. The FINDFILE source that finds nothing does not force a run. A
    // generator without outputs runs although there is nothing to compare. Of the failing
    // generator's lines, "done" gains the ERROR prefix, while "ERROR: bad pin" does not get a
    // second one.
    const Case cases[] = {
        {"not in the pass", "Build", false, Missing, Missing, 0, "", true, false, {}, ""},
        {"a project without the tool", "build", true, Missing, Missing, 0, "", true, false, {}, ""},
        {"outputs newer", "build", false, Newer, Newer, 0, "", true, false, {running}, ""},
        {"outputs as new as the input", "build", false, Same, Newer, 0, "", true, false, {running}, ""},
        {"one output missing", "build", false, Newer, Missing, 0, "", true, true, {running},
         "Running code generator 'pins' target file '%P/out/b.c' does not exist"},
        {"one output older", "build", false, Newer, Older, 0, "", true, true, {running},
         "Running code generator 'pins' target file '%P/out/b.c' is older than source file "
         "'%P/design/main.norda'"},
        {"a failing generator", "build", false, Missing, Missing, 1, "ERROR: bad pin\\ndone\\n", false, true,
         {running, "ERROR: bad pin", "ERROR:done"}, "target file '%P/out/a.c' does not exist"},
        {"no outputs at all", "stamp", false, Missing, Missing, 0, "", true, true, {running},
         "Running code generator 'stamp' target file '' is older than source file '%P/design/main.norda'"},
        {"a template that fails", "broken", false, Missing, Missing, 0, "", false, false,
         {running, "ERROR:pseudo variable 'NOPE' is not a valid value"}, ""},
    };
    const QString project = app.fixture().path("proj");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Runs and outputs of the case before would otherwise count in this one.
        QFile::remove(runsFile());
        QDir(project + "/out").removeRecursively();
        QDir().mkpath(project + "/out");
        for (const auto &[name, state] : {std::pair{"a.c", c.a}, std::pair{"b.c", c.b}}) {
            if (state == Missing)
                continue;
            lvxtest::writeTextFile(project + "/out/" + name, "");
            // The time is set after writing, since writing changes it. Older gives 11:59:50, Same
            // 12:00:00 and Newer 12:00:10.
            setModified(project + "/out/" + name,
                        sourceTime.addSecs(state == Older ? -10 : state == Same ? 0 : 10));
        }
        writeGenerator(c.exitCode, c.output);
        // Counted in characters of the decoded text, as mid() below needs, not in bytes of the
        // file.
        const qsizetype logSize = log().size();

        // The spies must exist before the call, as they record only signals sent after they are
        // made.
        QSignalSpy started(app.environment(), &ILumivexEnv::startStep);
        QSignalSpy finished(app.environment(), &ILumivexEnv::finishStep);
        QueryAPIErrorList errors;
        EXPECT_EQ(app.environment()->runCodeGenerators(errors, c.pass, c.secondProject ? app.second() : app.first()),
                  c.result);
        EXPECT_EQ(lvxtest::errorLines(errors), c.errors);
        // The recorded line is the expanded args template, the project folder and the device; an
        // empty list proves that no process ran.
        EXPECT_EQ(runs(), c.ran ? QStringList{project + " DEV1"} : QStringList());
        const QString logged = log().mid(logSize);
        if (c.logged.isEmpty()) {
            EXPECT_FALSE(logged.contains("Running code generator 'pins' target")) << logged.toStdString();
        } else {
            EXPECT_TRUE(logged.contains(QString(c.logged).replace("%P", project))) << logged.toStdString();
        }
        // Steps are signalled only for a generator that is really started. The size is asserted
        // because first() on an empty spy is not allowed.
        ASSERT_EQ(started.size(), c.ran ? 1 : 0);
        if (c.ran) {
            EXPECT_EQ(started.first().at(1).toString(), "Starting code generator 'gen '");
            ASSERT_EQ(finished.size(), 1);
            EXPECT_EQ(finished.first().at(1).toString(), "Code generator 'gen' finished");
            // The step's last argument tells its success, so it is false for the script that ends
            // with 1.
            EXPECT_EQ(finished.first().at(2).toBool(), c.result);
        }
    }
}

TEST_F(ProjectCodeGeneratorsTest, WithoutToolsNothingRunsAndTheReasonIsListed)
{
    // A second project whose loadTools() is never called, unlike the fixture's own.
    lvxtest::MacroProject bare;
    ASSERT_TRUE(bare.environment());
    QueryAPIErrorList errors;
    EXPECT_FALSE(bare.environment()->runCodeGenerators(errors, "build", bare.first()));
    EXPECT_EQ(lvxtest::errorLines(errors),
              QStringList{"ERROR:Retrieving the tools database, but it was not requested in the call to "
                          "loadEnvironmentData()"});
}

TEST_F(ProjectCodeGeneratorsTest, AGeneratorThatCannotStartSaysWhy)
{
    // Without the execute bit the process cannot start. No output exists in this test, so the
    // generator is due and the start is really tried.
    QFile::setPermissions(app.toolsDir() + "/gen/gen.sh", QFile::ReadOwner | QFile::WriteOwner);
    QueryAPIErrorList errors;
    EXPECT_FALSE(app.environment()->runCodeGenerators(errors, "build", app.first()));
    const QStringList lines = lvxtest::errorLines(errors);
    // Asserted, as the lines below read the second entry.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(1).startsWith("ERROR:") && lines.at(1).contains("failed to start")) << lines.at(1).toStdString();
}

// A generator that never ends is ended at make's limit: LVX_MAKE_TIMEOUT,
// else the application loader's.
TEST_F(ProjectCodeGeneratorsTest, AGeneratorThatDoesNotEndIsEndedAtMakesLimit)
{
    // The full path is written into the script, so it does not depend on the PATH the child gets.
    const QString sleep = QStandardPaths::findExecutable("sleep");
    ASSERT_FALSE(sleep.isEmpty());
    const QString script = app.toolsDir() + "/gen/gen.sh";
    // With exec the shell becomes the sleep process, so ending the child ends the sleep too and
    // leaves no grandchild behind. Its 600 seconds are far above both limits.
    lvxtest::writeTextFile(script, "#!/bin/sh\nexec '" + sleep.toUtf8() + "' 600\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Limits under test keep their own short values.
    struct Case
    {
        const char *name;
        int loaderLimitMs;
        const char *variable; // LVX_MAKE_TIMEOUT, or none
        const char *limit;    // the one that ends the run
    };
    // In the second case the loader's limit is a whole day, 86400000 ms, so only the variable's
    // 400 ms can end the run in time.
    const Case cases[] = {
        {"the loader's limit", 300, nullptr, "300"},
        {"LVX_MAKE_TIMEOUT", 24 * 60 * 60 * 1000, "400", "400"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::ScopedEnvironment environment;
        // The variable is removed for the first case, as a value from the surrounding environment
        // would win over the loader's limit.
        if (c.variable)
            environment.set("LVX_MAKE_TIMEOUT", c.variable);
        else
            environment.unset("LVX_MAKE_TIMEOUT");
        app.environment()->setAppLoaderTimeout(c.loaderLimitMs);
        QueryAPIErrorList errors;
        EXPECT_FALSE(app.environment()->runCodeGenerators(errors, "build", app.first()));
        // The message must name the limit that applied, which shows which of the two was used.
        EXPECT_TRUE(lvxtest::errorLines(errors).contains(
            QString("ERROR:code generator 'gen' did not finish within ") + c.limit + " ms"))
            << lvxtest::errorLines(errors).join('\n').toStdString();
    }
}
