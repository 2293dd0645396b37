// The commit of a change manager end to end: an application loaded with real
// make through the environment, its assets fetched with real git from
// repositories behind file:// URLs, the make files and the cache written and
// the application data reloaded with make.
#include "queryapi/changes/projectchangemgr.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/app/directorytreeremoval.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/environment/environmentfactory.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/filehelpers.h"
#include "queryapi/outsidetree.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/tooldb.h"
#include "queryapi/wholefileread.h"

#include "support/queryapi/errorlines.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/filesizelimit.h"
#include "support/queryapi/folderchain.h"
#include "support/queryapi/git/gitrepobuilder.h"
#include "support/queryapi/manifestdbbuilders.h"
#include "support/queryapi/refusedfiles.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <JlCompress.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QUrl>

#include <functional>

#include <sys/stat.h>

#include "projectchangemgrtestaccess.h"

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;
using lvxtest::GitRepoBuilder;

namespace {

const QString commitRel100 = QStringLiteral("release-v1.0.0");
const QString commitRel110 = QStringLiteral("release-v1.1.0");

QString committedText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// An application "app" of kind 2 with the project "proj", whose common.mk
// holds the TARGET line and whose get_app_info prints it as LVX_TARGET.
// The project has liba 1.0.0 (direct, local, not yet fetched) with a
// redundant indirect entry, and the local library libc with its folder. The
// repositories liba (1.0.0, 1.1.0 with an "export" folder), libb and the
// board TARGET_KIT_B are plain repositories named by file:// URLs.
class ProjectCommitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        toolsDir = home.prepareMakeAndGitRuns();
        makeRepositories();
        writeApplication();

