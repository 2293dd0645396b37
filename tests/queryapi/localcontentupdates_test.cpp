// Repository downloads into the local content storage with the real git job
// manager and git over the shared tools-folder fixture, from repositories
// behind a loopback git daemon; and an asset job served from the result.
#include "queryapi/assets/localcontentstorage.h"

#include "queryapi/app/assetrequest.h"
#include "queryapi/assets/assetcontentpaths.h"
#include "queryapi/assets/assetjob.h"
#include "queryapi/assets/gitjobcmdmgr.h"
#include "queryapi/logger.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/manifests/downloadmanager.h"
#include "queryapi/settings/settingids.h"

#include "support/queryapi/errorlines.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/git/gitrepobuilder.h"
#include "support/queryapi/git/loopbackgitdaemon.h"
#include "support/queryapi/manifestdbbuilders.h"
#include "support/queryapi/mapsettings.h"
#include "support/queryapi/qtprinters.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <memory>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;
using lvxtest::GitRepoBuilder;
using lvxtest::waitUntil;

namespace {

struct DownloadRecord
{
    bool success = false;
    QList<QUrl> succeeded;
    QList<QUrl> failed;
};

QStringList sortedTexts(const QList<QUrl> &urls)
{
    QStringList texts;
    for (const QUrl &url : urls)
        texts << url.toString();
    texts.sort();
    return texts;
}

class LocalContentUpdatesTest : public ::testing::Test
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
        lvxtest::pointLibgit2At(home.path());
        settings = std::make_shared<lvxtest::MapSettings>(
            QMap<int, QVariant>{{settingid::LocalContentPath, home.filePath("lcs")}});
        // Serves whatever the tests put below "served" later.
        ASSERT_TRUE(QDir().mkpath(home.filePath("served")));
        daemon = std::make_unique<lvxtest::LoopbackGitDaemon>(home.filePath("served"));
        ASSERT_TRUE(daemon->start());
        db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("5.0")));

        storage = std::make_unique<LocalContentStorage>(&logger, &errors, Version(QStringLiteral("5.0")),
                                                        QDir(home.filePath("lcs")), &downloads, gitJobs,
                                                        GitQuietPolicy(1), settings);
        QObject::connect(storage.get(), &ILocalContentStorage::updateComplete,
                         [this](bool success, const QList<QUrl> &ok, const QList<QUrl> &failed) {
                             updates.push_back({success, ok, failed});
                         });
        QObject::connect(storage.get(), &ILocalContentStorage::startingGitCommand,
                         [this](const QString &text) { commands << text; });
        bool loaded = false;
        QObject::connect(storage.get(), &ILocalContentStorage::loadComplete, [&](bool) { loaded = true; });
        storage->load(nullptr);
        ASSERT_TRUE(loaded);
        QObject::disconnect(storage.get(), &ILocalContentStorage::loadComplete, nullptr, nullptr);
    }

    void TearDown() override
    {
        storage.reset();
        gitJobs.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A repository with one release, served by the daemon as `name`.git.
    QString serve(GitRepoBuilder &source, const QString &name)
    {
        GitRepoBuilder::bareCloneOf(source.path(), home.filePath("served/" + name + ".git"));
        return daemon->url(name + ".git");
    }

    GitRepoBuilder &library(const QString &name)
    {
        builders.push_back(std::make_unique<GitRepoBuilder>(home.filePath("src/" + name)));
        GitRepoBuilder &repo = *builders.back();
        repo.writeFile(name + ".c", "int v1;\n");
        repo.commit("first");
        repo.tag("release-v1.0.0");
        return repo;
    }

    void addGroup(const QString &id, const QString &url, QStringList commits = {"release-v1.0.0"})
    {
        ASSERT_TRUE(db->addGroup(lvxtest::makeDbGroup({lvxtest::GroupKind::Library, id, url, 0, commits}), 1)
                        .isEmpty());
    }

    const DownloadRecord &download(const QList<QUrl> &urls)
    {
        const size_t before = updates.size();
        storage->downloadRepos(urls, db, nullptr);
        EXPECT_TRUE(waitUntil([&] { return updates.size() > before; }));
        // Anything still queued would arrive now.
        QCoreApplication::processEvents();
        EXPECT_EQ(updates.size(), before + 1) << "one updateComplete per operation";
        static const DownloadRecord none;
        return updates.size() > before ? updates[before] : none;
    }

    QString storedRepo(const QString &url) const { return home.filePath("lcs/git/") + urlToLocalPath(QUrl(url)); }

    int commandsContaining(const QString &part) const
    {
        return int(std::count_if(commands.cbegin(), commands.cend(), [&](const QString &c) { return c.contains(part); }));
    }

    static QString git(const QString &dir, const QStringList &arguments)
    {
        return QString::fromUtf8(lvxtest::runGit(dir, arguments).standardOutput).trimmed();
    }

    lvxtest::TemporaryHome home;
    Logger logger;
    QueryAPIErrorList errors;
    DownloadManager downloads{&logger};
    QString tools;
    std::shared_ptr<GitJobCmdMgr> gitJobs;
    std::shared_ptr<ISettings> settings;
    std::unique_ptr<lvxtest::LoopbackGitDaemon> daemon;
    std::shared_ptr<ManifestDbMaker> db;
    std::unique_ptr<LocalContentStorage> storage;
    std::vector<std::unique_ptr<GitRepoBuilder>> builders;
    std::vector<DownloadRecord> updates;
    QStringList commands;
};

