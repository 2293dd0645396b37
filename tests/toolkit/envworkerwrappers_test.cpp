// The application creator and project change manager wrappers over the real
// creator and manager of a tools environment: the error bracket, the names
// the errors carry and the level limits of the relays.
#include "support/queryapi/errorlines.h"
#include "support/queryapi/projectfixture.h"
#include "support/queryapi/qtprinters.h"
#include "toolkit/env/appcreatorwrapper.h"
#include "toolkit/env/projectchangemgrwrapper.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/changes/iapplicationcreator.h"
#include "queryapi/changes/projectchangemgr.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/version.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace varentek::lvx::shared_toolkit;
using varentek::lvx::lvxqueryapi::EnvironmentPtr;
using varentek::lvx::lvxqueryapi::ILumivexEnv;
using varentek::lvx::lvxqueryapi::LoadFlags;
using varentek::lvx::lvxqueryapi::LoggingLevels;
using varentek::lvx::lvxqueryapi::LumivexEnv;
using varentek::lvx::lvxqueryapi::ManifestDbMaker;
using varentek::lvx::lvxqueryapi::ProjectChangeMgr;
using varentek::lvx::lvxqueryapi::QueryAPIError;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;
using varentek::lvx::lvxqueryapi::Version;
using lvxtest::errorLines;

namespace {

// A handle over an environment the fixture owns: the handle never ends it.
EnvHandle borrowedHandle(ILumivexEnv *environment)
{
    // The deleter lets go of the environment before it deletes the EnvironmentPtr, so dropping the
    // last handle frees only the small owner object. The handle is therefore good only as long as
    // the fixture's environment exists.
    return std::shared_ptr<EnvironmentPtr>(new EnvironmentPtr(environment), [](EnvironmentPtr *owner) {
        (void)owner->release();
        delete owner;
    });
}

// Lines of the wrappers' signals in the order they came; the connections end
// with the record.
struct WorkerSignalRecord
{
    // The lambdas below hold a pointer to this record, so it has to stay where it is while
    // connected. Members are destroyed in reverse order: context goes first and cuts the
    // connections while lines still exists.
    QStringList lines;
    QObject context;

    // The lines other than step and git command relays.
    QStringList outcomes() const
    {
        QStringList kept;
        for (const QString &line : lines) {
            // The prefix "git" has no space after it, so it drops both "git fetch" and "gitdone
            // fetch 0".
            if (!line.startsWith(QLatin1String("start ")) && !line.startsWith(QLatin1String("finish "))
                && !line.startsWith(QLatin1String("verbose ")) && !line.startsWith(QLatin1String("git")))
                kept << line;
        }
        return kept;
    }

    // A template, because the two wrappers offer these signals under the same names. Bools are
    // written as 1 or 0, so a finished step 2 becomes "finish 2 1".
    template <typename Wrapper>
    void watchSteps(Wrapper &wrapper)
    {
        QObject::connect(&wrapper, &Wrapper::startStep, &context, [this](const QString &s) { lines << "start " + s; });
        QObject::connect(&wrapper, &Wrapper::finishStep, &context,
                         [this](const QString &s, bool ok) { lines << QStringLiteral("finish %1 %2").arg(s).arg(ok); });
        QObject::connect(&wrapper, &Wrapper::verboseOutput, &context,
                         [this](const QString &s) { lines << "verbose " + s; });
        QObject::connect(&wrapper, &Wrapper::startingGitCommand, &context,
                         [this](const QString &s) { lines << "git " + s; });
        QObject::connect(&wrapper, &Wrapper::finishedGitCommand, &context,
                         [this](const QString &s, bool ok) { lines << QStringLiteral("gitdone %1 %2").arg(s).arg(ok); });
    }

    void watch(AppCreatorWrapper &wrapper)
    {
        watchSteps(wrapper);
        QObject::connect(&wrapper, &AppCreatorWrapper::errorsOccurred, &context,
                         [this](const QueryAPIErrorList &errors, const std::optional<QString> &name) {
                             lines << QStringLiteral("errors %1 %2")
                                          .arg(name ? *name : QStringLiteral("<none>"))
                                          .arg(errorLines(errors).join('|'));
                         });
        QObject::connect(&wrapper, &AppCreatorWrapper::applicationCreated, &context,
                         [this](bool ok) { lines << QStringLiteral("created %1").arg(ok); });
        QObject::connect(&wrapper, &AppCreatorWrapper::appStructureReady, &context,
                         [this](bool ok, int structure) { lines << QStringLiteral("structure %1 %2").arg(ok).arg(structure); });
    }