        db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
        for (const char *id : {"liba", "libb", "libc", "TARGET_KIT_B"}) {
            const auto kind
                = QByteArray(id).startsWith("TARGET_") ? lvxtest::GroupKind::Board : lvxtest::GroupKind::Library;
            db->addGroup(lvxtest::makeDbGroup({kind, id, url(id), 0, {commitRel100, commitRel110}, {2, 2}}), 2);
        }
        loadApplication();
    }

    void TearDown() override
    {
        manager.reset();
        env.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString url(const QString &repo) const { return QUrl::fromLocalFile(home.filePath("src/" + repo)).toString(); }
    QString app(const QString &relative) const { return home.filePath("app/" + relative); }

    void makeRepositories()
    {
        GitRepoBuilder liba(home.filePath("src/liba"));
        liba.writeFile("a.c", "int a;\n");
        liba.commit("first");
        liba.tag(commitRel100);
        liba.writeFile("export/api.h", "int api;\n");
        liba.commit("export");
        liba.tag(commitRel110);
        GitRepoBuilder libb(home.filePath("src/libb"));
        libb.writeFile("b.c", "int b;\n");
        libb.commit("first");
        libb.tag(commitRel100);
        GitRepoBuilder board(home.filePath("src/TARGET_KIT_B"));
        board.writeFile("bsp.mk", "B=1\n");
        board.writeFile("props.json", R"({"name": "kit b"})");
        board.commit("first");
        board.tag(commitRel100);
    }

    void writeApplication()
    {
        using lvxtest::writeTextFile;
        const QList<QByteArray> projectLines{
            "LVX_TYPE=PROJECT", "LVX_QUERY=1", "LVX_DEVICE=dev", "LVX_SEARCH=", "LVX_TARGET=$(TARGET)",
            "LVX_APP_NAME=proj", "LVX_DEVICE_PROGRAM_IDS=gen", "LVX_LIBS=libs", "LVX_DEPS=deps", "LVX_WKS_SHARED_NAME=shared",
            "LVX_WKS_SHARED_DIR=..", "LVX_FLOW_VERSION=2", "LVX_TOOLS_DIR=" + toolsDir.toUtf8(),
            "LVX_GLOBAL_DIR=" + home.filePath("global").toUtf8()};
        writeTextFile(app("Makefile"), lvxtest::getAppInfoMakefile({"LVX_TYPE=APPLICATION", "LVX_PROJECTS=proj",
                                                                    "LVX_QUERY=1", "LVX_FLOW_VERSION=2",
                                                                    "LVX_TOOLS_DIR=" + toolsDir.toUtf8()}));
        writeTextFile(app("common.mk"), "TARGET=KIT_A\n");
        writeTextFile(app("proj/Makefile"), "include ../common.mk\n" + lvxtest::getAppInfoMakefile(projectLines));
        writeTextFile(app("bsps/TARGET_KIT_A/bsp.mk"), {});
        writeTextFile(app("bsps/TARGET_KIT_A/props.json"), R"({"name": "kit a"})");
        const QByteArray liba = (url("liba") + "#release-v1.0.0#$$LOCAL$$/liba\n").toUtf8();
        writeTextFile(app("proj/deps/liba.lvx"), liba);
        writeTextFile(app("proj/libs/liba.lvx"), liba);
        writeTextFile(app("proj/deps/libc.lvx"), (url("libc") + "#release-v1.0.0#$$LOCAL$$/libc\n").toUtf8());
        writeTextFile(app("proj/libs/libc/c.c"), "int c;\n");
    }

    void loadApplication(LoadFlags extra = LoadFlags::NONE)
    {
        const QByteArray toolsArgument = ("@TEST_TOOLS_DIR=" + toolsDir).toLocal8Bit();
        const char *argv[] = {"prog", toolsArgument.constData()};
        QueryAPIErrorList made;
        env.reset(createEnvironment(false, 2, argv, made));
        ASSERT_TRUE(env) << errorLines(made).join('\n').toStdString();
        lvxtest::pointLibgit2At(home.path());
        auto &impl = static_cast<LumivexEnv &>(*env);
        impl.setManifestDb(db);
        impl.recordLoaded(LoadFlags::MANIFEST_DATA);
        ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::APP_INFO | extra | LoadFlags::SYNCHRONOUS, QDir(app(""))))
            << errorLines(env->errors()).join('\n').toStdString();
        ASSERT_EQ(env->appInfo()->projects().size(), 1);
        project = env->appInfo()->projects().first();
        env->clearErrors();
        manager = env->createProjectChangeMgr(project, GitQuietPolicy(1));
        ASSERT_TRUE(manager) << errorLines(env->errors()).join('\n').toStdString();
        QObject::connect(manager.get(), &ProjectChangeMgr::commitDone, [this](bool success) { done << success; });
    }

    AssetRequestPtr localRequest(const QString &repo, const QString &commit)
    {
        return AssetRequest::create(url(repo), commit, "$$LOCAL$$/" + repo, true);
    }

    // The changes of the main commit.
    void queueChanges()
    {
        ASSERT_TRUE(manager->updateAsset(localRequest("liba", commitRel110), false));
        ASSERT_TRUE(manager->addAsset(localRequest("libb", commitRel100), false));
        ASSERT_TRUE(manager->addBspAsset(localRequest("TARGET_KIT_B", commitRel100), "KB", false));
        ASSERT_TRUE(manager->setActiveTarget("KIT_B", false));
        ASSERT_TRUE(manager->removeAsset(localRequest("libc", commitRel100), false));
    }

    std::string errorText() { return errorLines(env->errors()).join('\n').toStdString(); }

    lvxtest::TemporaryHome home;
    QString toolsDir;
    std::shared_ptr<ManifestDbMaker> db;
    EnvironmentPtr env;
    std::shared_ptr<ProjectInfo> project;
    std::shared_ptr<ProjectChangeMgr> manager;
    QList<bool> done;
};

