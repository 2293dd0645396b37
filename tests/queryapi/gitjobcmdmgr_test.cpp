// The git job manager with a recording stand-in for git (what each process
// gets, when jobs start and end) and, end to end, with the real git against
// a loopback git daemon.
#include "queryapi/assets/gitcmdjob.h"
#include "queryapi/assets/gitcommandline.h"
#include "queryapi/assets/gitjobcmdmgr.h"
#include "queryapi/assets/gitjobenvironment.h"
#include "queryapi/assets/gitoperations.h"
#include "queryapi/logger.h"
#include "queryapi/proxyserver.h"
#include "queryapi/queryapierror.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/tools/processgroup.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/git/gitrepobuilder.h"
#include "support/queryapi/git/loopbackgitdaemon.h"
#include "support/queryapi/git/recordinggit.h"
#include "support/queryapi/killedchild.h"
#include "support/queryapi/mapsettings.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QNetworkProxy>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <memory>
#include <numeric>

#include <csignal>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::RecordingGit;
using lvxtest::waitUntil;

namespace {

// What one job told its owner.
struct JobRecord
{
    int started = 0;
    int completions = 0;
    bool success = false;
    int exitCode = 0;
    QString output;
    QStringList starting;
    QStringList finished;
    QString standardOut;
    QString standardError;
    int number = -1;
    QPointer<GitCmdJob> job;
};

// A recording of the manager's steps and of every job handed to it.
class GitJobManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        home.environment().set("LVX_QUERY_API_LOG_FILE", home.filePath("query.log"));
        home.environment().set("LVX_QUERY_API_LOG_LEVEL", "9");
        for (const char *name : {"RECORDING_GIT_EXIT", "RECORDING_GIT_HOLD", "http_proxy", "https_proxy",
                                 "GIT_TERMINAL_PROMPT", "GIT_CONFIG_GLOBAL", "SHELLOPTS"})
            home.environment().unset(name);
        tools = lvxtest::makeToolsFolder(home.path(), "tools", lvxtest::ShellBash | lvxtest::ShellGit);
        logger = std::make_unique<Logger>();
    }

    void TearDown() override
    {
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }

    void useRecordingGit(bool hold)
    {
        recording = std::make_unique<RecordingGit>(tools, home.filePath("records"));
        if (hold)
            home.environment().set("RECORDING_GIT_HOLD", recording->holdFile());
    }

    void makeManager(int idealThreadCount)
    {
        manager = std::make_unique<GitJobCmdMgr>(logger.get(), nullptr, idealThreadCount);
        manager->setToolsDir(tools);
        manager->setStepLevel(2);
        QObject::connect(manager.get(), &GitJobCmdMgr::startStep, [this](int level, const QString &step) {
            EXPECT_EQ(level, 2);
            steps.append("start:" + step);
        });
        QObject::connect(manager.get(), &GitJobCmdMgr::finishStep,
                         [this](int level, const QString &step, bool success) {
                             EXPECT_EQ(level, 2);
                             steps.append((success ? "ok:" : "failed:") + step);
                         });
    }

    std::shared_ptr<ISettings> settings(const QString &insteadOf = QString())
    {
        return std::make_shared<lvxtest::MapSettings>(QMap<int, QVariant>{{settingid::GitInsteadOf, insteadOf}});
    }

    // Connects a record to the job and hands the job in.
    JobRecord &add(GitCmdJob *job)
    {
        auto record = std::make_shared<JobRecord>();
        records.append(record);
        record->job = job;
        record->number = job->jobNumber();
        JobRecord *r = record.get();
        QObject::connect(job, &GitCmdJob::jobStarted, [r] { ++r->started; });
        QObject::connect(job, &GitCmdJob::startingGitCommand, [r](const QString &text) { r->starting << text; });
        QObject::connect(job, &GitCmdJob::finishedGitCommand,
                         [r](const QString &text, bool) { r->finished << text; });
        QObject::connect(job, &GitCmdJob::standardOutReady, [r](const QString &text) { r->standardOut += text; });
        QObject::connect(job, &GitCmdJob::standardErrorReady, [r](const QString &text) { r->standardError += text; });
        QObject::connect(job, &GitCmdJob::jobComplete, [r, job](bool success) {
            ++r->completions;
            r->success = success;
            r->exitCode = job->exitCode();
            r->output = job->output();
        });
        manager->addJob(job);
        return *r;
    }

    GitCmdFetchJob *fetch(const QString &remote, GitQuietPolicy policy = GitQuietPolicy(1),
                          LvxCancelToken::ptr_t token = nullptr)
    {
        return new GitCmdFetchJob(QDir(home.filePath("work")), {remote}, policy, std::move(token), settings());
    }

    bool allComplete() const
    {
        return std::all_of(records.begin(), records.end(), [](const auto &r) { return r->completions > 0; });
    }

    lvxtest::TemporaryHome home;
    QString tools;
    std::unique_ptr<Logger> logger;
    std::unique_ptr<RecordingGit> recording;
    std::unique_ptr<GitJobCmdMgr> manager;
    QList<std::shared_ptr<JobRecord>> records;
    QStringList steps;
};