TEST_F(LocalContentUpdatesTest, NewRepositoryIsClonedBareThenFetched)
{
    GitRepoBuilder &lib = library("lib");
    const QString url = serve(lib, "lib");
    // A manifest commit that git could read as an option is not searched.
    addGroup("lib", url, {"release-v1.0.0", "--output=x"});

    const DownloadRecord &first = download({QUrl(url)});
    EXPECT_TRUE(first.success) << errorLines(errors).join('\n').toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errorLines(errors).join('\n').toStdString();
    EXPECT_EQ(first.succeeded, QList<QUrl>{QUrl(url)});
    const QString stored = storedRepo(url);
    EXPECT_EQ(git(stored, {"rev-parse", "--is-bare-repository"}), "true");
    EXPECT_EQ(git(stored, {"rev-parse", "release-v1.0.0"}), lib.revParse("release-v1.0.0"));
    EXPECT_FALSE(QFileInfo::exists(stored + ".tmp"));
    EXPECT_EQ(commandsContaining(" clone "), 1);
    EXPECT_EQ(commandsContaining("--bare"), 1);

    // A new release on the server arrives by fetch.
    lib.writeFile("lib.c", "int v2;\n");
    lib.commit("second");
    lib.tag("release-v2.0.0");
    lib.git({"push", "--tags", home.filePath("served/lib.git"), "main"});
    commands.clear();
    const DownloadRecord &second = download({QUrl(url)});
    EXPECT_TRUE(second.success) << errorLines(errors).join('\n').toStdString();
    EXPECT_EQ(commandsContaining(" clone "), 0);
    EXPECT_EQ(commandsContaining(" fetch "), 1) << commands.join('\n').toStdString();
    EXPECT_EQ(commandsContaining("--tags --force origin \"refs/heads/*:refs/heads/*\""), 1)
        << commands.join('\n').toStdString();
    EXPECT_EQ(git(stored, {"rev-parse", "release-v2.0.0"}), lib.revParse("release-v2.0.0"));
    EXPECT_TRUE(errors.isEmpty()) << errorLines(errors).join('\n').toStdString();
}

TEST_F(LocalContentUpdatesTest, LeftoverCloneFolderFailsOnceAndIsRemoved)
{
    GitRepoBuilder &lib = library("lib");
    const QString url = serve(lib, "lib");
    addGroup("lib", url);
    const QString leftover = storedRepo(url) + ".tmp";
    ASSERT_TRUE(QDir().mkpath(leftover + "/objects"));

    const DownloadRecord &failed = download({QUrl(url)});
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.succeeded, QList<QUrl>());
    EXPECT_EQ(failed.failed, QList<QUrl>{QUrl(url)});
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(QString::fromUtf8(errors.at(0).what())
                    .startsWith("Failed to update local content repository for " + url + ": "))
        << errors.at(0).what();
    EXPECT_FALSE(QFileInfo::exists(leftover));

    errors.clear();
    EXPECT_TRUE(download({QUrl(url)}).success) << errorLines(errors).join('\n').toStdString();
    EXPECT_TRUE(QFileInfo(storedRepo(url)).isDir());
}