    // Here the errors carry a plain string, since a change manager belongs to one project and
    // there is no case without a name.
    void watch(ProjectChangeMgrWrapper &wrapper)
    {
        watchSteps(wrapper);
        QObject::connect(&wrapper, &ProjectChangeMgrWrapper::errorsOccurred, &context,
                         [this](const QueryAPIErrorList &errors, const QString &name) {
                             lines << QStringLiteral("errors %1 %2").arg(name, errorLines(errors).join('|'));
                         });
        QObject::connect(&wrapper, &ProjectChangeMgrWrapper::commitDone, &context,
                         [this](bool ok) { lines << QStringLiteral("commitDone %1").arg(ok); });
    }
};

// Emits each step signal at levels 0 to 4, then both git command signals.
template <typename Source>
void emitSteps(Source &source)
{
    // The level also serves as the step's text, so each recorded line tells which level got
    // through.
    for (int level = 0; level <= 4; ++level) {
        emit source.startStep(level, QString::number(level));
        emit source.finishStep(level, QString::number(level), true);
        emit source.verboseOutput(level, QString::number(level));
    }
    // The git signals carry no level of their own. Their result is false where the steps use true,
    // so a relay that dropped the flag would show.
    emit source.startingGitCommand(QStringLiteral("fetch"));
    emit source.finishedGitCommand(QStringLiteral("fetch"), false);
}

// Builds the lines that a wrapper with this limit should pass on: three for each level up to the
// limit, and the git commands from 3 upwards. A limit of 2 gives levels 0 to 2, so 9 lines; a
// limit of 3 gives 12 step lines and 2 git lines.
QStringList expectedSteps(int limit)
{
    QStringList lines;
    for (int level = 0; level <= limit && level <= 4; ++level)
        lines << "start " + QString::number(level) << QStringLiteral("finish %1 1").arg(level)
              << "verbose " + QString::number(level);
    if (limit >= 3)
        lines << "git fetch" << "gitdone fetch 0";
    return lines;
}

// The fixture application with a manifest database and its information
// loaded, so that the environment makes change managers.
class WorkerWrapperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // env() dereferences this pointer, so the setup stops here if the fixture has no
        // environment.
        ASSERT_TRUE(fixture.environment());
        env().setManifestDb(std::make_shared<ManifestDbMaker>(Version(u"5.50.0")));
        env().setAppInfo(fixture.app());
        // The database and the application were put in by hand and not through a load, so the
        // flags that mark them as loaded are recorded by hand as well.
        env().recordLoaded(LoadFlags::APP_INFO | LoadFlags::MANIFEST_DATA);
        handle = borrowedHandle(fixture.environment());
    }

    // The cast isn't checked at run time. It holds as long as the fixture creates a LumivexEnv.
    LumivexEnv &env() { return *static_cast<LumivexEnv *>(fixture.environment()); }

    // Adds a project to the fixture and wraps it. A function that returns a value can't use
    // ASSERT, so a failure is only recorded here and null is returned; callers assert on the
    // result before they use it.
    std::shared_ptr<ProjectChangeMgrWrapper> projectWrapper(const QString &relative,
                                                            LoggingLevels limit = LoggingLevels::WARNING)
    {
        QueryAPIErrorList errors;
        auto wrapper = ProjectChangeMgrWrapper::create(fixture.addProject(relative), handle, limit, errors);
        EXPECT_TRUE(wrapper) << errorLines(errors).join('\n').toStdString();
        return wrapper;
    }

    // Declared before the handle, so the handle is released while the environment it borrows still
    // exists.
    lvxtest::ProjectFixture fixture;
    EnvHandle handle;
};

} // namespace

TEST_F(WorkerWrapperTest, NothingIsMadeWithoutAnEnvironmentOrProject)
{
    const QueryAPIErrorList before{QueryAPIError(LoggingLevels::WARNING, QStringLiteral("kept"))};
    // There are two ways to have no environment: a handle that points to nothing, and a handle to
    // an owner that is itself empty. Testing the handle alone would miss the second.
    const auto gone = std::make_shared<EnvironmentPtr>();
    for (const EnvHandle &h : {EnvHandle(), EnvHandle(gone)}) {
        QueryAPIErrorList errors = before;
        EXPECT_FALSE(AppCreatorWrapper::create(h, LoggingLevels::WARNING, errors, false, {}));
        EXPECT_FALSE(ProjectChangeMgrWrapper::create(fixture.addProject("p"), h, LoggingLevels::WARNING, errors));
        // The error list must come back as it went in, so the caller learns of the refusal from
        // the null result alone.
        EXPECT_EQ(errorLines(errors), errorLines(before));
    }
    QueryAPIErrorList errors = before;
    // The handle is good this time, so the missing project is the only reason for the refusal.
    EXPECT_FALSE(ProjectChangeMgrWrapper::create(nullptr, handle, LoggingLevels::WARNING, errors));
    EXPECT_EQ(errorLines(errors), errorLines(before));
}