QStringList recordedRemotes(const QList<RecordingGit::Call> &calls)
{
    QStringList remotes;
    for (const RecordingGit::Call &call : calls)
        remotes.append(call.arguments.value(4));
    return remotes;
}

} // namespace

TEST_F(GitJobManagerTest, LimitIsClampedIdealThreadCount)
{
    for (const auto &[ideal, limit] : {std::pair{0, 1}, std::pair{2, 2}, std::pair{16, 4}}) {
        SCOPED_TRACE(ideal);
        EXPECT_EQ(GitJobCmdMgr(logger.get(), nullptr, ideal).jobLimit(), limit);
    }
}

TEST_F(GitJobManagerTest, JobsRunFirstInFirstOutWithinTheLimitAndGitGetsTheExactArguments)
{
    useRecordingGit(true);
    makeManager(2);
    JobRecord &a = add(fetch("a"));
    JobRecord &b = add(fetch("b", GitQuietPolicy(0)));
    // The process gets the user info that no text shows.
    JobRecord &c = add(fetch("https://user:secret@h.test/c.git"));
    const QStringList expectedA = a.job->arguments().mid(1);
    const QStringList expectedC = c.job->arguments().mid(1);
    ASSERT_TRUE(waitUntil([&] { return recording->calls().size() == 2; }));
    EXPECT_EQ(a.started, 1);
    EXPECT_EQ(b.started, 1);
    EXPECT_EQ(c.started, 0);
    EXPECT_TRUE(c.starting.isEmpty());

    recording->release();
    ASSERT_TRUE(waitUntil([&] { return allComplete(); }));
    const QList<RecordingGit::Call> calls = recording->calls();
    ASSERT_EQ(calls.size(), 3);
    const QStringList firstTwo = recordedRemotes(calls).mid(0, 2);
    EXPECT_EQ(QSet<QString>(firstTwo.begin(), firstTwo.end()), (QSet<QString>{"a", "b"}));
    EXPECT_EQ(calls.at(2).arguments, expectedC);
    EXPECT_FALSE(c.starting.value(0).contains("secret"));
    EXPECT_TRUE(calls.at(0).arguments == expectedA || calls.at(1).arguments == expectedA);

    for (const JobRecord *r : {&a, &b, &c}) {
        EXPECT_EQ(r->completions, 1);
        EXPECT_TRUE(r->success);
        EXPECT_EQ(r->exitCode, 0);
        ASSERT_EQ(r->finished.size(), 1);
        EXPECT_TRUE(r->output.contains("recorded call"));
    }
    // Policy 0 keeps standard output to the job; standard error is always
    // relayed, marked line by line.
    EXPECT_TRUE(b.standardOut.isEmpty());
    const int number = c.number;
    QString line = c.standardError.split('\r').value(0);
    EXPECT_EQ(takeGitJobSuffix(line), number);
    EXPECT_EQ(line, "first line");
    EXPECT_TRUE(c.standardOut.startsWith("recorded call"));
    EXPECT_TRUE(c.standardOut.endsWith(QStringLiteral(" (Git#%1)").arg(number)));
    EXPECT_EQ(c.standardError, QStringLiteral("first line (Git#%1)\rsecond line (Git#%1)").arg(number));
    EXPECT_EQ(steps.count(), 6);
    EXPECT_TRUE(steps.first().startsWith("start:Running Git job 'git -C "));
}