TEST_F(LocalContentUpdatesTest, UrlsOfOneRepositoryShareOneJob)
{
    GitRepoBuilder &lib = library("lib");
    const QString url = serve(lib, "lib");
    addGroup("lib", url);
    const QUrl withoutSuffix(daemon->url("lib"));
    ASSERT_EQ(urlToLocalPath(withoutSuffix), urlToLocalPath(QUrl(url)));

    const DownloadRecord &update = download({withoutSuffix, QUrl(url)});
    EXPECT_TRUE(update.success);
    EXPECT_EQ(update.succeeded, QList<QUrl>{withoutSuffix});
    EXPECT_EQ(commandsContaining(" clone "), 1);
}

TEST_F(LocalContentUpdatesTest, UrlsThatCannotBeMirroredFailTheOperation)
{
    GitRepoBuilder &lib = library("lib");
    const QString url = serve(lib, "lib");
    addGroup("lib", url);
    const QString fileUrl = QUrl::fromLocalFile(home.filePath("src/elsewhere.git")).toString();
    addGroup("local", fileUrl);
    const QUrl unknown(daemon->url("unknown.git"));
    const QUrl withCredentials("https://user:secret@example.com/repos/nowhere.git");

    struct Case
    {
        const char *name;
        QList<QUrl> urls;
        QList<QUrl> succeeded;
        QList<QUrl> failed;
        QStringList errorLines;
        bool success = false;
    };
    const Case cases[] = {
        {"nothing asked", {}, {}, {}, {}, true},
        {"unknown only", {unknown}, {}, {unknown},
         {"WARNING:Cannot add " + unknown.toString() + " to local content because it was not found in the manifest"}},
        {"unknown beside a known one", {QUrl(url), withCredentials}, {QUrl(url)}, {withCredentials},
         {"WARNING:Cannot add https://example.com/repos/nowhere.git to local content because it was not found in "
          "the manifest"}},
        {"no place in the storage", {QUrl(fileUrl)}, {}, {QUrl(fileUrl)}, {"ERROR:Invalid asset URL: " + fileUrl}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        const DownloadRecord &update = download(c.urls);
        EXPECT_EQ(update.success, c.success);
        EXPECT_EQ(update.succeeded, c.succeeded);
        EXPECT_EQ(update.failed, c.failed);
        EXPECT_EQ(errorLines(errors), c.errorLines);
    }
}

TEST_F(LocalContentUpdatesTest, FailureTextShowsTheUrlWithoutUserInfo)
{
    const QString url = daemon->url("missing.git").replace("git://", "git://user:secret@");
    addGroup("missing", url);
    const DownloadRecord &update = download({QUrl(url)});
    EXPECT_FALSE(update.success);
    ASSERT_EQ(errors.errorCount(), 1);
    const QString text = QString::fromUtf8(errors.at(0).what());
    EXPECT_TRUE(text.startsWith("Failed to update local content repository for " + daemon->url("missing.git") + ": "))
        << text.toStdString();
    EXPECT_FALSE(text.contains("secret")) << text.toStdString();
}

TEST_F(LocalContentUpdatesTest, SecondDownloadWhileOneRunsIsRefused)
{
    GitRepoBuilder &lib = library("lib");
    const QString url = serve(lib, "lib");
    addGroup("lib", url);
    const QList<QUrl> refused{QUrl(url), QUrl("https://example.com/other.git")};

    storage->downloadRepos({QUrl(url)}, db, nullptr);
    storage->downloadRepos(refused, db, nullptr);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_FALSE(updates[0].success);
    EXPECT_EQ(updates[0].failed, refused);
    EXPECT_EQ(errorLines(errors),
              QStringList{"ERROR:Internal error: cannot start downloadRepos because an operation is already in "
                          "progress"});
    ASSERT_TRUE(waitUntil([&] { return updates.size() == 2; }));
    EXPECT_TRUE(updates[1].success);
    EXPECT_EQ(updates[1].succeeded, QList<QUrl>{QUrl(url)});
}

// Two repositories need one submodule at different commits; only the second
// commit has a nested submodule. Every repository is mirrored once, and an
// asset job in local content mode then fetches from the mirror alone.
TEST_F(LocalContentUpdatesTest, SubmodulesOfEveryRequestedCommitAreMirroredAndServeAssetJobs)
{
    GitRepoBuilder &nested = library("nested");
    const QString nestedUrl = serve(nested, "nested");

    builders.push_back(std::make_unique<GitRepoBuilder>(home.filePath("src/inner")));
    GitRepoBuilder &inner = *builders.back();
    inner.writeFile("inner.txt", "inner\n");
    const QString plainCommit = inner.commit("plain");
    inner.addSubmodule(nestedUrl, "deps/nested");
    inner.commit("with nested");
    const QString innerUrl = serve(inner, "inner");

    QStringList topUrls;
    for (const QString &name : {QString("top-a"), QString("top-b")}) {
        builders.push_back(std::make_unique<GitRepoBuilder>(home.filePath("src/" + name)));
        GitRepoBuilder &top = *builders.back();
        top.writeFile("top.txt", name.toUtf8());
        top.addSubmodule(innerUrl, "deps/inner");
        if (name == "top-a")
            lvxtest::runGit(home.filePath("src/top-a/deps/inner"), {"checkout", "-q", plainCommit});
        top.commit(name);
        top.tag("release-v1.0.0");
        topUrls << serve(top, name);
        addGroup(name, topUrls.last());
    }

    const DownloadRecord &update = download({QUrl(topUrls[0]), QUrl(topUrls[1])});
    ASSERT_TRUE(update.success) << errorLines(errors).join('\n').toStdString();
    EXPECT_EQ(sortedTexts(update.succeeded), (QStringList{innerUrl, nestedUrl, topUrls[0], topUrls[1]}));
    EXPECT_EQ(update.failed, QList<QUrl>());
    EXPECT_EQ(commandsContaining(" clone "), 4) << commands.join('\n').toStdString();
    for (const QString &url : {innerUrl, nestedUrl})
        EXPECT_EQ(git(storedRepo(url), {"rev-parse", "--is-bare-repository"}), "true") << url.toStdString();

    // The server is gone: everything comes from the storage.
    daemon.reset();
    auto request = std::make_shared<AssetRequest>(QUrl(topUrls[1]), "release-v1.0.0", "top-b", AbsoluteLocation,
                                                  home.filePath("app/libs/top-b"), true);
    AssetJob job(home.filePath("app"), home.filePath("app/libs"), home.filePath("shared"), home.filePath("offline"),
                 home.filePath("global"), request, localContentMode, GitQuietPolicy(1), nullptr, &logger, settings);
    int completions = 0;
    bool success = false;
    QObject::connect(&job, &AssetJob::complete, [&](bool ok) {
        ++completions;
        success = ok;
    });
    job.start(gitJobs);
    ASSERT_TRUE(waitUntil([&] { return completions > 0; }));
    ASSERT_TRUE(success) << job.errorMessage().toStdString();
    const QString target = home.filePath("app/libs/top-b");
    EXPECT_EQ(git(target, {"remote", "get-url", "zorvik"}), topUrls[1]);
    EXPECT_EQ(git(target, {"remote", "get-url", "zorvik-offline"}), storedRepo(topUrls[1]));
    EXPECT_TRUE(QFileInfo::exists(target + "/deps/inner/inner.txt"));
    EXPECT_TRUE(QFileInfo::exists(target + "/deps/inner/deps/nested/nested.c"));
    EXPECT_EQ(git(target + "/deps/inner", {"config", "--get", "remote.origin.url"}), storedRepo(innerUrl));
}

} // namespace