TEST_F(WorkerWrapperTest, StepRelaysFollowTheLevelLimit)
{
    for (const LoggingLevels limit : {LoggingLevels::DEBUG, LoggingLevels::INFO, LoggingLevels::WARNING}) {
        SCOPED_TRACE(static_cast<int>(limit));
        QueryAPIErrorList errors;
        auto creator = AppCreatorWrapper::create(handle, limit, errors, false, {});
        ASSERT_TRUE(creator) << errorLines(errors).join('\n').toStdString();
        // The limit's number is part of the folder name (p%1), which gives each pass a project of
        // its own.
        auto project = projectWrapper(QStringLiteral("p%1").arg(static_cast<int>(limit)), limit);
        ASSERT_TRUE(project);

        WorkerSignalRecord creatorRecord;
        creatorRecord.watch(*creator);
        // The signals are emitted on the real creator that the wrapper holds, so the record shows
        // what the relay lets through without any real work being run.
        emitSteps(*creator->applicationCreator());
        EXPECT_EQ(creatorRecord.lines, expectedSteps(static_cast<int>(limit)));

        WorkerSignalRecord projectRecord;
        projectRecord.watch(*project);
        emitSteps(*project->projectChangeMgr());
        EXPECT_EQ(projectRecord.lines, expectedSteps(static_cast<int>(limit)));
    }
}

TEST_F(WorkerWrapperTest, CreatorErrorsCarryTheApplicationName)
{
    QueryAPIErrorList errors;
    auto creator = AppCreatorWrapper::create(handle, LoggingLevels::WARNING, errors, false, {});
    ASSERT_TRUE(creator);
    WorkerSignalRecord record;
    record.watch(*creator);
    auto &source = *creator->applicationCreator();

    // Without errors nothing but the outcome.
    emit source.applicationCreated(true);
    EXPECT_EQ(record.lines, QStringList{"created 1"});

    record.lines.clear();
    // A template folder that doesn't exist makes the creation fail, which supplies the errors the
    // rest of the test relies on.
    const QDir missing(fixture.home().filePath(QStringLiteral("no-template")));
    creator->createApplication(missing, missing, QDir(fixture.home().path()), QStringLiteral("myapp"), QString(),
                               std::nullopt);
    // With an empty list the expected text would shrink to the bare prefix and the comparisons
    // below would prove little, so the test stops here.
    ASSERT_FALSE(env().errors().isEmpty());
    const QString reported = errorLines(env().errors()).join('|');
    // The creator may finish inside the call; every report carries the name
    // and the bracket's own comes last.
    const QStringList outcomes = record.outcomes();
    ASSERT_FALSE(outcomes.isEmpty());
    EXPECT_EQ(outcomes.constLast(), "errors myapp " + reported);
    for (const QString &line : outcomes) {
        if (line.startsWith(QLatin1String("errors "))) {
            EXPECT_TRUE(line.startsWith(QLatin1String("errors myapp "))) << line.toStdString();
        }
    }

    // The completion reports under the name of the last creation.
    record.lines.clear();
    // The errors of the failed creation are still in the environment, so the completion reports
    // them again, and it does so before its own outcome.
    emit source.applicationCreated(false);
    EXPECT_EQ(record.outcomes(), (QStringList{"errors myapp " + reported, "created 0"}));

    // After a structure request without a name the errors carry none.
    record.lines.clear();
    // Cleared so that the errors of the creation can't be reported under the structure request.
    env().clearErrors();
    creator->requestAppStructure(missing, std::nullopt);
    // Makes sure there is at least one error to report when the completion below is emitted.
    env().errors().append(QueryAPIError(LoggingLevels::WARNING, QStringLiteral("odd")));
    emit source.appStructureReady(true, varentek::lvx::lvxqueryapi::AppStructureTyped);
    const QStringList structureOutcomes = record.outcomes();
    // The request may already have reported errors by itself, so the count has a lower bound and
    // no exact value. The check also protects the size() - 2 index below.
    ASSERT_GE(structureOutcomes.size(), 2);
    EXPECT_EQ(structureOutcomes.constLast(), QStringLiteral("structure 1 2"));
    EXPECT_TRUE(structureOutcomes.at(structureOutcomes.size() - 2).startsWith(QStringLiteral("errors <none> ")));
    // A name left over from the creation would turn up here as "errors myapp".
    for (const QString &line : structureOutcomes) {
        if (line.startsWith(QLatin1String("errors "))) {
            EXPECT_TRUE(line.startsWith(QLatin1String("errors <none> "))) << line.toStdString();
        }
    }
}