TEST_F(GitJobManagerTest, CanceledWaitingJobIsDroppedAtTheNextSweepWithoutStarting)
{
    useRecordingGit(true);
    makeManager(1);
    const auto token = LvxCancelToken::create();
    JobRecord &running = add(fetch("a"));
    JobRecord &waiting = add(fetch("b", GitQuietPolicy(1), token));
    const QString waitingLine = displayCommandLine(waiting.job->arguments());
    ASSERT_TRUE(waitUntil([&] { return recording->calls().size() == 1; }));
    token->cancel();
    EXPECT_EQ(waiting.completions, 0);

    recording->release();
    ASSERT_TRUE(waitUntil([&] { return allComplete(); }));
    EXPECT_TRUE(running.success);
    EXPECT_EQ(waiting.completions, 1);
    EXPECT_FALSE(waiting.success);
    EXPECT_EQ(waiting.exitCode, -1);
    EXPECT_EQ(waiting.output, "Operation canceled");
    EXPECT_EQ(waiting.started, 0);
    EXPECT_TRUE(waiting.starting.isEmpty());
    EXPECT_TRUE(waiting.finished.isEmpty());
    EXPECT_TRUE(steps.contains("failed:Git job '" + waitingLine + "' has been canceled"));
    EXPECT_EQ(recording->calls().size(), 1);
}

// A job whose owner's time runs out while it waits behind a job that may run
// for an hour ends then, not when that job leaves it a place; the job behind
// it, with no deadline, keeps its place.
TEST_F(GitJobManagerTest, WaitingJobEndsAtItsOwnersDeadlineWhileTheOneAheadRuns)
{
    useRecordingGit(true);
    makeManager(1);
    JobRecord &running = add(fetch("ahead"));
    GitCmdFetchJob *late = fetch("late");
    late->setDeadline(QDeadlineTimer(200));
    JobRecord &waiting = add(late);
    const QString waitingLine = displayCommandLine(waiting.job->arguments());
    JobRecord &behind = add(fetch("behind"));
    ASSERT_TRUE(waitUntil([&] { return recording->calls().size() == 1; }));

    ASSERT_TRUE(waitUntil([&] { return waiting.completions > 0; }));
    EXPECT_EQ(running.completions, 0);
    EXPECT_EQ(behind.completions, 0);
    EXPECT_EQ(waiting.completions, 1);
    EXPECT_FALSE(waiting.success);
    EXPECT_EQ(waiting.exitCode, -1);
    EXPECT_EQ(waiting.output, gitJobPastOwnersDeadlineText());
    EXPECT_EQ(waiting.started, 0);
    EXPECT_TRUE(waiting.starting.isEmpty());
    EXPECT_EQ(waiting.finished.size(), 1);
    EXPECT_TRUE(steps.contains("failed:Failed to process Git job '" + waitingLine + "'"));

    recording->release();
    ASSERT_TRUE(waitUntil([&] { return allComplete(); }));
    EXPECT_TRUE(running.success);
    EXPECT_TRUE(behind.success);
    EXPECT_EQ(waiting.completions, 1);
    EXPECT_EQ(recordedRemotes(recording->calls()), (QStringList{"ahead", "behind"}));
}