TEST_F(ProjectCommitTest, ChangesReachTheDiskAndTheReloadedProject)
{
    for (const bool synchronous : {true, false}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "asynchronous");
        if (!synchronous) {
            // A fresh application for the second round.
            TearDown();
            QDir(home.filePath("app")).removeRecursively();
            writeApplication();
            done.clear();
            loadApplication();
        }
        queueChanges();
        // Editor targets come with a tool database only.
        QueryAPIErrorList scanned;
        lvxtest::writeToolFolder(home.filePath("editors"), "editors", R"({
            "core": {"id": "editors", "name": "editors", "version": "1.0"},
            "opt": {"programs": [{"id": "gen", "exe": "gen", "display-name": "Generator", "type": "all",
                                  "short-name": "gen", "open-file": "$$FILE$$", "extensions": ["cfg"],
                                  "prj-make-targets": ["config"], "app-make-targets": ["gen"]}]}})");
        static_cast<LumivexEnv &>(*env).setToolDb(lvxtest::scanToolsFolder(home.filePath("editors"), scanned));
        env->clearErrors();

        if (synchronous) {
            EXPECT_TRUE(manager->commit(true, nullptr)) << errorText();
            EXPECT_EQ(done, QList<bool>{true});
        } else {
            ASSERT_TRUE(manager->commit(false, nullptr));
            EXPECT_TRUE(done.isEmpty());
            EXPECT_FALSE(manager->commit(false, nullptr)) << "a second commit while one runs";
            ASSERT_TRUE(lvxtest::waitUntil([&] { return !done.isEmpty(); }));
            QCoreApplication::processEvents();
            EXPECT_EQ(done, QList<bool>{true}) << errorText();
        }
        EXPECT_EQ(manager->commitState(), 2);
        EXPECT_EQ(env->errors().errorCount(), 0) << errorText();

        // Files of the assets.
        EXPECT_TRUE(committedText(app("proj/deps/liba.lvx")).contains("#release-v1.1.0#"));
        EXPECT_FALSE(QFileInfo::exists(app("proj/libs/liba.lvx"))) << "the redundant entry";
        EXPECT_EQ(manager->removedLvxFiles().size(), 1);
        EXPECT_TRUE(QFileInfo::exists(app("proj/libs/liba/export/api.h")));
        EXPECT_TRUE(committedText(app("proj/deps/libb.lvx")).contains("#release-v1.0.0#"));
        EXPECT_TRUE(QFileInfo::exists(app("proj/libs/libb/b.c")));
        EXPECT_FALSE(QFileInfo::exists(app("proj/deps/libc.lvx")));
        EXPECT_FALSE(QFileInfo::exists(app("proj/libs/libc")));
        EXPECT_TRUE(QFileInfo::exists(app("proj/libs/libc.zip"))) << "the removed local asset's backup";
        // The fetched local board moved into the bsps folder under its name.
        EXPECT_TRUE(QFileInfo::exists(app("bsps/TARGET_KB/props.json")));
        EXPECT_FALSE(QFileInfo::exists(app("proj/libs/TARGET_KIT_B")));

        // Generated files, the history, the target and the cache.
        const QString lvxMk = committedText(app("proj/libs/lvx.mk"));
        EXPECT_TRUE(lvxMk.contains("libb")) << lvxMk.toStdString();
        EXPECT_TRUE(lvxMk.contains("config")) << "the editor targets of the second write";
        EXPECT_TRUE(QFileInfo::exists(app("proj/libs/app.mk")));
        EXPECT_TRUE(QFileInfo::exists(app("proj/deps/assetlocks.json")));
        EXPECT_EQ(committedText(app("common.mk")), "TARGET=KB\n");
        EXPECT_EQ(project->target(), "KB") << "reloaded from make";
        EXPECT_TRUE(committedText(app("proj/.lvxqueryapi")).contains("KB"));

        // Exported content with its checksum; the queues are empty.
        EXPECT_EQ(committedText(app("proj/imports/liba/api.h")), "int api;\n");
        EXPECT_EQ(committedText(app("proj/imports/liba.cksum")).trimmed(),
                  directoryChecksum(QDir(app("proj/imports/liba"))));
        EXPECT_TRUE(manager->addedAssets().isEmpty());
        EXPECT_TRUE(manager->updatedAssets().isEmpty());
        EXPECT_TRUE(manager->removedAssets().isEmpty());
    }
}

