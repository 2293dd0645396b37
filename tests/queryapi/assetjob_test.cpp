// The asset job, the asset manager and the download task against real
// repositories: file:// remotes, a loopback git daemon where a host matters, a
// local content folder laid out by hand, and the real git job manager over the
// shared tools-folder fixture.
#include "queryapi/assets/assetcontentpaths.h"
#include "queryapi/assets/assetjob.h"
#include "queryapi/assets/assetjobbudget.h"
#include "queryapi/assets/assetmgr.h"
#include "queryapi/assets/assetstaging.h"

#include "queryapi/app/globalcontentmgr.h"
#include "queryapi/manifestdb/manifestdbmaker.h"

#include "queryapi/app/assetrequest.h"
#include "queryapi/assets/gitcmdjob.h"
#include "queryapi/assets/gitjobcmdmgr.h"
#include "queryapi/assets/gitjobenvironment.h"
#include "queryapi/assets/gitlocalurl.h"
#include "queryapi/assets/gitoperations.h"
#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"
#include "queryapi/settings/settingids.h"

#include "support/queryapi/errorlines.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/git/gitrepobuilder.h"
#include "support/queryapi/git/loopbackgitdaemon.h"
#include "support/queryapi/loopbackhttpserver.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/manifestdbbuilders.h"
#include "support/queryapi/mapsettings.h"
#include "support/queryapi/qtprinters.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <limits>
#include <memory>

#include <unistd.h>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::GitRepoBuilder;
using lvxtest::waitUntil;

namespace {

QString sha1Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// The command lines of this machine's processes that hold `text`, ours left
// out; a process that has ended (a zombie among them) has none.
QStringList commandLinesHolding(const QString &text)
{
    QStringList found;
    const QString own = QString::number(QCoreApplication::applicationPid());
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid == own || !pid.front().isDigit())
            continue;
        QFile file("/proc/" + pid + "/cmdline");
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromUtf8(file.readAll().replace('\0', ' '));
        if (line.contains(text))
            found.append(line);
    }
    return found;
}