TEST_F(WorkerWrapperTest, ProjectNameComesFromTheResolvedFolder)
{
    fixture.makeDir(QStringLiteral("realproj"));
    // The project is opened through the link, so a wrapper that took its name from the given path
    // would be called alias.
    fixture.makeLink(QStringLiteral("alias"), fixture.path(QStringLiteral("realproj")));
    auto project = projectWrapper(QStringLiteral("alias"));
    ASSERT_TRUE(project);
    EXPECT_EQ(project->projectName(), QStringLiteral("realproj"));

    WorkerSignalRecord record;
    record.watch(*project);
    // A query that adds nothing announces nothing.
    project->activeTarget();
    project->changeReport();
    EXPECT_EQ(record.outcomes(), QStringList());
    // A target that is no safe board name is refused with errors under the
    // resolved name.
    EXPECT_FALSE(project->setActiveTarget(QStringLiteral("../x"), false));
    ASSERT_FALSE(env().errors().isEmpty());
    // Exactly one line is expected, so the refusal is reported once and not again by a second
    // path.
    EXPECT_EQ(record.outcomes(), QStringList{"errors realproj " + errorLines(env().errors()).join('|')});
}

TEST_F(WorkerWrapperTest, CommitErrorsComeOnceJustBeforeCommitDone)
{
    auto project = projectWrapper(QStringLiteral("proj"));
    ASSERT_TRUE(project);
    WorkerSignalRecord record;
    record.watch(*project);

    // The record is read right after the call without running an event loop, so the commit's
    // outcome has to arrive before commit returns.
    project->commit(true, {});
    record.lines = record.outcomes();
    ASSERT_FALSE(record.lines.isEmpty());
    // The change manager has a commitDone signal of its own besides the wrapper's, and a listener
    // must still get a single outcome for each commit.
    EXPECT_EQ(record.lines.filter(QStringLiteral("commitDone")).size(), 1);
    EXPECT_TRUE(record.lines.constLast().startsWith(QStringLiteral("commitDone")));
    const QStringList reports = record.lines.filter(QStringLiteral("errors "));
    // Whether this commit leaves errors is not fixed by the test. If there are some, they come as
    // one report directly before the outcome, so a listener knows the reasons when it hears the
    // result.
    EXPECT_LE(reports.size(), 1);
    if (!reports.isEmpty()) {
        EXPECT_EQ(record.lines.at(record.lines.size() - 2), reports.constFirst());
    }

    // The manager's own completion: what the environment holds, then the outcome.
    record.lines.clear();
    // What the commit above left behind is removed, so the expected report can name just the one
    // error added next.
    env().clearErrors();
    env().errors().append(QueryAPIError(LoggingLevels::ERROR, QStringLiteral("fetch failed")));
    emit project->projectChangeMgr()->commitDone(false);
    EXPECT_EQ(record.lines, (QStringList{"errors proj ERROR:fetch failed", "commitDone 0"}));
}

TEST_F(WorkerWrapperTest, AProjectWrapperOutlivesAFlushOfTheApplicationData)
{
    // An application that only the environment holds, so that the flush
    // frees it and its projects.
    auto app = std::make_shared<varentek::lvx::lvxqueryapi::AppInfo>(fixture.environment());
    // The project is made by hand and added to the application, so the application, the
    // environment and this test are the holders that matter here.
    auto project = std::make_shared<varentek::lvx::lvxqueryapi::ProjectInfo>(
        app, QDir(fixture.makeDir(QStringLiteral("flushed"))), 2, false);
    project->setTarget(QStringLiteral("KIT_A"));
    app->addProject(project);
    env().setAppInfo(app);
    QueryAPIErrorList errors;
    // Moving the pointer gives away the test's own reference. After the flush, just the wrapper's
    // side can keep the project alive.
    std::shared_ptr<ProjectChangeMgrWrapper> wrapper =
        ProjectChangeMgrWrapper::create(std::move(project), handle, LoggingLevels::WARNING, errors);
    ASSERT_TRUE(wrapper) << errorLines(errors).join('\n').toStdString();
    // A weak_ptr shows whether the application is gone without keeping it alive. With app reset
    // below, the environment is left as its holder.
    const std::weak_ptr<varentek::lvx::lvxqueryapi::AppInfo> released = app;
    app.reset();

    ASSERT_TRUE(env().flushApplicationData());
    // Had the wrapper kept the whole application alive, the checks below would pass without
    // testing anything.
    EXPECT_TRUE(released.expired());
    // The manager still reads its project (AddressSanitizer watches).
    EXPECT_EQ(wrapper->activeTarget(), QStringLiteral("KIT_A"));
    // The report itself isn't compared; the call has to get through without reading the
    // application data that was freed.
    wrapper->changeReport();
}