// A commit that fails before or during the fetch keeps its queues, and the
// next commit of the same manager applies them, taking one completion only.
// The cache is deleted at the start and stays deleted after a failure.
TEST_F(ProjectCommitTest, AFailedCommitKeepsItsQueuesForTheNext)
{
    struct Case
    {
        const char *name;
        bool synchronous;
        std::function<void(ProjectChangeMgr &)> breakIt;
        std::function<void(ProjectChangeMgr &)> repair;
    };
    const QString libb = home.filePath("src/libb");
    const Case cases[] = {
        {"stage 1: a local asset's folder cannot be deleted", true,
         [](ProjectChangeMgr &m) {
             ProjectChangeMgrTestAccess::setTreeRemover(m, [](const QDir &, QString &) { return -1; });
         },
         [](ProjectChangeMgr &m) {
             ProjectChangeMgrTestAccess::setTreeRemover(m, removeDirectoryTree);
         }},
        {"stage 1, asynchronous", false,
         [](ProjectChangeMgr &m) {
             ProjectChangeMgrTestAccess::setTreeRemover(m, [](const QDir &, QString &) { return -1; });
         },
         [](ProjectChangeMgr &m) {
             ProjectChangeMgrTestAccess::setTreeRemover(m, removeDirectoryTree);
         }},
        {"the fetch: a repository is missing", true,
         [libb](ProjectChangeMgr &) { ASSERT_TRUE(QDir().rename(libb, libb + ".away")); },
         [libb](ProjectChangeMgr &) { ASSERT_TRUE(QDir().rename(libb + ".away", libb)); }},
    };
    bool first = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) {
            TearDown();
            QDir(home.filePath("app")).removeRecursively();
            writeApplication();
            done.clear();
            loadApplication();
        }
        first = false;
        const QString cache = app("proj/.lvxqueryapi");
        lvxtest::writeTextFile(cache, "stale\n");
        queueChanges();
        c.breakIt(*manager);
        env->clearErrors();
        int doneBeforeReturn = -1;
        if (c.synchronous) {
            EXPECT_FALSE(manager->commit(true, nullptr));
            doneBeforeReturn = int(done.size());
        } else {
            EXPECT_TRUE(manager->commit(false, nullptr));
            EXPECT_TRUE(done.isEmpty()) << "the end is posted";
            ASSERT_TRUE(lvxtest::waitUntil([&] { return !done.isEmpty(); }));
        }
        if (c.synchronous) {
            EXPECT_EQ(doneBeforeReturn, 1);
        }
        EXPECT_EQ(done, QList<bool>{false});
        EXPECT_EQ(manager->commitState(), 3);
        EXPECT_FALSE(QFileInfo::exists(cache));
        EXPECT_EQ(manager->addedAssets().size(), 2) << "libb and the board stay queued";
        EXPECT_EQ(manager->removedAssets().size(), 1);

        c.repair(*manager);
        env->clearErrors();
        EXPECT_TRUE(manager->commit(true, nullptr)) << errorText();
        // Nothing late arrives from the failed commit.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(done, (QList<bool>{false, true}));
        EXPECT_TRUE(QFileInfo::exists(app("proj/libs/libb/b.c")));
        EXPECT_FALSE(QFileInfo::exists(app("proj/libs/libc")));
        EXPECT_TRUE(QFileInfo::exists(cache));
        EXPECT_TRUE(manager->addedAssets().isEmpty());
    }
}

// Success is decided over the whole error list, entries from before the
// commit included; the invalid-cache variable keeps the cache file as it is.
TEST_F(ProjectCommitTest, ErrorsFromBeforeAndTheInvalidCache)
{
    const QString cache = app("proj/.lvxqueryapi");
    lvxtest::writeTextFile(cache, "stale\n");
    queueChanges();
    env->clearErrors();
    env->errors().append(QueryAPIError(LoggingLevels::ERROR, "earlier"));
    home.environment().set("LVX__GAI_CACHE_INVALID", "1");
    EXPECT_FALSE(manager->commit(true, nullptr));
    EXPECT_EQ(done, QList<bool>{false});
    EXPECT_EQ(errorLines(env->errors()).filter("ERROR:"), QStringList{"ERROR:earlier"});
    EXPECT_EQ(committedText(cache), "stale\n") << "neither deleted nor written";
    // The rest of the commit went through.
    EXPECT_EQ(committedText(app("common.mk")), "TARGET=KB\n");
    EXPECT_TRUE(manager->addedAssets().isEmpty());
}

// With asset references loaded, the commit reloads them from the fetched
// repositories.
TEST_F(ProjectCommitTest, AssetReferencesAreReloaded)
{
    TearDown();
    loadApplication(LoadFlags::ASSET_REFS);
    EXPECT_TRUE(project->assetReferences().isEmpty());
    queueChanges();
    env->clearErrors();
    ASSERT_TRUE(manager->commit(true, nullptr)) << errorText();
    EXPECT_EQ(project->assetReferences().size(), 2) << "liba and libb";
}