TEST_F(GitJobManagerTest, CancelStopsARunningJobOnlyWhenInterruptible)
{
    for (const bool interruptible : {true, false}) {
        SCOPED_TRACE(interruptible);
        QFile::remove(home.filePath("records/release"));
        useRecordingGit(true);
        makeManager(1);
        manager->setInterruptible(interruptible);
        const auto token = LvxCancelToken::create();
        records.clear();
        steps.clear();
        JobRecord &job = add(fetch(interruptible ? "stopped" : "runs-on", GitQuietPolicy(1), token));
        const QString line = displayCommandLine(job.job->arguments());
        ASSERT_TRUE(waitUntil([&] { return recordedRemotes(recording->calls()).contains(
                                             interruptible ? "stopped" : "runs-on"); }));
        token->cancel();
        if (interruptible) {
            ASSERT_TRUE(waitUntil([&] { return job.completions == 1; }));
            EXPECT_FALSE(job.success);
            EXPECT_TRUE(steps.contains("failed:Failed to process Git job '" + line + "'"));
        } else {
            // Ending it is the hold's job now: a cancel that reached the
            // process would have failed it.
            recording->release();
            ASSERT_TRUE(waitUntil([&] { return job.completions == 1; }));
            EXPECT_TRUE(job.success);
        }
        manager.reset();
    }
}

TEST_F(GitJobManagerTest, EveryProcessGetsTheJobEnvironment)
{
    useRecordingGit(false);
    home.environment().set("SHELLOPTS", "xtrace");
    QNetworkProxy::setApplicationProxy(readProxyServer("socks5://u:pw@proxy.test:1080").proxy);
    makeManager(1);
    QueryAPIErrorList errors;
    lvxtest::pointLibgit2At(home.path());
    ASSERT_TRUE(manager->setSafeDirectories({home.filePath("repo")}, errors));
    JobRecord &job = add(fetch("x"));
    ASSERT_TRUE(waitUntil([&] { return job.completions == 1; }));
    EXPECT_TRUE(job.success) << job.output.toStdString();
    const QList<RecordingGit::Call> calls = recording->calls();
    ASSERT_EQ(calls.size(), 1);
    const QMap<QString, QString> expected{{"GIT_CONFIG_GLOBAL", manager->temporaryConfigPath()},
                                          {"http_proxy", "socks5://u:pw@proxy.test:1080"},
                                          {"https_proxy", "socks5://u:pw@proxy.test:1080"},
                                          {"GIT_TERMINAL_PROMPT", "0"},
                                          {"PATH", QDir(tools).absoluteFilePath("norda-shell/bin")}};
    EXPECT_EQ(calls.at(0).variables, expected);
    // No shell trace either: SHELLOPTS never reached the suite's shell.
    EXPECT_EQ(job.standardError, QStringLiteral("first line (Git#%1)\rsecond line (Git#%1)").arg(job.number));
}