TEST(AssetContentPaths, UrlToLocalPath)
{
    struct Case
    {
        const char *url;
        QString expected;
    };
    const QString groupHash = sha1Hex("https://example.com/group");
    const Case cases[] = {
        {"https://Example.COM/Group/Repo", groupHash + "/repo.git"},
        {"https://example.com/group/repo.git", groupHash + "/repo.git"},
        {"https://example.com/group/repo.git/", groupHash + "/repo.git"},
        {"https://example.com/group/repo.git?x=1#frag", groupHash + "/repo.git"},
        {"https://example.com/group/Repo.GIT", groupHash + "/repo.git.git"},
        {"https://user:secret@example.com/group/repo", sha1Hex("https://user@example.com/group") + "/repo.git"},
        {"git://127.0.0.1:9418/lib.git", sha1Hex("git://127.0.0.1:9418") + "/lib.git"},
        {"ssh://git@host/a/b/c", sha1Hex("ssh://git@host/a/b") + "/c.git"},
        {"https://example.com", ""},
        {"https://example.com/", ""},
        {"file:///srv/group/repo.git", ""},
        {"ftp://example.com/group/repo.git", ""},
        {"https://example.com/group/%2F..%2F", ""},
        {"https://example.com/group/a%5Cb", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(urlToLocalPath(QUrl(QString::fromUtf8(c.url))), c.expected);
    }
    // Whatever the encoding, a result is one hash folder and one name.
    const QRegularExpression inside("^[0-9a-f]{40}/[^/\\\\]+$");
    for (const char *url : {"https://example.com/group/..%2F..%2Fescape", "https://example.com/group/%2E%2E",
                             "https://example.com/group/..", "https://example.com/%2e%2e%2f%2e%2e%2f",
                             "git://h/a/%00", "https://example.com/group/.%2E/"}) {
        SCOPED_TRACE(url);
        const QString path = urlToLocalPath(QUrl(QString::fromUtf8(url)));
        const QString name = path.section('/', 1);
        EXPECT_TRUE(path.isEmpty() || (inside.match(path).hasMatch() && name != "." && name != "..")) << path.toStdString();
    }
}

TEST(AssetContentPaths, UrlToOfflineFolderName)
{
    struct Case
    {
        const char *url;
        const char *expected;
    };
    const Case cases[] = {
        {"https://example.com/group/repo.git", "https___example.com_group_repo.git"},
        {"git://127.0.0.1:9418/lib.git", "git___127.0.0.1_9418_lib.git"},
        {"https://example.com/a?b=*", "https___example.com_a_b=_"},
        {"https://user:secret@example.com/group/repo.git", "https___example.com_group_repo.git"},
        {"ssh://user@example.com:22/repo.git", "ssh___example.com_22_repo.git"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(urlToOfflineFolderName(QUrl(QString::fromUtf8(c.url))), QString::fromUtf8(c.expected));
    }
}

// As git reads a repository URL: which ones its file transport would take.
TEST(GitLocalUrl, WhatGitTakesFromThisComputer)
{
    struct Case
    {
        const char *url;
        bool local;
    };
    const Case cases[] = {
        {"/home/user/private", true},
        {"../../private", true},
        {"./sibling.git", true},
        {"private", true},
        {"file:///home/user/private", true},
        {"FILE:///home/user/private", true},
        {"dir/with:colon", true},
        {"C:/Users/private", true},
        {"https://host/group/lib.git", false},
        {"ssh://git@host/group/lib.git", false},
        {"git@host:group/lib.git", false},
        {"host:group/lib.git", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(isLocalGitUrl(QString::fromUtf8(c.url)), c.local);
    }
}

// The hidden folders beside a target: what ended runs left goes before a
// fresh fetch, also one whose pid this process now has (pids are reused, and
// a container's runs often get the same one), even under this folder's very
// name; what a live run fills stays.
TEST(AssetStagingFolder, TakesAwayWhatEndedRunsLeftOnly)
{
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 endedPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    const QString ownPid = QString::number(QCoreApplication::applicationPid());
    const AssetStagingFolder staging(parent.path(), QStringLiteral("lib"));
    const AssetStagingFolder livingSibling(parent.path(), QStringLiteral("lib"));
    struct Case
    {
        const char *name;
        QString folder;
        bool removed;
    };
    const Case cases[] = {
        {"an ended run's", QStringLiteral(".lib.fetching-%1-1").arg(endedPid), true},
        {"a live run's", QStringLiteral(".lib.fetching-%1-1").arg(::getppid()), false},
        {"an earlier run's with this pid", ".lib.fetching-" + ownPid + "-999999", true},
        {"an earlier run's under this folder's name", staging.name(), true},
        {"this process's other fetch", livingSibling.name(), false},
        {"another target's", QStringLiteral(".other.fetching-%1-1").arg(endedPid), false},
    };
    for (const Case &c : cases)
        ASSERT_TRUE(QDir().mkpath(parent.filePath(c.folder + "/.git")));
    staging.removeLeftovers();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QFileInfo::exists(parent.filePath(c.folder)), !c.removed);
    }
}

TEST(AssetJobForceUpdate, OnlyOneOrTrueInAnyCase)
{
    struct Case
    {
        const char *value;
        bool expected;
    };
    const Case cases[] = {{"1", true}, {"true", true}, {"TRUE", true}, {"tRuE", true}, {"yes", false},
                          {"2", false}, {" 1", false}, {"", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(AssetJob::isForceUpdateValue(QString::fromUtf8(c.value)), c.expected);
    }
}

// The deadline handed to an asset's git jobs: none before the job starts,
// the limit's time left once it has, none for a limit of centuries (the
// timer counts in nanoseconds).
TEST(AssetJobBudgetDeadline, FollowsTheTimeLimitWhateverItsSize)
{
    struct Case
    {
        const char *name;
        qint64 limitMs;
        bool unbounded; // no deadline at all
    };
    const Case cases[] = {
        {"a minute", 60 * 1000, false},
        {"a day", qint64(24) * 60 * 60 * 1000, false},
        {"the largest number", std::numeric_limits<qint64>::max(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AssetJobLimits limits;
        limits.milliseconds = c.limitMs;
        AssetJobBudget budget(QStringLiteral("lib"), limits);
        EXPECT_TRUE(budget.deadline().isForever());
        budget.start();
        const QDeadlineTimer deadline = budget.deadline();
        EXPECT_EQ(deadline.isForever(), c.unbounded);
        if (!c.unbounded) {
            EXPECT_GT(deadline.remainingTime(), 0);
            EXPECT_LE(deadline.remainingTime(), c.limitMs);
        }
    }
    AssetJobLimits brief;
    brief.milliseconds = 1;
    AssetJobBudget budget(QStringLiteral("lib"), brief);
    budget.start();
    EXPECT_TRUE(waitUntil([&] { return !budget.chargeTime(); }));
    EXPECT_EQ(budget.deadline().remainingTime(), 0);
}

// What one asset job told its owner.
struct AssetJobRecord
{
    QStringList steps;
    QStringList commands;
    int completions = 0;
    bool success = false;
};

class AssetJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        for (const char *name : {"LVX_GETLIBS_FORCE_UPDATE", "GIT_CONFIG_GLOBAL", "http_proxy", "https_proxy"})
            home.environment().unset(name);
        tools = lvxtest::makeToolsFolder(home.path(), "tools",
                                         lvxtest::ShellBash | lvxtest::ShellGit | lvxtest::ShellGitScriptTools);
        gitJobs = std::make_shared<GitJobCmdMgr>(&logger, nullptr, 2);
        gitJobs->setToolsDir(tools);
        // After the manager: its git operations start the library.
        lvxtest::pointLibgit2At(home.path());
        settings = std::make_shared<lvxtest::MapSettings>(
            QMap<int, QVariant>{{settingid::LocalContentPath, home.filePath("lcs")},
                                {settingid::GlobalContentPath, home.filePath("global")}});
    }

    void TearDown() override
    {
        gitJobs.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A library with two releases and a moving latest tag.
    GitRepoBuilder &makeLibrary()
    {
        library = std::make_unique<GitRepoBuilder>(home.filePath("src/lib"));
        library->writeFile("lib.c", "int v1;\n");
        firstCommit = library->commit("first");
        library->tag("release-v1.0.0");
        library->tag("latest-v1.X");
        return *library;
    }

    std::unique_ptr<AssetJob> makeJob(const QString &url, const QString &commit, OperatingMode mode,
                                      const QString &path = QString(), LvxCancelToken::ptr_t token = nullptr,
                                      int locationKind = AbsoluteLocation)
    {
        auto request = std::make_shared<AssetRequest>(QUrl(url), commit, "lib", locationKind,
                                                      path.isEmpty() ? home.filePath("app/libs/lib") : path, true);
        auto job = std::make_unique<AssetJob>(home.filePath("app"), home.filePath("app/libs"), home.filePath("shared"),
                                              home.filePath("offline"), home.filePath("global"), request, mode,
                                              GitQuietPolicy(1), std::move(token), &logger, settings);
        job->setLevel(2);
        return job;
    }

    AssetJobRecord &watch(AssetJob &job)
    {
        records.push_back(std::make_unique<AssetJobRecord>());
        AssetJobRecord *r = records.back().get();
        QObject::connect(&job, &AssetJob::startStep,
                         [r](int level, const QString &s) { r->steps << QString("start%1:%2").arg(level).arg(s); });
        QObject::connect(&job, &AssetJob::finishStep, [r](int level, const QString &s, bool ok) {
            r->steps << QString("%1%2:%3").arg(ok ? "ok" : "failed").arg(level).arg(s);
        });
        QObject::connect(&job, &AssetJob::verboseOutput,
                         [r](int level, const QString &s) { r->steps << QString("verbose%1:%2").arg(level).arg(s); });
        QObject::connect(&job, &AssetJob::startingGitCommand, [r](const QString &text) { r->commands << text; });
        QObject::connect(&job, &AssetJob::complete, [r](bool success) {
            ++r->completions;
            r->success = success;
        });
        return *r;
    }

    AssetJobRecord &run(AssetJob &job)
    {
        AssetJobRecord &record = watch(job);
        job.start(gitJobs);
        EXPECT_TRUE(waitUntil([&] { return record.completions > 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(record.completions, 1);
        return record;
    }

    QString headOf(const QString &dir)
    {
        QueryAPIErrorList errors;
        auto repository = gitJobs->gitOperations().openRepository(QDir(dir), errors);
        return repository ? repository->head().commit : QString();
    }

    QString remoteUrl(const QString &dir, const QString &remote)
    {
        return QString::fromUtf8(lvxtest::runGit(dir, {"remote", "get-url", remote}).standardOutput).trimmed();
    }

    static int countContaining(const QStringList &texts, const QString &part)
    {
        return int(std::count_if(texts.cbegin(), texts.cend(), [&](const QString &t) { return t.contains(part); }));
    }

    lvxtest::TemporaryHome home;
    Logger logger;
    QString tools;
    std::shared_ptr<GitJobCmdMgr> gitJobs;
    std::shared_ptr<ISettings> settings;
    std::unique_ptr<GitRepoBuilder> library;
    QString firstCommit;
    std::vector<std::unique_ptr<AssetJobRecord>> records;
};

TEST_F(AssetJobTest, FreshCloneFromAFileUrlChecksOutTheTagAndPointsTheRemoteAtThePath)
{
    makeLibrary();
    library->writeFile("lib.c", "int v2;\n");
    library->commit("second");
    const QString url = QUrl::fromLocalFile(library->path()).toString();
    auto job = makeJob(url, "release-v1.0.0", onlineMode);
    AssetJobRecord &record = run(*job);
    ASSERT_TRUE(record.success) << job->errorMessage().toStdString();
    EXPECT_EQ(job->state(), AssetJob::Succeeded);
    EXPECT_EQ(record.steps, (QStringList{"start2:Direct Git Job started for asset 'lib'.", "start3:Checkout asset 'lib'",
                                         "ok2:Direct Git job successfully fetched the asset 'lib'"}));
    const QString target = home.filePath("app/libs/lib");
    EXPECT_EQ(headOf(target), firstCommit);
    EXPECT_EQ(remoteUrl(target, "zorvik"), library->path());
    EXPECT_EQ(countContaining(record.commands, " clone "), 1);
    EXPECT_EQ(countContaining(record.commands, "--no-checkout"), 1);
    EXPECT_EQ(countContaining(record.commands, "--filter"), 0) << "no blob filter for a path";
    EXPECT_EQ(countContaining(record.commands, " checkout "), 1);
}

// An existing tree: a known release is checked out without a fetch; a latest
// tag is fetched every time and follows the moved tag; a forced update
// fetches whatever is asked.
TEST_F(AssetJobTest, ExistingTreeFetchesOnlyForLatestTagsUnknownRevisionsOrForcedUpdates)
{
    makeLibrary();
    const QString url = QUrl::fromLocalFile(library->path()).toString();
    {
        auto job = makeJob(url, "release-v1.0.0", onlineMode);
        ASSERT_TRUE(run(*job).success) << job->errorMessage().toStdString();
    }
    library->writeFile("lib.c", "int v2;\n");
    const QString second = library->commit("second");
    library->tag("release-v1.1.0");
    library->moveTag("latest-v1.X");

    struct Case
    {
        const char *name;
        const char *commit;
        const char *force;
        bool fetches;
        QString head;
    };
    const Case cases[] = {
        {"known release", "release-v1.0.0", nullptr, false, firstCommit},
        {"unknown release", "release-v1.1.0", nullptr, true, second},
        {"latest tag", "latest-v1.X", nullptr, true, second},
        {"forced known release", "release-v1.0.0", "TRUE", true, firstCommit},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.force)
            home.environment().set("LVX_GETLIBS_FORCE_UPDATE", c.force);
        else
            home.environment().unset("LVX_GETLIBS_FORCE_UPDATE");
        auto job = makeJob(url, c.commit, onlineMode);
        AssetJobRecord &record = run(*job);
        ASSERT_TRUE(record.success) << job->errorMessage().toStdString();
        EXPECT_EQ(countContaining(record.commands, " fetch "), c.fetches ? 1 : 0);
        EXPECT_EQ(countContaining(record.commands, " clone "), 0);
        EXPECT_EQ(record.steps.value(1), c.fetches ? "start3:Fetching asset 'lib'" : "start3:Checkout asset 'lib'");
        EXPECT_EQ(headOf(home.filePath("app/libs/lib")), c.head);
    }
}

TEST_F(AssetJobTest, NestedSubmodulesAreUpdatedOneLevelAtATime)
{
    GitRepoBuilder inner(home.filePath("src/inner"));
    inner.writeFile("inner.txt", "inner\n");
    inner.commit("inner");
    GitRepoBuilder middle(home.filePath("src/middle"));
    middle.writeFile("middle.txt", "middle\n");
    middle.addSubmodule(inner.path(), "deps/inner");
    middle.commit("middle");
    GitRepoBuilder top(home.filePath("src/lib"));
    top.writeFile("top.txt", "top\n");
    top.addSubmodule(middle.path(), "deps/middle");
    top.commit("top");
    top.tag("release-v1.0.0");

    auto job = makeJob(QUrl::fromLocalFile(top.path()).toString(), "release-v1.0.0", onlineMode);
    AssetJobRecord &record = run(*job);
    ASSERT_TRUE(record.success) << job->errorMessage().toStdString();
    const QString target = home.filePath("app/libs/lib");
    EXPECT_TRUE(QFileInfo::exists(target + "/deps/middle/deps/inner/inner.txt"));
    QStringList updates;
    for (const QString &command : record.commands) {
        if (command.contains("submodule"))
            updates << command;
    }
    ASSERT_EQ(updates.size(), 2);
    // They ran in the folder filled beside the target, moved there once whole.
    const QRegularExpression staged(QRegularExpression::escape(home.filePath("app/libs/.lib.fetching-")) + "[0-9]+-[0-9]+ ");
    const QRegularExpressionMatch topMatch = staged.match(updates[0]);
    ASSERT_TRUE(topMatch.hasMatch()) << updates[0].toStdString();
    EXPECT_TRUE(updates[1].contains(topMatch.captured().trimmed() + "/deps/middle")) << updates[1].toStdString();
    for (const QString &update : updates) {
        EXPECT_TRUE(update.contains("protocol.file.allow=always")) << "a file URL is a local source";
    }
}

// A downloaded .gitmodules that names folders outside the asset: the
// application's own repository next to it keeps its uncommitted edit, each
// such folder gets a WARNING, and the proper submodule still updates.
TEST_F(AssetJobTest, SubmoduleFoldersOutsideTheAssetAreLeftAlone)
{
    GitRepoBuilder inner(home.filePath("src/inner"));
    inner.writeFile("inner.txt", "inner\n");
    inner.commit("inner");
    // Next to the asset's target, a repository with an edited submodule.
    GitRepoBuilder outside(home.filePath("app/libs/outside"));
    outside.writeFile("own.txt", "own\n");
    outside.addSubmodule(inner.path(), "deps/own");
    outside.commit("own");
    const QString editedFile = outside.path() + "/deps/own/inner.txt";
    {
        QFile file(editedFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("uncommitted edit\n");
    }

    GitRepoBuilder top(home.filePath("src/lib"));
    top.writeFile("top.txt", "top\n");
    top.addSubmodule(inner.path(), "deps/inner");
    ASSERT_TRUE(QFile::link("..", top.path() + "/up"));
    struct Case
    {
        const char *name;
        QString path;
        bool warned;
    };
    // libgit2 itself drops a submodule path with "..", so that one never
    // reaches the job.
    const Case cases[] = {
        {"parent", "../outside", false},
        {"absolute", outside.path(), true},
        {"link", "up/outside", true},
    };
    for (const Case &c : cases) {
        top.git({"config", "-f", ".gitmodules", QString("submodule.%1.path").arg(c.name), c.path});
        top.git({"config", "-f", ".gitmodules", QString("submodule.%1.url").arg(c.name), inner.path()});
    }
    top.commit("top");
    top.tag("release-v1.0.0");

    const QString logPath = home.filePath("query.log");
    home.environment().set("LVX_QUERY_API_LOG_FILE", logPath);
    Logger jobLogger;
    auto request = std::make_shared<AssetRequest>(QUrl::fromLocalFile(top.path()), "release-v1.0.0", "lib",
                                                  AbsoluteLocation, home.filePath("app/libs/lib"), true);
    AssetJob job(home.filePath("app"), home.filePath("app/libs"), home.filePath("shared"), home.filePath("offline"),
                 home.filePath("global"), request, onlineMode, GitQuietPolicy(1), nullptr, &jobLogger, settings);
    AssetJobRecord &record = run(job);
    ASSERT_TRUE(record.success) << job.errorMessage().toStdString();

    const QString target = home.filePath("app/libs/lib");
    EXPECT_TRUE(QFileInfo::exists(target + "/deps/inner/inner.txt"));
    QFile edited(editedFile);
    ASSERT_TRUE(edited.open(QIODevice::ReadOnly));
    EXPECT_EQ(edited.readAll(), "uncommitted edit\n");
    EXPECT_EQ(countContaining(record.commands, "submodule"), 1);
    for (const QString &command : record.commands) {
        EXPECT_FALSE(command.contains(outside.path())) << command.toStdString();
    }

    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QStringList warnings;
    for (const QString &line : QString::fromUtf8(log.readAll()).split('\n')) {
        if (line.contains("WARNING"))
            warnings << line;
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(countContaining(warnings, "'" + c.path + "'"), c.warned ? 1 : 0) << warnings.join('\n').toStdString();
    }
    EXPECT_EQ(countContaining(warnings, "deps/inner"), 0);
}

// The target folder before anything runs.
// A manifest fetched from a server names assets on servers: a path or a
// file URL of this computer is refused before anything is fetched, naming
// the asset and what it named. A manifest of this computer may, and local
// content mode takes its sources from this computer by design.
TEST_F(AssetJobTest, ARemoteManifestsAssetOnThisComputerIsRefusedUnfetched)
{
    makeLibrary();
    struct Case
    {
        const char *name;
        bool fileUrl;
        const char *manifestUrl;
        OperatingMode mode;
        bool refused;
    };
    const Case cases[] = {
        {"path from a remote manifest", false, "https://u:pw@example.com/manifest.xml", onlineMode, true},
        {"file URL from a remote manifest", true, "HTTP://example.com/manifest.xml", onlineMode, true},
        {"file URL from a manifest of this computer", true, "file:///srv/manifest.xml", onlineMode, false},
        {"file URL in local content mode", true, "https://example.com/manifest.xml", localContentMode, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString uri = c.fileUrl ? QUrl::fromLocalFile(library->path()).toString() : library->path();
        lvxtest::ItemSpec spec;
        spec.manifestUrl = QString::fromUtf8(c.manifestUrl);
        const auto group = lvxtest::makeLibGroup(lvxtest::GroupSpec().withId("lib").withName("lib").withUri(uri));
        const auto item = lvxtest::addLibItem(group, spec);
        const QString target = home.filePath(QStringLiteral("app/libs/lib-%1").arg(records.size()));
        auto job = std::make_unique<AssetJob>(home.filePath("app"), home.filePath("app/libs"), home.filePath("shared"),
                                              home.filePath("offline"), home.filePath("global"),
                                              AssetRequest::fromItemAt(*item, target), c.mode, GitQuietPolicy(1),
                                              nullptr, &logger, settings);
        const AssetJobRecord &record = run(*job);
        EXPECT_EQ(record.success, !c.refused) << job->errorMessage().toStdString();
        if (c.refused) {
            EXPECT_EQ(job->errorMessage().toStdString(),
                      QStringLiteral("Asset 'lib' of the remote manifest %1 names '%2' on this computer; an asset "
                                     "of a remote manifest is fetched only over the network")
                          .arg(QUrl(c.manifestUrl).toString(QUrl::RemoveUserInfo), uri)
                          .toStdString());
            EXPECT_TRUE(record.commands.isEmpty()) << record.commands.join('\n').toStdString();
            EXPECT_FALSE(QFileInfo::exists(target));
        } else {
            EXPECT_EQ(headOf(target), firstCommit);
        }
    }
}

TEST_F(AssetJobTest, TargetChecks)
{
    makeLibrary();
    const QString url = QUrl::fromLocalFile(library->path()).toString();
    const QString base = home.filePath("targets");
    ASSERT_TRUE(QDir().mkpath(base + "/empty"));
    ASSERT_TRUE(QDir().mkpath(base + "/plain/sub"));
    ASSERT_TRUE(QDir().mkpath(base + "/lone-git/.git"));
    QFile file(base + "/file");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct Case
    {
        const char *name;
        QString path;
        bool success;
        QString error;
        int locationKind = AbsoluteLocation;
    };
    const Case cases[] = {
        {"file", base + "/file", false, "the asset target path '" + base + "/file' exists and is not a directory"},
        {"non-repository", base + "/plain", false,
         "the asset target path '" + base + "/plain' exists, is a directory, but is not a git repo"},
        {"empty folder", base + "/empty", true, ""},
        // Perhaps unpushed work: fetched into, never removed; this one is
        // no usable repository, so the fetch fails.
        {"lone .git", base + "/lone-git", false, ""},
        {"escaping path", "../outside", false, "the asset target path for 'lib' is not valid", LocalLocation},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto job = makeJob(url, "release-v1.0.0", onlineMode, c.path, nullptr, c.locationKind);
        AssetJobRecord &record = run(*job);
        EXPECT_EQ(record.success, c.success) << job->errorMessage().toStdString();
        if (!c.error.isEmpty()) {
            EXPECT_EQ(job->errorMessage(), c.error);
            EXPECT_EQ(record.steps, QStringList()) << "fails before any step";
        }
    }
    EXPECT_TRUE(QFileInfo::exists(base + "/lone-git/.git"));
    EXPECT_EQ(headOf(base + "/empty"), firstCommit);
}

TEST_F(AssetJobTest, CancelBeforeStartAndAfterASucceededCommand)
{
    makeLibrary();
    const QString url = QUrl::fromLocalFile(library->path()).toString();
    {
        auto token = LvxCancelToken::create();
        token->cancel();
        auto job = makeJob(url, "release-v1.0.0", onlineMode, QString(), token);
        AssetJobRecord &record = run(*job);
        EXPECT_FALSE(record.success);
        EXPECT_EQ(job->errorMessage(), "Failed to load '" + url + "': Operation canceled");
        EXPECT_EQ(record.steps, QStringList());
    }
    {
        auto token = LvxCancelToken::create();
        auto job = makeJob(url, "release-v1.0.0", onlineMode, QString(), token);
        // Cancelled while the clone runs; the clone itself still succeeds.
        QObject::connect(job.get(), &AssetJob::startingGitCommand, [token] { token->cancel(); });
        AssetJobRecord &record = run(*job);
        EXPECT_FALSE(record.success);
        EXPECT_EQ(job->errorMessage(), "Failed to load '" + url + "': Operation canceled");
        EXPECT_EQ(record.steps.value(record.steps.size() - 1), "failed2:Direct Git job was canceled for asset 'lib'");
    }
}

// Local and offline content: the clone source and the remotes, over a
// daemon URL so that the mapping has a host.
TEST_F(AssetJobTest, LocalAndOfflineContentSources)
{
    makeLibrary();
    GitRepoBuilder::bareCloneOf(library->path(), home.filePath("served/lib.git"));
    lvxtest::LoopbackGitDaemon daemon(home.filePath("served"));
    ASSERT_TRUE(daemon.start());
    const QString url = daemon.url("lib.git");
    const QString localCopy = home.filePath("lcs/git/") + urlToLocalPath(QUrl(url));
    const QString target = home.filePath("app/libs/lib");

    // No local copy: online, with the blob filter for a host.
    {
        auto job = makeJob(url, "release-v1.0.0", localContentMode);
        AssetJobRecord &record = run(*job);
        ASSERT_TRUE(record.success) << job->errorMessage().toStdString();
        EXPECT_EQ(record.steps.value(1), "verbose2:Local content directory not found for 'lib' (" + url
                                             + "), using original URI");
        EXPECT_EQ(countContaining(record.commands, "--filter=blob:none"), 1);
        EXPECT_EQ(remoteUrl(target, "zorvik"), url);
        ASSERT_TRUE(QDir(target).removeRecursively());
    }
    // A local copy: cloned from it, remotes to the URL and to the copy.
    GitRepoBuilder::bareCloneOf(library->path(), localCopy);
    {
        auto job = makeJob(url, "release-v1.0.0", localContentMode);
        AssetJobRecord &record = run(*job);
        ASSERT_TRUE(record.success) << job->errorMessage().toStdString();
        EXPECT_EQ(countContaining(record.commands, localCopy), 1);
        EXPECT_EQ(countContaining(record.commands, "--filter"), 0);
        EXPECT_EQ(remoteUrl(target, "zorvik"), url);
        EXPECT_EQ(remoteUrl(target, "zorvik-offline"), localCopy);
        EXPECT_EQ(headOf(target), firstCommit);
    }
    // Again over the existing tree: the local copy is the fetch remote.
    {
        home.environment().set("LVX_GETLIBS_FORCE_UPDATE", "1");
        auto job = makeJob(url, "release-v1.0.0", localContentMode);
        AssetJobRecord &record = run(*job);
        ASSERT_TRUE(record.success) << job->errorMessage().toStdString();
        EXPECT_EQ(countContaining(record.commands, " --tags --force zorvik-offline "), 1)
            << record.commands.join('\n').toStdString();
        home.environment().unset("LVX_GETLIBS_FORCE_UPDATE");
    }
    // A local copy without the revision, and an offline folder missing.
    struct Case
    {
        const char *name;
        OperatingMode mode;
        QString error;
    };
    const Case cases[] = {
        {"revision missing", localContentMode, "Revision 'release-v9.0.0' of 'lib' not found in local content directory."},
        {"offline folder missing", offlineMode, "Offline content directory not found for 'lib' (" + url + ")"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto job = makeJob(url, "release-v9.0.0", c.mode);
        AssetJobRecord &record = run(*job);
        EXPECT_FALSE(record.success);
        EXPECT_EQ(job->errorMessage(), c.error);
        EXPECT_EQ(record.commands, QStringList());
    }
}

// Local content mode with every repository in the local content storage and
// the server gone: the asset and its submodule come from the local copies.
TEST_F(AssetJobTest, LocalContentServesTheAssetAndItsSubmodulesWithoutTheServer)
{
    GitRepoBuilder inner(home.filePath("src/inner"));
    inner.writeFile("inner.txt", "inner\n");
    inner.commit("inner");
    GitRepoBuilder::bareCloneOf(inner.path(), home.filePath("served/inner.git"));
    auto daemon = std::make_unique<lvxtest::LoopbackGitDaemon>(home.filePath("served"));
    ASSERT_TRUE(daemon->start());
    const QString innerUrl = daemon->url("inner.git");
    const QString url = daemon->url("lib.git");
    GitRepoBuilder top(home.filePath("src/lib"));
    top.writeFile("top.txt", "top\n");
    top.addSubmodule(innerUrl, "deps/inner");
    const QString topCommit = top.commit("top");
    top.tag("release-v1.0.0");
    const QString lcs = home.filePath("lcs/git/");
    GitRepoBuilder::bareCloneOf(top.path(), lcs + urlToLocalPath(QUrl(url)));
    GitRepoBuilder::bareCloneOf(inner.path(), lcs + urlToLocalPath(QUrl(innerUrl)));
    daemon.reset();

    auto job = makeJob(url, "release-v1.0.0", localContentMode);
    AssetJobRecord &record = run(*job);
    ASSERT_TRUE(record.success) << job->errorMessage().toStdString();
    const QString target = home.filePath("app/libs/lib");
    EXPECT_EQ(headOf(target), topCommit);
    EXPECT_TRUE(QFileInfo::exists(target + "/deps/inner/inner.txt"));
    EXPECT_EQ(remoteUrl(target, "zorvik"), url);
    EXPECT_EQ(remoteUrl(target, "zorvik-offline"), lcs + urlToLocalPath(QUrl(url)));

    // Again over the tree it left, whose .gitmodules now names the local copies.
    auto again = makeJob(url, "release-v1.0.0", localContentMode);
    AssetJobRecord &rerun = run(*again);
    ASSERT_TRUE(rerun.success) << again->errorMessage().toStdString();
    EXPECT_EQ(countContaining(rerun.commands, "protocol.file.allow=always"), 1);
}

// A job whose manager is gone still ends once.
TEST_F(AssetJobTest, ManagerGoneWhileACommandWaitsFailsTheJobOnce)
{
    makeLibrary();
    const QString url = QUrl::fromLocalFile(library->path()).toString();
    auto job = makeJob(url, "release-v1.0.0", onlineMode);
    AssetJobRecord &record = watch(*job);
    job->start(gitJobs);
    gitJobs.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(record.completions, 1);
    EXPECT_FALSE(record.success);
    EXPECT_EQ(job->errorMessage(), "Failed to load '" + url + "': Operation canceled");
}

// A job deleted while its command runs is never called back.
TEST_F(AssetJobTest, DeletedJobIsNotCalledWhenItsCommandEnds)
{
    makeLibrary();
    auto job = makeJob(QUrl::fromLocalFile(library->path()).toString(), "release-v1.0.0", onlineMode);
    int processed = 0;
    QObject::connect(gitJobs.get(), &GitJobCmdMgr::finishStep, [&](int, const QString &, bool) { ++processed; });
    job->start(gitJobs);
    job.reset();
    ASSERT_TRUE(waitUntil([&] { return processed == 1; }));
    QCoreApplication::processEvents();
    // The clone ran to its end, and what it filled went with it.
    EXPECT_EQ(QDir(home.filePath("app/libs")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

// Submodules of an online asset cannot reach local repositories: git's
// default refusal stays.
TEST_F(AssetJobTest, OnlineAssetsKeepGitsFileProtocolRefusal)
{
    GitRepoBuilder inner(home.filePath("src/inner"));
    inner.writeFile("inner.txt", "inner\n");
    inner.commit("inner");
    GitRepoBuilder top(home.filePath("src/top"));
    top.writeFile("top.txt", "top\n");
    top.addSubmodule(inner.path(), "deps/inner");
    top.commit("top");
    top.tag("release-v1.0.0");
    GitRepoBuilder::bareCloneOf(top.path(), home.filePath("served/lib.git"));
    lvxtest::LoopbackGitDaemon daemon(home.filePath("served"));
    ASSERT_TRUE(daemon.start());

    auto job = makeJob(daemon.url("lib.git"), "release-v1.0.0", onlineMode);
    AssetJobRecord &record = run(*job);
    EXPECT_FALSE(record.success);
    EXPECT_EQ(countContaining(record.commands, "protocol.file.allow"), 0);
    EXPECT_FALSE(QFileInfo::exists(home.filePath("app/libs/lib/deps/inner/inner.txt")));
}

// Refusals of the submodule walk: a submodule URL that would reach a
// repository of this computer in local content mode (where git's file
// transport is on for the job's own rewrites), and each limit of the job's one
// budget, made small through the environment. Each ends the job with its
// reason, before what it guards lands in the application. One row per test,
// as each builds its repositories with git.
struct SubmoduleRefusal
{
    const char *name;
    enum Asset { LocalContentWithSecret, SelfNestingChain, WideGitmodules, HeavySubmodule } asset;
    // For LocalContentWithSecret: the submodule's URL, "@" standing for the
    // private repository's path.
    const char *submoduleUrl;
    const char *variable;
    const char *limit;
    // "@" stands for the URL the refusal shows.
    const char *error;
    // What the refusal keeps out of the application.
    const char *absent;
};

const SubmoduleRefusal submoduleRefusals[] = {
    {"AbsolutePathInLocalContent", SubmoduleRefusal::LocalContentWithSecret, "@", nullptr, nullptr,
     "Submodule 'deps/secret' of asset 'lib' names '@' on this computer; in local content mode a submodule is "
     "taken from this computer only out of the local content storage",
     "deps/secret/secret.txt"},
    {"FileUrlInLocalContent", SubmoduleRefusal::LocalContentWithSecret, "file://@", nullptr, nullptr,
     "Submodule 'deps/secret' of asset 'lib' names '@' on this computer; in local content mode a submodule is "
     "taken from this computer only out of the local content storage",
     "deps/secret/secret.txt"},
    // git resolves it against the working tree, app/libs/lib: src/private.
    {"RelativePathInLocalContent", SubmoduleRefusal::LocalContentWithSecret, "../../../src/private", nullptr,
     nullptr,
     "Submodule 'deps/secret' of asset 'lib' names '@' on this computer; in local content mode a submodule is "
     "taken from this computer only out of the local content storage",
     "deps/secret/secret.txt"},
    {"SelfNestingChainPastTheLevels", SubmoduleRefusal::SelfNestingChain, nullptr, "LVX_ASSET_SUBMODULE_LEVELS", "1",
     "Asset 'lib': submodule 's/s' lies 2 levels deep, past the most one asset may nest (1, set by "
     "LVX_ASSET_SUBMODULE_LEVELS)",
     "s/s/level.txt"},
    {"WideGitmodulesPastTheCount", SubmoduleRefusal::WideGitmodules, nullptr, "LVX_ASSET_SUBMODULE_COUNT", "3",
     "Asset 'lib': submodule 'deps/d' passes the most submodules one asset may have (3, set by "
     "LVX_ASSET_SUBMODULE_COUNT)",
     "deps/a/top.txt"},
    {"WorkingTreePastTheBytes", SubmoduleRefusal::HeavySubmodule, nullptr, "LVX_ASSET_TREE_BYTES", "2048",
     "Asset 'lib': the working tree at 'deps/inner' passes the most bytes one asset may hold (2048, set by "
     "LVX_ASSET_TREE_BYTES)",
     nullptr},
    {"PastTheTime", SubmoduleRefusal::HeavySubmodule, nullptr, "LVX_ASSET_JOB_TIMEOUT", "1",
     "Asset 'lib' was not fetched within 1 ms, the most one asset may take (set by LVX_ASSET_JOB_TIMEOUT)",
     "top.txt"},
};

void PrintTo(const SubmoduleRefusal &c, std::ostream *out)
{
    *out << c.name;
}

class AssetJobRefusalTest : public AssetJobTest, public ::testing::WithParamInterface<SubmoduleRefusal>
{
protected:
    // A commit of `repository` whose .gitmodules names `url` at each of
    // `paths`, at `commit`; nothing is cloned.
    static QString commitSubmodules(GitRepoBuilder &repository, const QStringList &paths, const QString &url,
                                    const QString &commit)
    {
        for (const QString &path : paths) {
            repository.git({"config", "-f", ".gitmodules", "submodule." + path + ".path", path});
            repository.git({"config", "-f", ".gitmodules", "submodule." + path + ".url", url});
            repository.git({"update-index", "--add", "--cacheinfo", "160000," + commit + "," + path});
        }
        repository.git({"add", ".gitmodules"});
        repository.git({"commit", "-q", "-m", paths.join(' ') + " at " + commit});
        return repository.revParse("HEAD");
    }

    static QString fileUrl(const GitRepoBuilder &repository)
    {
        return QUrl::fromLocalFile(repository.path()).toString();
    }

    // The asset's URL, its repositories made; `shownUrl` is what a refusal shows.
    QString makeAsset(const SubmoduleRefusal &c, QString &shownUrl)
    {
        GitRepoBuilder top(home.filePath("src/lib"));
        top.writeFile("top.txt", "top\n");
        switch (c.asset) {
        case SubmoduleRefusal::LocalContentWithSecret: {
            GitRepoBuilder secret(home.filePath("src/private"));
            secret.writeFile("secret.txt", "private\n");
            const QString secretCommit = secret.commit("private");
            top.commit("top");
            shownUrl = QString::fromUtf8(c.submoduleUrl).replace("@", secret.path());
            commitSubmodules(top, {"deps/secret"}, shownUrl, secretCommit);
            top.tag("release-v1.0.0");
            const QString url = "git://h.invalid/group/lib.git";
            GitRepoBuilder::bareCloneOf(top.path(), home.filePath("lcs/git/") + urlToLocalPath(QUrl(url)));
            return url;
        }
        case SubmoduleRefusal::SelfNestingChain: {
            // Commit k nests the repository itself at "s" as commit k-1.
            top.writeFile("level.txt", "chain\n");
            QString link = top.commit("0");
            for (int k = 1; k <= 3; ++k)
                link = commitSubmodules(top, {"s"}, top.path(), link);
            break;
        }
        case SubmoduleRefusal::WideGitmodules:
            // Refused before any of them is cloned.
            commitSubmodules(top, {"deps/a", "deps/b", "deps/c", "deps/d"}, top.path(), top.commit("top"));
            break;
        case SubmoduleRefusal::HeavySubmodule: {
            GitRepoBuilder inner(home.filePath("src/inner"));
            inner.writeFile("inner.bin", QByteArray(4096, 'i'));
            top.commit("top");
            commitSubmodules(top, {"deps/inner"}, inner.path(), inner.commit("inner"));
            break;
        }
        }
        top.tag("release-v1.0.0");
        return fileUrl(top);
    }
};

TEST_P(AssetJobRefusalTest, EndsNamingTheAssetAndTheLimit)
{
    const SubmoduleRefusal &c = GetParam();
    QString shownUrl;
    const QString url = makeAsset(c, shownUrl);
    if (c.variable)
        home.environment().set(c.variable, c.limit);
    auto job = makeJob(url, "release-v1.0.0", c.asset == SubmoduleRefusal::LocalContentWithSecret ? localContentMode
                                                                                                  : onlineMode);
    AssetJobRecord &record = run(*job);
    EXPECT_FALSE(record.success);
    EXPECT_EQ(job->errorMessage().toStdString(), QString::fromUtf8(c.error).replace("@", shownUrl).toStdString());
    EXPECT_EQ(record.steps.value(record.steps.size() - 1).toStdString(),
              "failed2:Direct Git job failed to fetch asset 'lib'");
    if (c.absent)
        EXPECT_FALSE(QFileInfo::exists(home.filePath("app/libs/lib/") + c.absent)) << c.absent;
}

INSTANTIATE_TEST_SUITE_P(SubmoduleWalks, AssetJobRefusalTest, ::testing::ValuesIn(submoduleRefusals),
                         [](const ::testing::TestParamInfo<SubmoduleRefusal> &info) { return info.param.name; });

// A working tree past the bytes limit is refused while git still writes it,
// not once it is whole: each gated file's smudge filter counts itself, and
// the `gatedAt`th holds git until the gate opens, which only the test does,
// after the job ended; by then far more than the limit is written. The checkout of the asset and the update
// of a submodule alike; nothing is left.
struct GrowingTree
{
    const char *name;
    // Where the gated files lie: "." for the asset itself, else a submodule.
    const char *folder;
};

const GrowingTree growingTrees[] = {
    {"AssetCheckout", "."},
    {"SubmoduleUpdate", "deps/inner"},
};

TEST_F(AssetJobTest, TreePastTheBytesIsRefusedWhileGitWritesIt)
{
    constexpr int files = 64;
    constexpr int gatedAt = 32;
    constexpr int fileBytes = 1024;
    const QString limit = QString::number(8 * fileBytes);
    int row = 0;
    for (const GrowingTree &c : growingTrees) {
        SCOPED_TRACE(c.name);
        const QString rowDir = home.filePath(QString("rows/%1").arg(++row));
        const QString gate = rowDir + "/gate";
        ASSERT_TRUE(QDir().mkpath(gate));
        const QString filter = rowDir + "/smudge.sh";
        QFile script(filter);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("/bin/cat\n"
                     "echo x >> '" + gate.toUtf8() + "/smudged'\n"
                     "[ \"$(/usr/bin/wc -l < '" + gate.toUtf8() + "/smudged')\" -lt " + QByteArray::number(gatedAt)
                     + " ] || while [ ! -e '" + gate.toUtf8() + "/open' ]; do /bin/sleep 0.05; done\n");
        script.close();

        GitRepoBuilder gated(rowDir + (QString(c.folder) == "." ? "/lib" : "/inner"));
        gated.writeFile(".gitattributes", "*.bin filter=gate\n");
        for (int k = 0; k < files; ++k)
            gated.writeFile(QString("f%1.bin").arg(k), QByteArray(fileBytes, 'g'));
        gated.commit("gated");
        QString url = QUrl::fromLocalFile(gated.path()).toString();
        std::unique_ptr<GitRepoBuilder> top;
        if (QString(c.folder) != ".") {
            top = std::make_unique<GitRepoBuilder>(rowDir + "/lib");
            top->writeFile("top.txt", "top\n");
            top->addSubmodule(gated.path(), c.folder);
            top->commit("top");
            url = QUrl::fromLocalFile(top->path()).toString();
        }
        (top ? *top : gated).tag("release-v1.0.0");

        home.environment().set("LVX_ASSET_TREE_BYTES", limit);
        // Read by the submodule's own git commands too.
        const QString config = rowDir + "/gitconfig";
        QFile configFile(config);
        ASSERT_TRUE(configFile.open(QIODevice::WriteOnly));
        configFile.write("[filter \"gate\"]\n\tsmudge = /bin/sh '" + filter.toUtf8() + "'\n");
        configFile.close();
        home.environment().set("GIT_CONFIG_GLOBAL", config);
        const QString target = rowDir + "/app/lib";
        auto job = makeJob(url, "release-v1.0.0", onlineMode, target);
        AssetJobRecord &record = run(*job);
        QFile(gate + "/open").open(QIODevice::WriteOnly);
        for (const char *name : {"LVX_ASSET_TREE_BYTES", "GIT_CONFIG_GLOBAL"})
            home.environment().unset(name);

        EXPECT_FALSE(record.success);
        EXPECT_EQ(job->errorMessage().toStdString(),
                  QString("Asset 'lib': the working tree at '%1' passes the most bytes one asset may hold (%2, set "
                          "by LVX_ASSET_TREE_BYTES)")
                      .arg(c.folder, limit)
                      .toStdString());
        QFile smudged(gate + "/smudged");
        ASSERT_TRUE(smudged.open(QIODevice::ReadOnly));
        // Ended while the gate was shut: before the whole tree was written.
        EXPECT_LE(smudged.readAll().count('\n'), gatedAt);
        EXPECT_EQ(QDir(rowDir + "/app").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
    }
}

// The default caps of a submodule walk, set from what a job at them costs:
// a walk past one is refused as it reaches it, whatever lies further. Its
// cost, the submodule updates run, is the same one past the cap and eight
// times past it.
class AssetJobCapTest : public AssetJobRefusalTest
{
public:
    void SetUp() override
    {
        AssetJobRefusalTest::SetUp();
        for (const char *name : {assetSubmoduleLevelsVariable, assetSubmoduleCountVariable})
            home.environment().unset(name);
    }

    // `depth` commits, each nesting the repository itself at "s" as the one before.
    QString chainOf(int depth)
    {
        GitRepoBuilder top(home.filePath("src/chain" + QString::number(depth)));
        top.writeFile("level.txt", "chain\n");
        QString link = top.commit("0");
        for (int k = 1; k <= depth; ++k)
            link = commitSubmodules(top, {"s"}, top.path(), link);
        top.tag("release-v1.0.0");
        return fileUrl(top);
    }

    // One commit naming `width` submodules, all of one small repository.
    QString wideOf(int width)
    {
        GitRepoBuilder leaf(home.filePath("src/leaf" + QString::number(width)));
        leaf.writeFile("leaf.txt", "leaf\n");
        const QString leafCommit = leaf.commit("leaf");
        GitRepoBuilder top(home.filePath("src/wide" + QString::number(width)));
        top.writeFile("top.txt", "top\n");
        top.commit("top");
        QByteArray modules;
        QStringList index{"update-index", "--add"};
        for (int i = 0; i < width; ++i) {
            const QString path = QStringLiteral("deps/d%1").arg(i, 3, 10, QLatin1Char('0'));
            modules += "[submodule \"" + path.toUtf8() + "\"]\n\tpath = " + path.toUtf8() + "\n\turl = "
                       + leaf.path().toUtf8() + "\n";
            index << "--cacheinfo" << "160000," + leafCommit + "," + path;
        }
        top.writeFile(".gitmodules", modules);
        top.git(index);
        top.git({"add", ".gitmodules"});
        top.git({"commit", "-q", "-m", "wide"});
        top.tag("release-v1.0.0");
        return fileUrl(top);
    }

    struct Walk
    {
        QString error;
        int updates = 0;
    };

    Walk walk(const QString &url, const QString &target)
    {
        auto job = makeJob(url, "release-v1.0.0", onlineMode, home.filePath(target));
        const AssetJobRecord &record = run(*job);
        EXPECT_FALSE(record.success);
        return {job->errorMessage(), countContaining(record.commands, "submodule update")};
    }
};

TEST_F(AssetJobCapTest, WalksPastTheDefaultCapsStopThereWhateverLiesFurther)
{
    struct Case
    {
        const char *name;
        std::function<QString(AssetJobCapTest &, int)> make;
        int pastCap;
        const char *error;
        int updates;
    };
    const Case cases[] = {
        {"levels", &AssetJobCapTest::chainOf, 4,
         "Asset 'lib': submodule 's/s/s/s' lies 4 levels deep, past the most one asset may nest (3, set by "
         "LVX_ASSET_SUBMODULE_LEVELS)",
         3},
        {"submodules", &AssetJobCapTest::wideOf, 65,
         "Asset 'lib': submodule 'deps/d064' passes the most submodules one asset may have (64, set by "
         "LVX_ASSET_SUBMODULE_COUNT)",
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Walk justPast = walk(c.make(*this, c.pastCap), QStringLiteral("app/libs/%1-1").arg(c.name));
        EXPECT_EQ(justPast.error.toStdString(), c.error);
        EXPECT_EQ(justPast.updates, c.updates);
        const Walk farPast = walk(c.make(*this, 8 * c.pastCap), QStringLiteral("app/libs/%1-8").arg(c.name));
        EXPECT_EQ(farPast.error.toStdString(), c.error);
        EXPECT_EQ(farPast.updates, justPast.updates);
    }
}

// Where git would wait for ever, the job ends and says why: a server that
// stalls or drips mid-answer (git's HTTP low-speed rule), a job past its time limit
// (ended with its whole process group), and transports that would wait on a
// descriptor or run any command, refused before any process starts, also
// when git_insteadof leads there. Limits are made small through the
// environment.
TEST_F(AssetJobTest, GitJobsEndWithTheirReason)
{
    lvxtest::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    // The start of a ref advertisement, then silence.
    lvxtest::ScriptedResponse stalling
        = lvxtest::ScriptedResponse::ok("001e# service=git-upload-pack\n0000" + QByteArray(64, '0')).stallAfter(1);
    stalling.headers = {{"Content-Type", "application/x-git-upload-pack-advertisement"}};
    server.script("/dripping.git/info/refs", {stalling});
    server.script("/silent.git/info/refs", {lvxtest::ScriptedResponse::ok({}).held()});
    // Ten bytes a second, for ever: above a byte a second, below the rule.
    lvxtest::ScriptedResponse dripping = lvxtest::ScriptedResponse::ok("001e# service=git-upload-pack\n")
                                             .dripForever(std::chrono::milliseconds(100));
    dripping.headers = stalling.headers;
    server.script("/drip.git/info/refs", {dripping});
    const QString address = server.url("/").authority();
    const QString marker = home.filePath("ext-ran");
    const QString refusal = "Failed to load asset 'lib': refusing the git URL '";
    struct Case
    {
        const char *name;
        QString url;
        QString insteadOf;
        const char *timeLimit;      // LVX_GIT_TIMEOUT; null: unset
        const char *lowSpeedTime;   // GIT_HTTP_LOW_SPEED_TIME; null: unset
        const char *assetTimeLimit; // LVX_ASSET_JOB_TIMEOUT; null: unset
        QStringList reasons;        // in the asset job's error
        bool process;
        bool endedAtLimit; // by us, with its process group, rather than by git itself
    };
    const Case cases[] = {
        {"stalling server", server.url("/dripping.git").toString(), {}, nullptr, "1", nullptr,
         {"Operation too slow", address + "/dripping.git"}, true, false},
        // The time limit only ends a git that would drip on under a laxer rule.
        {"server dripping under the rule's rate", server.url("/drip.git").toString(), {}, "20000", "2", nullptr,
         {"Operation too slow", address + "/drip.git"}, true, false},
        {"past the time limit", server.url("/silent.git").toString(), {}, "1500", "600", nullptr,
         {gitJobTimedOutText(1500), address + "/silent.git"}, true, true},
        // The job's own limit is an hour: the asset's, shorter, ends it.
        {"past the asset's time limit", server.url("/silent.git").toString(), {}, nullptr, "600", "1500",
         {"Asset 'lib' was not fetched within 1500 ms, the most one asset may take (set by LVX_ASSET_JOB_TIMEOUT)"},
         true, true},
        {"fd transport", "fd::17", {}, nullptr, nullptr, nullptr,
         {refusal + "fd::17': its transport 'fd' is not one of https, http, ssh, git, file"}, false, false},
        {"ext transport", "ext::sh -c touch% " + marker, {}, nullptr, nullptr, nullptr,
         {refusal + "ext::", "its transport 'ext' is not one of https, http, ssh, git, file"}, false, false},
        {"fd through git_insteadof", "https://h.test/lib.git", "asset|fd::17/|https://h.test/", nullptr, nullptr,
         nullptr, {"transport 'fd' not allowed"}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(home.filePath("app")).removeRecursively();
        for (const auto &[name, value] : {std::pair{"LVX_GIT_TIMEOUT", c.timeLimit},
                                          std::pair{"GIT_HTTP_LOW_SPEED_TIME", c.lowSpeedTime},
                                          std::pair{"LVX_ASSET_JOB_TIMEOUT", c.assetTimeLimit}}) {
            if (value)
                home.environment().set(name, value);
            else
                home.environment().unset(name);
        }
        settings = std::make_shared<lvxtest::MapSettings>(
            QMap<int, QVariant>{{settingid::LocalContentPath, home.filePath("lcs")},
                                {settingid::GlobalContentPath, home.filePath("global")},
                                {settingid::GitInsteadOf, c.insteadOf}});
        auto job = makeJob(c.url, "release-v1.0.0", onlineMode);
        AssetJobRecord &record = run(*job);
        EXPECT_FALSE(record.success);
        for (const QString &reason : c.reasons)
            EXPECT_TRUE(job->errorMessage().contains(reason)) << job->errorMessage().toStdString();
        EXPECT_EQ(record.commands.size(), c.process ? 1 : 0);
        // Ended at its limit, nothing of the job's process group outlives
        // its end; the last of a git that failed by itself may still be ending.
        if (c.endedAtLimit)
            EXPECT_EQ(commandLinesHolding(address), QStringList());
        else
            EXPECT_TRUE(waitUntil([&] { return commandLinesHolding(address).isEmpty(); }));
    }
    EXPECT_FALSE(QFileInfo::exists(marker));
}

// However a fresh fetch ends, its target holds the whole asset or nothing,
// and the hidden folder that the clone filled beside it is gone: a held
// server canceled by the owner or ended at the asset's time limit, a
// checkout that fails after a good clone, a cancel that comes after it.
TEST_F(AssetJobTest, AFreshFetchLeavesTheWholeAssetOrNothing)
{
    makeLibrary();
    lvxtest::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.script("/held.git/info/refs", {lvxtest::ScriptedResponse::ok({}).held()});
    const QString fileUrl = QUrl::fromLocalFile(library->path()).toString();
    const QString heldUrl = server.url("/held.git").toString();
    home.environment().unset("LVX_GIT_TIMEOUT");
    home.environment().set("GIT_HTTP_LOW_SPEED_TIME", "600");
    enum class Cancel { Never, WhenTheServerIsAsked, WhenTheCloneStarts };
    struct Case
    {
        const char *name;
        QString url;
        const char *commit;
        const char *assetTimeLimit; // LVX_ASSET_JOB_TIMEOUT; null: unset
        Cancel cancel;
        bool success;
        QString error; // a part of the job's error
    };
    const Case cases[] = {
        {"success", fileUrl, "release-v1.0.0", nullptr, Cancel::Never, true, {}},
        {"the checkout fails after the clone", fileUrl, "release-v9.9.9", nullptr, Cancel::Never, false,
         "release-v9.9.9"},
        {"canceled while the server holds the clone", heldUrl, "release-v1.0.0", nullptr, Cancel::WhenTheServerIsAsked,
         false, "Failed to load '" + heldUrl + "': Operation canceled"},
        {"canceled during a clone that still succeeds", fileUrl, "release-v1.0.0", nullptr, Cancel::WhenTheCloneStarts,
         false, "Failed to load '" + fileUrl + "': Operation canceled"},
        {"the asset's time limit", heldUrl, "release-v1.0.0", "1500", Cancel::Never, false,
         "Asset 'lib' was not fetched within 1500 ms"},
    };
    const QString libs = home.filePath("app/libs");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(home.filePath("app")).removeRecursively();
        if (c.assetTimeLimit)
            home.environment().set("LVX_ASSET_JOB_TIMEOUT", c.assetTimeLimit);
        else
            home.environment().unset("LVX_ASSET_JOB_TIMEOUT");
        const auto token = LvxCancelToken::create();
        const int askedBefore = server.requestCount("/held.git/info/refs");
        auto job = makeJob(c.url, c.commit, onlineMode, QString(), token);
        QTimer watch;
        if (c.cancel == Cancel::WhenTheServerIsAsked) {
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (server.requestCount("/held.git/info/refs") > askedBefore)
                    token->cancel();
            });
            watch.start(10);
        } else if (c.cancel == Cancel::WhenTheCloneStarts) {
            QObject::connect(job.get(), &AssetJob::startingGitCommand, [token] { token->cancel(); });
        }
        AssetJobRecord &record = run(*job);
        EXPECT_EQ(record.success, c.success) << job->errorMessage().toStdString();
        if (!c.error.isEmpty())
            EXPECT_TRUE(job->errorMessage().contains(c.error)) << job->errorMessage().toStdString();
        const QStringList left = QDir(libs).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        EXPECT_EQ(left, c.success ? QStringList{"lib"} : QStringList()) << left.join(' ').toStdString();
        if (c.success) {
            EXPECT_TRUE(isWholeAssetFolder(libs + "/lib"));
            EXPECT_EQ(headOf(libs + "/lib"), firstCommit);
        }
    }
}

// Every place of the git job manager taken by jobs of no asset, each of
// which may run for an hour: the asset's clone waits behind them, and the
// asset still fails at its own time limit, for that reason alone, without
// its clone ever starting.
TEST_F(AssetJobTest, AJobWaitingBehindOthersEndsAtTheAssetsTimeLimit)
{
    lvxtest::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.script("/silent.git/info/refs", {lvxtest::ScriptedResponse::ok({}).held()});
    home.environment().unset("LVX_GIT_TIMEOUT");
    home.environment().set("GIT_HTTP_LOW_SPEED_TIME", "600");
    home.environment().set("LVX_ASSET_JOB_TIMEOUT", "1500");
    for (int i = 0; i < gitJobs->jobLimit(); ++i) {
        gitJobs->addJob(new GitCmdCloneJob(QDir(home.filePath("others")), server.url("/silent.git").toString(),
                                           QStringLiteral("other%1").arg(i), GitQuietPolicy(1), nullptr, settings));
    }
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("/silent.git/info/refs") == gitJobs->jobLimit(); }));
    makeLibrary();
    auto job = makeJob(QUrl::fromLocalFile(library->path()).toString(), "release-v1.0.0", onlineMode);
    AssetJobRecord &record = run(*job);
    EXPECT_FALSE(record.success);
    EXPECT_EQ(job->errorMessage().toStdString(),
              "Asset 'lib' was not fetched within 1500 ms, the most one asset may take (set by LVX_ASSET_JOB_TIMEOUT)");
    EXPECT_TRUE(record.commands.isEmpty());
}

// Texts meant for people never carry the URL's user info.
TEST_F(AssetJobTest, FailureTextsShowUrlsWithoutUserInfo)
{
    const QString url = "https://user:secret@h.test/group/lib.git";
    struct Case
    {
        const char *name;
        OperatingMode mode;
        LvxCancelToken::ptr_t token;
    };
    auto canceled = LvxCancelToken::create();
    canceled->cancel();
    const Case cases[] = {
        {"offline folder missing", offlineMode, nullptr},
        {"canceled", onlineMode, canceled},
        {"local copy missing, then canceled", localContentMode, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto token = c.token;
        if (c.mode == localContentMode)
            token = LvxCancelToken::create();
        auto job = makeJob(url, "release-v1.0.0", c.mode, QString(), token);
        if (c.mode == localContentMode)
            QObject::connect(job.get(), &AssetJob::verboseOutput, [token] { token->cancel(); });
        AssetJobRecord &record = run(*job);
        EXPECT_FALSE(record.success);
        EXPECT_FALSE(job->errorMessage().isEmpty());
        const QStringList texts = QStringList(record.steps) << job->errorMessage();
        for (const QString &text : texts) {
            EXPECT_FALSE(text.contains("secret") || text.contains("user@")) << text.toStdString();
        }
    }
}

class AssetMgrTest : public AssetJobTest
{
protected:
    void SetUp() override
    {
        AssetJobTest::SetUp();
        auto db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
        makeLibrary();
        libraryUrl = QUrl::fromLocalFile(library->path()).toString();
        const QueryAPIErrorList added = db->addGroup(
            lvxtest::makeDbGroup({lvxtest::GroupKind::Library, "MYLIB", libraryUrl, 0, {"release-v1.0.0"}}), 2);
        ASSERT_EQ(lvxtest::errorLines(added), QStringList());
        manifestDb = db;
        manager = std::make_unique<AssetMgr>(&logger, &errors, manifestDb, gitJobs, home.filePath("app"),
                                             home.filePath("app/libs"), home.filePath("shared"),
                                             home.filePath("offline"), home.filePath("global"));
        QObject::connect(manager.get(), &AssetMgr::allAssetsComplete,
                         [this](bool success) { batches << success; });
        QObject::connect(manager.get(), &AssetMgr::startStep,
                         [this](int level, const QString &s) { levels << QString("%1:%2").arg(level).arg(s); });
        QObject::connect(manager.get(), &AssetMgr::finishStep, [this](int level, const QString &s, bool) {
            levels << QString("%1:%2").arg(level).arg(s);
        });
        QObject::connect(manager.get(), &AssetMgr::verboseOutput,
                         [this](int level, const QString &s) { levels << QString("%1:%2").arg(level).arg(s); });
    }

    void TearDown() override
    {
        manager.reset();
        AssetJobTest::TearDown();
    }

    std::shared_ptr<AssetRequest> request(const QString &url, const QString &folder,
                                          const QString &commit = "release-v1.0.0")
    {
        return AssetRequest::create(url, commit, "$$LOCAL$$/" + folder, true);
    }

    bool ask(const std::shared_ptr<AssetRequest> &r)
    {
        return manager->requestAsset(r, settings, GitQuietPolicy(1), nullptr);
    }

    void fetchAndWait(qsizetype batchCount)
    {
        manager->fetchProjectAssets();
        EXPECT_TRUE(waitUntil([&] { return batches.size() >= batchCount; }));
    }

    QueryAPIErrorList errors;
    std::shared_ptr<ManifestDb> manifestDb;
    std::unique_ptr<AssetMgr> manager;
    QString libraryUrl;
    QList<bool> batches;
    QStringList levels;
};

TEST_F(AssetMgrTest, ABrokenUrlFailsItsBatchOnlyAndTheFlagIsResetForTheNext)
{
    const QString broken = QUrl::fromLocalFile(home.filePath("missing/broken")).toString();
    ASSERT_TRUE(ask(request(libraryUrl, "one/lib")));
    ASSERT_TRUE(ask(request(broken, "two/broken")));
    ASSERT_TRUE(ask(request("lvx:mylib", "three/lib", "latest-v1.X"))) << "the upper-case group name is found";
    // Same repository name, commit, location kind and dependency type.
    EXPECT_FALSE(ask(request(libraryUrl, "elsewhere/lib"))) << "a duplicate";
    EXPECT_FALSE(ask(request("lvx:MYLIB", "other/lib", "latest-v1.X"))) << "a duplicate once resolved";
    fetchAndWait(1);
    EXPECT_EQ(batches, QList<bool>{false});
    EXPECT_EQ(headOf(home.filePath("app/libs/one/lib")), firstCommit);
    EXPECT_EQ(headOf(home.filePath("app/libs/three/lib")), firstCommit);
    ASSERT_EQ(errors.errorCount(), 1);
    EXPECT_TRUE(QString::fromUtf8(errors.first().what())
                    .startsWith("there was an error retrieving the asset '" + broken + "' commit 'release-v1.0.0' - "));
    EXPECT_EQ(countContaining(levels, "Successfully fetched asset 'lib'."), 2);
    EXPECT_EQ(countContaining(levels, "Failed to fetch asset 'broken'."), 1);

    ASSERT_TRUE(ask(request(libraryUrl, "four/lib")));
    fetchAndWait(2);
    EXPECT_EQ(batches, (QList<bool>{false, true}));
}

TEST_F(AssetMgrTest, UnknownLvxNameIsAnErrorWithoutAJob)
{
    EXPECT_FALSE(ask(request("lvx:nothere", "x/lib")));
    EXPECT_EQ(lvxtest::errorLines(errors),
              QStringList{"ERROR:Could not fetch asset: 'lib' with ID: 'lvx:nothere', this asset does not exist in the "
                          "manifest database. Check if your manifest XML files provide correct entry for the 'lib' "
                          "asset"})
        << lvxtest::errorLines(errors).join('\n').toStdString();
    EXPECT_EQ(manager->pendingJobCount(), 0);
    fetchAndWait(1);
    EXPECT_EQ(batches, QList<bool>{true}) << "an empty batch ends at once";
}

// A project names a group by its id alone, or by the URI that its
// dependency files keep; the URI is still a manifest's word, and one fetched
// from a server has no say over this computer's files, whichever manifest
// first listed the group.
TEST_F(AssetMgrTest, AnIdNamingARemoteManifestsLocalGroupIsRefusedUnfetched)
{
    struct Case
    {
        const char *name;
        QStringList manifests;
        bool byUri;
        bool refused;
    };
    const Case cases[] = {
        {"listed by a remote manifest", {"https://example.com/manifest.xml"}, false, true},
        {"also listed by a remote one", {"file:///srv/manifest.xml", "HTTP://example.com/manifest.xml"}, false, true},
        {"listed by a manifest of this computer", {"file:///srv/manifest.xml"}, false, false},
        {"by its URI, listed by a remote manifest", {"https://example.com/manifest.xml"}, true, true},
        {"by its URI, listed by a manifest of this computer", {"file:///srv/manifest.xml"}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
        for (qsizetype i = 0; i < c.manifests.size(); ++i) {
            lvxtest::DbGroup group{lvxtest::GroupKind::Library, "REMOTELIB", library->path(), 0,
                                   {QStringLiteral("release-v1.%1.0").arg(i)}};
            group.manifestUrl = c.manifests.at(i);
            ASSERT_EQ(lvxtest::errorLines(db->addGroup(lvxtest::makeDbGroup(group), 2)), QStringList());
        }
        QueryAPIErrorList caseErrors;
        AssetMgr assets(&logger, &caseErrors, db, gitJobs, home.filePath("app"), home.filePath("app/libs"),
                        home.filePath("shared"), home.filePath("offline"), home.filePath("global"));
        QList<bool> done;
        QObject::connect(&assets, &AssetMgr::allAssetsComplete, [&done](bool success) { done << success; });
        const QString folder = QStringLiteral("remote-%1/lib").arg(&c - cases);
        const QString named = c.byUri ? library->path() : QStringLiteral("lvx:REMOTELIB");
        ASSERT_TRUE(assets.requestAsset(request(named, folder), settings, GitQuietPolicy(1), nullptr));
        assets.fetchProjectAssets();
        ASSERT_TRUE(waitUntil([&] { return !done.isEmpty(); }));
        EXPECT_EQ(done.constFirst(), !c.refused) << lvxtest::errorLines(caseErrors).join('\n').toStdString();
        EXPECT_EQ(QFileInfo::exists(home.filePath("app/libs/" + folder)), !c.refused);
        EXPECT_EQ(lvxtest::errorLines(caseErrors).join('\n').contains("fetched only over the network"), c.refused)
            << lvxtest::errorLines(caseErrors).join('\n').toStdString();
    }
}

// A request made after the fetch started waits for the next call; the batch
// does not end while it is listed.
TEST_F(AssetMgrTest, LateRequestWaitsForTheNextFetch)
{
    ASSERT_TRUE(ask(request(libraryUrl, "one/lib")));
    manager->fetchProjectAssets();
    ASSERT_TRUE(ask(request(libraryUrl, "two/lib", "latest-v1.X")));
    ASSERT_TRUE(waitUntil([&] { return manager->pendingJobCount() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(batches, QList<bool>());
    EXPECT_FALSE(QFileInfo::exists(home.filePath("app/libs/two/lib")));
    fetchAndWait(1);
    EXPECT_EQ(batches, QList<bool>{true});
    EXPECT_EQ(headOf(home.filePath("app/libs/two/lib")), firstCommit);
}

TEST_F(AssetMgrTest, StepLevelsOfOneBatch)
{
    manager->setStepLevel(1);
    ASSERT_TRUE(ask(request(libraryUrl, "one/lib")));
    fetchAndWait(1);
    struct Case
    {
        const char *text;
        int level;
    };
    const Case cases[] = {
        {"Requested asset 'lib'.", 1},
        {"Starting to fetch assets for the project directory", 1},
        {"Direct Git Job started for asset 'lib'.", 3},
        {"Checkout asset 'lib'", 4},
        {"Running Git job", 4},
        {"Direct Git job successfully fetched the asset 'lib'", 3},
        {"Successfully fetched asset 'lib'.", 2},
        {"Fetched all assets for the project directory", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto found = std::find_if(levels.cbegin(), levels.cend(),
                                        [&](const QString &l) { return l.contains(c.text); });
        ASSERT_NE(found, levels.cend()) << levels.join('\n').toStdString();
        EXPECT_EQ(found->section(':', 0, 0).toInt(), c.level) << found->toStdString();
    }
}

// The global content manager's download task over a local bare repository
// served as a file:// remote.
TEST_F(AssetMgrTest, GlobalDownloadFromAFileRemote)
{
    GitRepoBuilder::bareCloneOf(library->path(), home.filePath("bare/device-db.git"));
    auto db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
    const QString bareUrl = QUrl::fromLocalFile(home.filePath("bare/device-db.git")).toString();
    ASSERT_EQ(lvxtest::errorLines(db->addGroup(
                  lvxtest::makeDbGroup({lvxtest::GroupKind::Library, "device-db", bareUrl, 0, {"release-v1.0.0"}}), 2)),
              QStringList());
    GlobalContentMgr global(&logger, db, gitJobs, settings);
    ASSERT_TRUE(global.setGlobalDir(QDir(home.filePath("global"))));
    QStringList completions;
    QStringList starting;
    QObject::connect(&global, &GlobalContentMgr::downloadComplete,
                     [&](const QueryAPIErrorList &, const QString &asset, const QString &commit, const QString &dir,
                         bool success) { completions << QStringList{asset, commit, dir, success ? "ok" : "failed"}.join('|'); });
    QObject::connect(&global, &GlobalContentMgr::startingGitCommand, [&](const QString &text) { starting << text; });
    QueryAPIErrorList downloadErrors;
    EXPECT_FALSE(global.isAssetAvailable("device-db", "release-v1.0.0"));
    global.requestGlobalAsset(&downloadErrors, "device-db", "release-v1.0.0", true);
    ASSERT_EQ(completions.size(), 1);
    const QString dir = home.filePath("global/device-db/release-v1.0.0");
    EXPECT_EQ(completions.first(), "device-db|release-v1.0.0|" + dir + "|ok") << lvxtest::errorLines(downloadErrors).join('\n').toStdString();
    EXPECT_TRUE(global.isAssetAvailable("device-db", "release-v1.0.0"));
    EXPECT_EQ(headOf(dir), firstCommit);
    EXPECT_EQ(countContaining(starting, " clone "), 1) << "git output relayed";
    EXPECT_EQ(countContaining(starting, " checkout "), 1);
}

} // namespace

namespace {

// A version's folder as runs of this program, older ones too, may have left
// it in the global folder.
enum class LeftFolder { None, EmptyGitFolder, CloneBeforeItsCheckout, CheckedOutClone, PlainFiles };

} // namespace

// A half folder of an ended run is no version that is there: it is fetched
// again. Whole folders that older runs left, which carry no mark but their
// checkout, are taken as they are; so are folders of plain files.
TEST_F(AssetMgrTest, AGlobalVersionIsTakenOnlyWhenWhole)
{
    const QString bare = home.filePath("bare/device-db.git");
    GitRepoBuilder::bareCloneOf(library->path(), bare);
    auto db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
    const QString bareUrl = QUrl::fromLocalFile(bare).toString();
    ASSERT_EQ(lvxtest::errorLines(db->addGroup(
                  lvxtest::makeDbGroup({lvxtest::GroupKind::Library, "device-db", bareUrl, 0, {"release-v1.0.0"}}), 2)),
              QStringList());
    const QString root = home.filePath("global");
    const QString dir = root + "/device-db/release-v1.0.0";
    struct Case
    {
        const char *name;
        LeftFolder left;
        bool available; // after setGlobalDir
        bool fetches;
    };
    const Case cases[] = {
        {"nothing there", LeftFolder::None, false, true},
        {"an empty .git", LeftFolder::EmptyGitFolder, false, true},
        {"a clone ended before its checkout", LeftFolder::CloneBeforeItsCheckout, false, true},
        {"a checked-out clone of an older run", LeftFolder::CheckedOutClone, true, false},
        {"plain files", LeftFolder::PlainFiles, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(root + "/device-db"));
        switch (c.left) {
        case LeftFolder::None:
            break;
        case LeftFolder::EmptyGitFolder:
            ASSERT_TRUE(QDir().mkpath(dir + "/.git"));
            break;
        case LeftFolder::CloneBeforeItsCheckout:
            ASSERT_EQ(lvxtest::runGit(root + "/device-db", {"clone", "--no-checkout", bare, "release-v1.0.0"}).exitCode, 0);
            break;
        case LeftFolder::CheckedOutClone:
            ASSERT_EQ(lvxtest::runGit(root + "/device-db", {"clone", bare, "release-v1.0.0"}).exitCode, 0);
            break;
        case LeftFolder::PlainFiles:
            lvxtest::writeTextFile(dir + "/props.json", "{}");
            break;
        }
        // A clone that a killed run left beside it is never a version.
        ASSERT_TRUE(QDir().mkpath(root + "/device-db/.release-v2.0.0.fetching-1-1/.git"));
        GlobalContentMgr global(&logger, db, gitJobs, settings);
        ASSERT_TRUE(global.setGlobalDir(QDir(root)));
        EXPECT_EQ(global.isAssetAvailable("device-db", "release-v1.0.0"), c.available);
        const QList<TagVersion> versions = GlobalContentMgr::globalAssetVersions(QDir(root), "device-db");
        EXPECT_EQ(versions.size(), c.left == LeftFolder::None ? 0 : 1);
        QStringList completions;
        QStringList starting;
        QObject::connect(&global, &GlobalContentMgr::downloadComplete,
                         [&](const QueryAPIErrorList &, const QString &, const QString &, const QString &, bool success) {
                             completions << (success ? "ok" : "failed");
                         });
        QObject::connect(&global, &GlobalContentMgr::startingGitCommand, [&](const QString &text) { starting << text; });
        QueryAPIErrorList downloadErrors;
        global.requestAssetDownload(dir, &downloadErrors, true);
        EXPECT_EQ(completions, QStringList{"ok"}) << lvxtest::errorLines(downloadErrors).join('\n').toStdString();
        EXPECT_EQ(!starting.isEmpty(), c.fetches);
        EXPECT_TRUE(isWholeAssetFolder(dir));
        if (c.left != LeftFolder::PlainFiles)
            EXPECT_TRUE(QFileInfo(dir + "/lib.c").isFile());
    }
}