// Exported content: a current copy stays as it is (even with files of its
// own), a copy of changed content is replaced, an edited one only after its
// backup.
TEST_F(ProjectCommitTest, ExportedContent)
{
    queueChanges();
    env->clearErrors();
    ASSERT_TRUE(manager->commit(true, nullptr)) << errorText();
    const QString copy = app("proj/imports/liba");
    const QString source = app("proj/libs/liba/export");

    struct Case
    {
        const char *name;
        bool sourceChanged;
        bool copyEdited;
        bool replaced;
        bool backup;
    };
    const Case cases[] = {
        {"current, with a file of the project's", false, true, false, false},
        {"changed content, copy untouched", true, false, true, false},
        {"changed content, copy edited", true, true, true, true},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        // Starts from a current copy.
        ASSERT_TRUE(manager->copyExportedContent());
        QDir(copy).removeRecursively();
        QFile::remove(copy + ".cksum");
        ASSERT_TRUE(manager->copyExportedContent());
        if (c.sourceChanged)
            lvxtest::writeTextFile(source + QStringLiteral("/new%1.h").arg(round), "int n;\n");
        if (c.copyEdited)
            lvxtest::writeTextFile(copy + "/mine.h", "mine\n");
        QStringList zipsBefore = QDir(app("proj/imports")).entryList({"*.zip"});
        env->clearErrors();

        EXPECT_TRUE(manager->copyExportedContent()) << errorText();
        const QStringList zips = QDir(app("proj/imports")).entryList({"*.zip"});
        EXPECT_EQ(zips.size() - zipsBefore.size(), c.backup ? 1 : 0);
        EXPECT_EQ(QFileInfo::exists(copy + "/mine.h"), c.copyEdited && !c.replaced);
        if (c.replaced) {
            EXPECT_EQ(directoryChecksum(QDir(copy)), directoryChecksum(QDir(source)));
            EXPECT_EQ(committedText(copy + ".cksum").trimmed(), directoryChecksum(QDir(copy)));
        }
        EXPECT_EQ(errorLines(env->errors()).filter("INFO:The previous exported content was modified").size(),
                  c.backup ? 1 : 0);
    }
}

// A cloned project may make its imports folder, or a copy in it, a link to
// the user's files: the copy is refused with a clear error, and nothing
// there is backed up, removed or written.
TEST_F(ProjectCommitTest, ExportedContentNeverGoesOutThroughALink)
{
    queueChanges();
    env->clearErrors();
    ASSERT_TRUE(manager->commit(true, nullptr)) << errorText();
    const QString outside = home.filePath("mine");
    struct Case
    {
        const char *name;
        QString link;   // in the project, made a link
        QString target; // the link's text
    };
    const Case cases[] = {
        {"the imports folder", "proj/imports", outside},
        {"the imports folder, up out of the project", "proj/imports", "../../mine"},
        {"the copy in it", "proj/imports/liba", outside + "/liba"},
    };
    // Every name under `folder` with its bytes.
    const auto listing = [](const QString &folder) {
        QStringList lines;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            lines << path + "=" + committedText(path);
        }
        lines.sort();
        return lines;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::writeTextFile(outside + "/liba/api.h", "the user's own\n");
        lvxtest::writeTextFile(outside + "/liba.cksum", "0123\n");
        const QString link = app(c.link);
        ASSERT_TRUE(QDir(link).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(link).absolutePath()));
        ASSERT_TRUE(QFile::link(c.target, link));
        const QStringList before = listing(outside);
        env->clearErrors();

        EXPECT_FALSE(manager->copyExportedContent());
        EXPECT_EQ(listing(outside), before);
        EXPECT_EQ(errorLines(env->errors()).filter("leads out of " + app("proj")).size(), 1) << errorText();

        ASSERT_TRUE(QFile::remove(link));
        ASSERT_TRUE(QDir(outside).removeRecursively());
    }
}