TEST_F(GitJobManagerTest, JobsThatCannotStartCompleteOnceAndTheNextOneRuns)
{
    useRecordingGit(false);
    lvxtest::writeTextFile(home.filePath("plain-file"), "x");
    struct Case
    {
        const char *name;
        std::function<GitCmdJob *()> make;
        QString output;
        bool process;
    };
    const QString below = home.filePath("plain-file/sub");
    // A cloned project's "libs" may be a link to a folder of the user's:
    // nothing is cloned, or made, where it leads.
    ASSERT_TRUE(QDir().mkpath(home.filePath("project")));
    ASSERT_TRUE(QDir().mkpath(home.filePath("users-libs")));
    const QString linkedLibs = home.filePath("project/libs");
    ASSERT_TRUE(QFile::link(home.filePath("users-libs"), linkedLibs));
    const Case cases[] = {
        {"directory below a regular file",
         [&] { return new GitCmdSubmoduleUpdateJob(QDir(below), GitQuietPolicy(1), nullptr, settings()); },
         "could not create git target directory '" + below + "'\n" + below + ": ", false},
        {"a linked folder of the project it belongs to",
         [&] {
             auto *job = new GitCmdCloneJob(QDir(linkedLibs + "/deeper"), "https://example.invalid/a.git", "a",
                                            GitQuietPolicy(1), nullptr, settings());
             job->setOwningTree(home.filePath("project"));
             return job;
         },
         "could not create git target directory '" + linkedLibs + "/deeper'\n" + linkedLibs + ": ", false},
        {"option as URL",
         [&] {
             return new GitCmdCloneJob(QDir(home.filePath("work")), "--upload-pack=x", "t", GitQuietPolicy(1), nullptr,
                                       settings());
         },
         "refusing the git argument '--upload-pack=x'", false},
        {"a remote helper's URL",
         [&] {
             return new GitCmdCloneJob(QDir(home.filePath("work")), "fd::17", "t", GitQuietPolicy(1), nullptr,
                                       settings());
         },
         "refusing the git URL 'fd::17': its transport 'fd' is not one of https, http, ssh, git, file", false},
        {"line feed in a revision",
         [&] {
             return new GitCmdCheckoutJob(QDir(home.filePath("work")), "v1\nx", GitQuietPolicy(1), nullptr, settings());
         },
         "refusing the git argument 'v1\nx'", false},
        {"past its owner's deadline",
         [&] {
             auto *job = fetch("late");
             job->setDeadline(QDeadlineTimer(0));
             return job;
         },
         gitJobPastOwnersDeadlineText(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeManager(1);
        records.clear();
        steps.clear();
        const int callsBefore = recording->calls().size();
        JobRecord &refused = add(c.make());
        const QString line = displayCommandLine(refused.job->arguments());
        JobRecord &next = add(fetch("next"));
        ASSERT_TRUE(waitUntil([&] { return allComplete(); }));
        EXPECT_EQ(refused.completions, 1);
        EXPECT_FALSE(refused.success);
        EXPECT_EQ(refused.exitCode, -1);
        EXPECT_TRUE(refused.output.startsWith(c.output)) << refused.output.toStdString();
        EXPECT_EQ(refused.started, 0);
        EXPECT_TRUE(refused.starting.isEmpty());
        EXPECT_EQ(refused.finished.size(), 1);
        EXPECT_EQ(steps.first(), "failed:Failed to process Git job '" + line + "'");
        EXPECT_TRUE(next.success);
        EXPECT_EQ(recording->calls().size(), callsBefore + 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(refused.job.isNull());
    }
    EXPECT_EQ(QDir(home.filePath("users-libs")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

// Thousands of jobs that cannot start wait behind a running one: when it
// ends they are taken one after another, in order, each at the same depth
// of the stack, and the job after them runs.
TEST_F(GitJobManagerTest, ThousandsOfJobsEndingWithoutAProcessEndInOrderAtOneStackDepth)
{
    constexpr int refusedJobs = 3000;
    // Far less than a stack frame per job.
    constexpr qptrdiff allowedStackSpread = 64 * 1024;
    useRecordingGit(true);
    makeManager(1);
    JobRecord &first = add(fetch("first"));
    ASSERT_TRUE(waitUntil([&] { return recording->calls().size() == 1; }));
    QList<int> completed;
    QStringList lines;
    const auto *lowest = static_cast<const char *>(nullptr);
    const auto *highest = static_cast<const char *>(nullptr);
    for (int i = 0; i < refusedJobs; ++i) {
        auto *job = new GitCmdCloneJob(QDir(home.filePath("work")), "--upload-pack=x", QString::number(i),
                                       GitQuietPolicy(1), nullptr, settings());
        lines.append(displayCommandLine(job->arguments()));
        QObject::connect(job, &GitCmdJob::jobComplete, [&completed, &lowest, &highest, i](bool) {
            completed.append(i);
            const auto *frame = static_cast<const char *>(__builtin_frame_address(0));
            lowest = lowest ? std::min(lowest, frame) : frame;
            highest = highest ? std::max(highest, frame) : frame;
        });
        add(job);
    }
    JobRecord &last = add(fetch("last"));
    EXPECT_TRUE(completed.isEmpty());
    steps.clear();

    recording->release();
    ASSERT_TRUE(waitUntil([&] { return allComplete(); }));
    EXPECT_TRUE(first.success);
    EXPECT_TRUE(last.success);
    QList<int> inOrder(refusedJobs);
    std::iota(inOrder.begin(), inOrder.end(), 0);
    EXPECT_EQ(completed, inOrder);
    for (int i = 1; i <= refusedJobs; ++i) {
        EXPECT_EQ(records.at(i)->completions, 1);
        EXPECT_FALSE(records.at(i)->success);
        EXPECT_TRUE(records.at(i)->output.startsWith("refusing the git argument '--upload-pack=x'"));
    }
    QStringList refusedSteps;
    for (const QString &line : lines)
        refusedSteps.append("failed:Failed to process Git job '" + line + "'");
    EXPECT_EQ(steps.mid(1, refusedJobs), refusedSteps);
    EXPECT_EQ(recordedRemotes(recording->calls()), (QStringList{"first", "last"}));
    ASSERT_TRUE(lowest && highest);
    EXPECT_LT(highest - lowest, allowedStackSpread);
}

TEST_F(GitJobManagerTest, ForcedFailureRunsNoGitAndNamesTheRealCommand)
{
    useRecordingGit(false);
    makeManager(1);
    manager->setFailCount(0);
    JobRecord &job = add(fetch("x"));
    const QString line = displayCommandLine(job.job->arguments());
    ASSERT_TRUE(waitUntil([&] { return job.completions == 1; }));
    EXPECT_FALSE(job.success);
    EXPECT_EQ(job.exitCode, 127);
    EXPECT_EQ(job.starting, QStringList{"FORCED-FAIL-COMMAND" + gitJobSuffix(job.number)});
    EXPECT_TRUE(job.output.contains("child process exited with error code 127"));
    EXPECT_EQ(steps.last(), "failed:Failed to process Git job '" + line + "'");
    EXPECT_TRUE(recording->calls().isEmpty());
}

TEST_F(GitJobManagerTest, MissingShellFailsTheJobWithTheRunnersText)
{
    makeManager(1);
    manager->setToolsDir(QString());
    JobRecord &job = add(fetch("https://user:secret@h.test/x.git"));
    ASSERT_TRUE(waitUntil([&] { return job.completions == 1; }));
    EXPECT_FALSE(job.success);
    // The runner's text quotes the whole argument list, user info and all.
    EXPECT_TRUE(job.output.contains("https://h.test/x.git")) << job.output.toStdString();
    EXPECT_FALSE(job.output.contains("secret")) << job.output.toStdString();
    EXPECT_TRUE(job.output.contains("/norda-shell/bin/bash")) << job.output.toStdString();
    EXPECT_TRUE(job.output.contains("failed to start")) << job.output.toStdString();
}

TEST_F(GitJobManagerTest, DestructionCompletesWaitingAndRunningJobsOnce)
{
    useRecordingGit(true);
    makeManager(1);
    JobRecord &running = add(fetch("a"));
    JobRecord &waiting = add(fetch("b"));
    ASSERT_TRUE(waitUntil([&] { return recording->calls().size() == 1; }));
    manager.reset();
    for (const JobRecord *r : {&running, &waiting}) {
        EXPECT_EQ(r->completions, 1);
        EXPECT_FALSE(r->success);
        EXPECT_EQ(r->exitCode, -1);
        EXPECT_EQ(r->output.right(18), "Operation canceled");
        EXPECT_TRUE(r->job.isNull());
    }
    EXPECT_EQ(recording->calls().size(), 1);
}

// A program killed by SIGKILL while its git job runs ends nothing itself:
// the job's whole group still goes with it, git and the transfer helper it
// started (which, as git's do, runs on by itself).
TEST_F(GitJobManagerTest, ProgramKilledWhileItsJobRunsLeavesNothingOfTheJob)
{
    const QString started = home.filePath("started");
    const QString script = QDir(tools).absoluteFilePath("norda-shell/bin/git");
    QFile::remove(script);
    lvxtest::writeTextFile(script, QStringLiteral("#!%1\n'%2' 600 &\necho \"$$ $!\" > '%3.part'\n"
                                                  "'%4' '%3.part' '%3'\nwait\n")
                                       .arg(QStandardPaths::findExecutable("bash"),
                                            QStandardPaths::findExecutable("sleep"), started,
                                            QStandardPaths::findExecutable("mv"))
                                       .toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_TRUE(lvxtest::diesOfSigkill([&] {
        makeManager(1);
        add(fetch("held"));
        if (waitUntil([&] { return QFile::exists(started); }))
            ::raise(SIGKILL);
    }));
    QFile file(started);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> pids = file.readAll().trimmed().split(' ');
    ASSERT_EQ(pids.size(), 2);
    // Git leads the group, which holds the helper.
    const qint64 group = pids[0].toLongLong();
    ASSERT_GT(group, 0);
    ASSERT_EQ(readProcessStat(pids[1].toLongLong()).value_or(ProcessStat{}).group, group);
    EXPECT_TRUE(waitForProcessGroupEnd(group, lvxtest::eventWaitLimitMs));
    // Left behind only when the test fails.
    killProcessGroup(group);
}

TEST_F(GitJobManagerTest, TemporaryConfigurationIsAPrivateFileThatGoesWithTheManager)
{
    makeManager(1);
    lvxtest::pointLibgit2At(home.path());
    QueryAPIErrorList errors;
    EXPECT_TRUE(manager->setSafeDirectories({}, errors));
    EXPECT_TRUE(manager->temporaryConfigPath().isEmpty());
    ASSERT_TRUE(manager->setSafeDirectories({home.filePath("repo/.git")}, errors));
    const QString path = manager->temporaryConfigPath();
    const QFileInfo info(path);
    EXPECT_EQ(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_TRUE(info.fileName().startsWith(".lv"));
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                    | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    manager.reset();
    EXPECT_FALSE(QFile::exists(path));
}

// With git_insteadof rewriting a credential-bearing URL to the daemon, a
// clone and a checkout of a release tag leave that tag's tree, and no text
// meant for people holds the password.
TEST_F(GitJobManagerTest, CloneAndCheckoutThroughTheDaemonKeepCredentialsOut)
{
    lvxtest::GitRepoBuilder source(home.filePath("source/lib"));
    source.writeFile("lib.c", "int v1;\n");
    const QString release = source.commit("first release");
    source.tag("release-v1.0");
    source.writeFile("lib.c", "int v2;\n");
    source.commit("second");
    lvxtest::GitRepoBuilder::bareCloneOf(source.path(), home.filePath("served/lib.git"));
    lvxtest::LoopbackGitDaemon daemon(home.filePath("served"));
    ASSERT_TRUE(daemon.start());

    makeManager(2);
    lvxtest::pointLibgit2At(home.path());
    QStringList texts;
    QObject::connect(manager.get(), &GitJobCmdMgr::startStep, [&](int, const QString &s) { texts << s; });
    QObject::connect(manager.get(), &GitJobCmdMgr::finishStep, [&](int, const QString &s, bool) { texts << s; });
    const QString insteadOf = "asset|" + daemon.url() + "|https://user:secret@h.test/";
    auto rewrite = std::make_shared<lvxtest::MapSettings>(QMap<int, QVariant>{{settingid::GitInsteadOf, insteadOf}});
    const QDir parent(home.filePath("app/libs"));
    auto *clone
        = new GitCmdCloneJob(parent, "https://user:secret@h.test/lib.git", "lib", GitQuietPolicy(1), nullptr, rewrite);
    clone->setNoCheckout();
    clone->setBlobFilter();
    JobRecord &cloned = add(clone);
    ASSERT_TRUE(waitUntil([&] { return cloned.completions == 1; }));
    ASSERT_TRUE(cloned.success) << cloned.output.toStdString();

    auto *checkout
        = new GitCmdCheckoutJob(QDir(parent.filePath("lib")), "release-v1.0", GitQuietPolicy(1), nullptr, rewrite);
    checkout->addArgument("--force");
    JobRecord &checkedOut = add(checkout);
    ASSERT_TRUE(waitUntil([&] { return checkedOut.completions == 1; }));
    ASSERT_TRUE(checkedOut.success) << checkedOut.output.toStdString();

    QFile file(parent.filePath("lib/lib.c"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "int v1;\n");
    {
        QueryAPIErrorList errors;
        const auto repository = manager->gitOperations().openRepository(QDir(parent.filePath("lib")), errors);
        ASSERT_TRUE(repository) << (errors.isEmpty() ? "" : errors.first().what());
        EXPECT_EQ(repository->head().commit, release);
        EXPECT_TRUE(repository->isCleanAtRevision("release-v1.0"));
        EXPECT_TRUE(repository->hasRemote("zorvik"));
    }

    for (const JobRecord *r : {&cloned, &checkedOut})
        texts << r->output << r->starting << r->finished << r->standardOut << r->standardError;
    texts << steps;
    manager.reset();
    logger.reset();
    QFile log(home.filePath("query.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logText = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logText.contains("Running git job 'git -C "));
    texts << logText;
    for (const QString &text : texts)
        EXPECT_FALSE(text.contains("secret")) << text.toStdString();
    EXPECT_TRUE(cloned.starting.value(0).contains("url." + daemon.url() + ".insteadOf=https://h.test/"));
}

// Submodules of local repositories, level by level, as the asset job updates
// them: git's file transport only when the owner allows it.
TEST_F(GitJobManagerTest, SubmoduleUpdateReachesLocalRepositoriesOnlyWhenAllowed)
{
    lvxtest::GitRepoBuilder inner(home.filePath("src/inner"));
    inner.writeFile("inner.txt", "inner\n");
    inner.commit("inner");
    lvxtest::GitRepoBuilder middle(home.filePath("src/middle"));
    middle.writeFile("middle.txt", "middle\n");
    middle.addSubmodule(inner.path(), "deps/inner");
    middle.commit("middle");
    lvxtest::GitRepoBuilder top(home.filePath("src/top"));
    top.writeFile("top.txt", "top\n");
    top.addSubmodule(middle.path(), "deps/middle");
    top.commit("top");

    tools = lvxtest::makeToolsFolder(home.path(), "tools-with-script-tools",
                                     lvxtest::ShellBash | lvxtest::ShellGit | lvxtest::ShellGitScriptTools);
    makeManager(1);
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        const QString work = home.filePath(allowed ? "app/allowed" : "app/refused");
        ASSERT_EQ(lvxtest::runGit(home.path(), {"clone", "-q", "--", top.path(), work}).exitCode, 0);
        auto update = [&](const QString &dir) -> JobRecord & {
            auto *job = new GitCmdSubmoduleUpdateJob(QDir(dir), GitQuietPolicy(1), nullptr, settings());
            if (allowed)
                job->setAllowFileProtocol();
            JobRecord &record = add(job);
            EXPECT_TRUE(waitUntil([&] { return record.completions == 1; }));
            return record;
        };
        JobRecord &first = update(work);
        EXPECT_EQ(first.success, allowed) << first.output.toStdString();
        EXPECT_EQ(QFileInfo::exists(work + "/deps/middle/middle.txt"), allowed);
        EXPECT_FALSE(QFileInfo::exists(work + "/deps/middle/deps/inner/inner.txt"));
        if (allowed) {
            JobRecord &second = update(work + "/deps/middle");
            EXPECT_TRUE(second.success) << second.output.toStdString();
            EXPECT_TRUE(QFileInfo::exists(work + "/deps/middle/deps/inner/inner.txt"));
        }
    }
}