// A fetched asset's export folder is taken from the asset's own tree: one
// that is a link (to the user's files, or back up the tree) is refused with
// an error naming it, and nothing is copied, backed up or removed.
TEST_F(ProjectCommitTest, AnExportFolderThatIsALinkIsRefused)
{
    queueChanges();
    env->clearErrors();
    ASSERT_TRUE(manager->commit(true, nullptr)) << errorText();
    const QString exportFolder = app("proj/libs/liba/export");
    const QString secrets = home.filePath("secrets");
    lvxtest::writeTextFile(secrets + "/secret", "private key\n");
    ASSERT_TRUE(QDir(exportFolder).removeRecursively());
    lvxtest::writeTextFile(home.filePath("plain/api.h"), "int api;\n");
    // Every name under the imports folder with its bytes.
    const auto listing = [this] {
        QStringList lines;
        QDirIterator it(app("proj/imports"), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            lines << path + "=" + committedText(path);
        }
        lines.sort();
        return lines;
    };
    struct Case
    {
        const char *name;
        QString linkText; // empty: a plain folder
    };
    const Case cases[] = {
        {"a link to a folder of the user's", secrets},
        {"a link up to the asset", ".."},
        {"a link up to the libraries", "../.."},
        {"a plain folder", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.linkText.isEmpty())
            ASSERT_TRUE(copyDirectoryRecursively(QDir(home.filePath("plain")), QDir(exportFolder), false));
        else
            ASSERT_TRUE(QFile::link(c.linkText, exportFolder));
        const QStringList before = listing();
        env->clearErrors();

        if (c.linkText.isEmpty()) {
            EXPECT_TRUE(manager->copyExportedContent()) << errorText();
            EXPECT_EQ(committedText(app("proj/imports/liba/api.h")), "int api;\n");
        } else {
            EXPECT_FALSE(manager->copyExportedContent());
            EXPECT_EQ(listing(), before);
            EXPECT_EQ(errorLines(env->errors()).filter("ERROR:" + exportFolder + ": ").size(), 1)
                << errorText();
            ASSERT_TRUE(QFile::remove(exportFolder));
        }
    }
}

// An asset folder inside the project is reached through the project's tree:
// a link on its way (the asset's folder, or the libraries folder, leading to
// a folder of the user's) is refused with an error naming it, and nothing of
// where it leads is copied into the project.
TEST_F(ProjectCommitTest, AnAssetFolderReachedThroughALinkIsRefused)
{
    queueChanges();
    env->clearErrors();
    ASSERT_TRUE(manager->commit(true, nullptr)) << errorText();
    const QString copy = app("proj/imports/liba");
    const QString before = directoryChecksum(QDir(copy));
    struct Case
    {
        const char *name;
        QString linked; // moved aside, with a link to a folder of the user's in its place
        QString userFolder; // holds "liba/export" or "export"
    };
    const Case cases[] = {
        {"the asset's folder", app("proj/libs/liba"), home.filePath("theirs/liba")},
        {"the libraries folder", app("proj/libs"), home.filePath("theirs")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::writeTextFile(home.filePath("theirs/liba/export/api.h"), "the user's own\n");
        ASSERT_TRUE(QDir().rename(c.linked, c.linked + ".aside"));
        ASSERT_TRUE(QFile::link(c.userFolder, c.linked));
        env->clearErrors();

        EXPECT_FALSE(manager->copyExportedContent());
        EXPECT_EQ(directoryChecksum(QDir(copy)), before);
        EXPECT_EQ(errorLines(env->errors()).filter("ERROR:" + app("proj/libs/liba") + ": ").size(), 1) << errorText();

        ASSERT_TRUE(QFile::remove(c.linked));
        ASSERT_TRUE(QDir().rename(c.linked + ".aside", c.linked));
        ASSERT_TRUE(QDir(home.filePath("theirs")).removeRecursively());
    }
}

// An asset whose "export" is a file or a fifo exports nothing: the
// commit goes on without an error and the project's copy stays as it is.
TEST_F(ProjectCommitTest, AnExportThatIsNoFolderExportsNothing)
{
    queueChanges();
    env->clearErrors();
    ASSERT_TRUE(manager->commit(true, nullptr)) << errorText();
    const QString exportFolder = app("proj/libs/liba/export");
    const QString copy = app("proj/imports/liba");
    const QByteArray exportName = QFile::encodeName(exportFolder);
    struct Case
    {
        const char *name;
        std::function<bool()> place;
    };
    const Case cases[] = {
        {"a file", [&] {
             lvxtest::writeTextFile(exportFolder, "#!/bin/sh\n");
             return QFileInfo(exportFolder).isFile();
         }},
        {"a fifo", [&] { return ::mkfifo(exportName.constData(), 0600) == 0; }},
    };
    ASSERT_TRUE(QDir(exportFolder).removeRecursively());
    const QString before = directoryChecksum(QDir(copy));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.place());
        env->clearErrors();

        EXPECT_TRUE(manager->copyExportedContent()) << errorText();
        EXPECT_TRUE(env->errors().isEmpty()) << errorText();
        EXPECT_EQ(directoryChecksum(QDir(copy)), before);
        ASSERT_TRUE(QFile::remove(exportFolder));
    }
}

// Content nested deeper than a checksum walks is never taken as current: a
// copy that deep counts as modified, so an edit at its deep end is never
// removed without a backup (and the backup, as deep, fails: nothing is
// removed); an export that deep is not copied over the copy in place.
TEST_F(ProjectCommitTest, ContentTooDeepToChecksumIsKeptWhole)
{
    queueChanges();
    env->clearErrors();
    ASSERT_TRUE(manager->commit(true, nullptr)) << errorText();
    const QString copy = app("proj/imports/liba");
    const QString source = app("proj/libs/liba/export");
    // Every name under the imports folder with its bytes.
    const auto listing = [this] {
        QStringList lines;
        QDirIterator it(app("proj/imports"), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            lines << path + "=" + committedText(path);
        }
        lines.sort();
        return lines;
    };
    const int tooDeep = outsideTreeDepthLimit + 1;
    struct Case
    {
        const char *name;
        QString deep;      // the folder that gets a chain too deep to walk
        QByteArray leaf;   // the file at its deep end
        bool keepChecksum; // whether the copy's checksum file stays
        QString failed;    // the folder the error names
    };
    const Case cases[] = {
        {"an edit deep in the copy, its checksum recorded", copy, "mine.h", true, copy},
        {"an edit deep in the copy, no checksum recorded", copy, "mine.h", false, copy},
        {"an export nested too deep", source, "deep.h", true, source},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(manager->copyExportedContent()) << errorText();
        ASSERT_TRUE(lvxtest::makeFolderChain(c.deep, tooDeep, c.leaf, "the deep end\n"));
        // The export changed too, so that only the checksums decide.
        lvxtest::writeTextFile(source + "/new.h", "int n;\n");
        if (!c.keepChecksum)
            ASSERT_TRUE(QFile::remove(copy + ".cksum"));
        const QStringList before = listing();
        env->clearErrors();

        EXPECT_FALSE(manager->copyExportedContent());
        // Compared whole, without printing hundreds of nested names.
        EXPECT_TRUE(listing() == before) << "the imports folder changed";
        EXPECT_TRUE(lvxtest::folderChainStands(c.deep, tooDeep, c.leaf));
        const QString deepest = c.failed + QStringLiteral("/d").repeated(tooDeep);
        EXPECT_EQ(errorLines(env->errors())
                      .filter(QStringLiteral("ERROR:%1: nested deeper than %2 folder levels")
                                  .arg(deepest)
                                  .arg(outsideTreeDepthLimit))
                      .size(),
                  1)
            << errorText();

        lvxtest::removeFolderChain(c.deep, c.leaf);
        ASSERT_TRUE(QFile::remove(source + "/new.h"));
    }
}

// The checksum beside a copy is the project's, from wherever it came: one
// that is not a regular file, or is too large, records nothing, so the copy
// is backed up and made again with a checksum file of its own.
TEST_F(ProjectCommitTest, RefusedChecksumFilesRecordNothing)
{
    queueChanges();
    env->clearErrors();
    ASSERT_TRUE(manager->commit(true, nullptr)) << errorText();
    const QString copy = app("proj/imports/liba");
    const QString checksumFile = copy + ".cksum";
    for (const lvxtest::RefusedFile &refused : lvxtest::refusedFiles) {
        SCOPED_TRACE(refused.name);
        ASSERT_TRUE(manager->copyExportedContent());
        const QByteArray current = (directoryChecksum(QDir(copy)) + "\n").toUtf8();
        ASSERT_TRUE(refused.place(checksumFile, readcaps::checksumText, current));
        const qsizetype zipsBefore = QDir(app("proj/imports")).entryList({"*.zip"}).size();
        env->clearErrors();

        EXPECT_TRUE(manager->copyExportedContent()) << errorText();
        EXPECT_EQ(QDir(app("proj/imports")).entryList({"*.zip"}).size(), zipsBefore + 1);
        EXPECT_FALSE(QFileInfo(checksumFile).isSymLink());
        EXPECT_EQ(committedText(checksumFile).toUtf8(), current);
    }
}

// Queued board folders are copied under their names, with the
// application's template files; a name that would leave the bsps folder is
// refused; the queue is emptied whatever the outcome.
TEST_F(ProjectCommitTest, ImportedBoardFolders)
{
    struct Case
    {
        const char *name;
        QString queuedName;
        QString folder; // the board folder made in bsps, empty when refused
        bool ok;
    };
    const Case cases[] = {
        {"no name: the folder's own without TARGET_", "", "TARGET_xyz", true},
        {"a name", "mine", "TARGET_mine", true},
        {"a name leaving the folder", "x/../../../up", "", false},
        {"a folder gone since it was queued", "gone", "", false},
    };
    lvxtest::writeTextFile(home.filePath("outside/TARGET_xyz/bsp.mk"), "X=1\n");
    lvxtest::writeTextFile(app("templates/TARGET_mine/config.cfg"), "cfg\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        env->clearErrors();
        const QString source = home.filePath(c.queuedName == "gone" ? "outside/TARGET_gone" : "outside/TARGET_xyz");
        manager->addBspCopy(QDir(source), c.queuedName);
        EXPECT_EQ(manager->copyImportedBsps(), c.ok) << errorText();
        EXPECT_TRUE(manager->customBspImportList().isEmpty());
        if (c.ok) {
            EXPECT_EQ(committedText(app("bsps/" + c.folder + "/bsp.mk")), "X=1\n");
        } else if (c.queuedName == "gone") {
            EXPECT_EQ(errorLines(env->errors()),
                      QStringList{"ERROR:Failed to copy files from " + source + " to " + app("bsps/TARGET_gone")});
            EXPECT_FALSE(QFileInfo::exists(app("bsps/TARGET_gone")));
        } else {
            EXPECT_EQ(errorLines(env->errors()).filter("ERROR:The target name 'x/../../../up' is not valid").size(),
                      1);
            EXPECT_FALSE(QFileInfo::exists(home.filePath("up")));
        }
    }
    EXPECT_EQ(committedText(app("bsps/TARGET_mine/config.cfg")), "cfg\n") << "the template files";
    EXPECT_EQ(errorLines(env->errors()).filter("WARNING:").size(), 0);
}

// Importing over a board of the project keeps that board's edits in a
// backup beside it; an import that breaks off leaves the board and the bsps
// folder as they were.
TEST_F(ProjectCommitTest, ImportingOverABoard)
{
    const QString board = app("bsps/TARGET_KIT_A");
    const QString source = home.filePath("outside/TARGET_KIT_A");
    lvxtest::writeTextFile(board + "/bsp.mk", "edited\n");
    lvxtest::writeTextFile(board + "/mine.c", "mine\n");
    lvxtest::writeTextFile(source + "/bsp.mk", "new\n");
    lvxtest::writeTextFile(source + "/big.bin", QByteArray(4096, 'b'));
    const auto entries = [](const QString &path) {
        return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    };
    const QStringList boardsBefore = entries(app("bsps"));

    env->clearErrors();
    manager->addBspCopy(QDir(source), QString());
    {
        lvxtest::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.isSet());
        EXPECT_FALSE(manager->copyImportedBsps());
    }
    // The failure says which file and why.
    EXPECT_EQ(errorLines(env->errors()),
              (QStringList{"ERROR:Failed to copy files from " + source + " to " + board,
                           "ERROR:" + app("bsps/.TARGET_KIT_A.staging/big.bin") + ": File too large"}));
    EXPECT_EQ(entries(app("bsps")), boardsBefore);
    EXPECT_EQ(entries(board), (QStringList{"bsp.mk", "mine.c", "props.json"}));
    EXPECT_EQ(committedText(board + "/bsp.mk"), "edited\n");

    env->clearErrors();
    manager->addBspCopy(QDir(source), QString());
    EXPECT_TRUE(manager->copyImportedBsps()) << errorText();
    EXPECT_EQ(errorLines(env->errors()),
              QStringList{"INFO:A backup of the replaced BSP has been created at " + board + ".zip"});
    EXPECT_EQ(entries(board), (QStringList{"big.bin", "bsp.mk", "mine.c", "props.json"}));
    EXPECT_EQ(committedText(board + "/bsp.mk"), "new\n");
    const QString unpacked = home.filePath("unpacked");
    ASSERT_FALSE(JlCompress::extractDir(board + ".zip", unpacked).isEmpty());
    EXPECT_EQ(entries(unpacked), (QStringList{"bsp.mk", "mine.c", "props.json"}));
    EXPECT_EQ(committedText(unpacked + "/bsp.mk"), "edited\n");
    EXPECT_EQ(entries(app("bsps")), boardsBefore + QStringList{"TARGET_KIT_A.zip"});
}

} // namespace
