// The sources of a new application: template folders and repositories put
// into the application folder, and boards queued into a project's change
// manager.
#include "queryapi/changes/appsource.h"
#include "queryapi/changes/bspsource.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/assets/assetmgr.h"
#include "queryapi/assets/gitjobcmdmgr.h"
#include "queryapi/changes/projectchangemgr.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/logger.h"
#include "queryapi/manifestdb/appitem.h"
#include "queryapi/manifestdb/bspitem.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/manifestdb/manifestgroup.h"
#include "queryapi/queryapierror.h"
#include "queryapi/settings/settingids.h"

#include "support/queryapi/errorlines.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/git/gitrepobuilder.h"
#include "support/queryapi/manifestdbbuilders.h"
#include "support/queryapi/mapsettings.h"
#include "support/queryapi/projectfixture.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QUrl>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;

namespace {

// What one application source reported.
struct AcquiredRecord
{
    QStringList output;
    QList<bool> acquired;
};

void recordSource(AppSource &source, AcquiredRecord &record)
{
    QObject::connect(&source, &AppSource::streamStdout, [&record](const QString &t) { record.output << t; });
    QObject::connect(&source, &AppSource::appAcquired, [&record](bool ok) { record.acquired << ok; });
}

template <typename Item>
std::shared_ptr<const Item> firstItem(const lvxtest::DbGroup &group)
{
    const ManifestGroupPtr made = lvxtest::makeDbGroup(group);
    return std::dynamic_pointer_cast<const Item>(made->items().first());
}

TEST(AppSourceFolder, CopiesTheTemplateWithoutLaunchConfigurations)
{
    struct Case
    {
        const char *name;
        bool templateExists;
        bool collision;
        bool ok;
    };
    const Case cases[] = {
        {"a template with launch configurations", true, false, true},
        {"a missing template", false, false, false},
        {"a file of the template already in the target", true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::TemporaryHome home;
        const QString templ = home.filePath("templ");
        const QString target = home.filePath("new/app");
        if (c.templateExists) {
            lvxtest::writeTextFile(templ + "/Makefile", "all:\n");
            lvxtest::writeTextFile(templ + "/.hidden", "h\n");
            lvxtest::writeTextFile(templ + "/.lvxLaunchConfigs/run.launch", "x\n");
        }
        if (c.collision)
            lvxtest::writeTextFile(target + "/Makefile", "mine\n");
        QueryAPIErrorList errors;
        AppSourceFolder source(&errors, QDir(templ));
        EXPECT_EQ(source.description(), templ);
        AcquiredRecord record;
        recordSource(source, record);

        EXPECT_EQ(source.acquire(QDir(target), nullptr), c.ok);
        EXPECT_EQ(record.acquired, QList<bool>{c.ok});
        const QString message = QString(c.ok ? "Copied %1 to %2." : "Error copying %1 to %2.").arg(templ, target);
        EXPECT_EQ(record.output, (QStringList{QString("Copying %1 to %2.").arg(templ, target), message}));
        EXPECT_EQ(errorLines(errors), c.ok ? QStringList() : QStringList{"ERROR:" + message});
        if (c.ok) {
            EXPECT_TRUE(QFileInfo::exists(target + "/.hidden"));
            EXPECT_FALSE(QFileInfo::exists(target + "/.lvxLaunchConfigs"));
        }
        if (!c.templateExists) {
            EXPECT_FALSE(QFileInfo::exists(target)) << "nothing made for a missing template";
        }
    }
}

class AppSourceGitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        for (const char *name : {"LVX_GETLIBS_FORCE_UPDATE", "GIT_CONFIG_GLOBAL"})
            home.environment().unset(name);
        const QString tools = lvxtest::makeToolsFolder(home.path(), "tools",
                                                       lvxtest::ShellBash | lvxtest::ShellGit
                                                           | lvxtest::ShellGitScriptTools);
        gitJobs = std::make_shared<GitJobCmdMgr>(&logger, nullptr, 2);
        gitJobs->setToolsDir(tools);
        lvxtest::pointLibgit2At(home.path());
        settings = std::make_shared<lvxtest::MapSettings>(
            QMap<int, QVariant>{{settingid::LocalContentPath, home.filePath("lcs")},
                                {settingid::GlobalContentPath, home.filePath("global")}});
        lvxtest::GitRepoBuilder templ(home.filePath("src/templ"));
        templ.writeFile("Makefile", "all:\n");
        templ.commit("first");
        templ.tag("release-v1.0.0");
        db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
        assets = std::make_shared<AssetMgr>(&logger, &errors, db, gitJobs, home.filePath("new"),
                                            home.filePath("new/libs"), home.filePath("shared"),
                                            home.filePath("offline"), home.filePath("global"));
    }

    void TearDown() override
    {
        assets.reset();
        gitJobs.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::shared_ptr<const AppItem> templateItem(const QString &uri)
    {
        return firstItem<AppItem>({lvxtest::GroupKind::Application, "templ", uri});
    }

    lvxtest::TemporaryHome home;
    Logger logger;
    QueryAPIErrorList errors;
    std::shared_ptr<GitJobCmdMgr> gitJobs;
    std::shared_ptr<ISettings> settings;
    std::shared_ptr<ManifestDbMaker> db;
    std::shared_ptr<AssetMgr> assets;
};

TEST_F(AppSourceGitTest, TheTemplateArrivesWithoutItsGitFolder)
{
    const auto item = templateItem(QUrl::fromLocalFile(home.filePath("src/templ")).toString());
    ASSERT_TRUE(item);
    AppSourceGit source(&errors, item, assets, GitQuietPolicy(1), settings);
    AcquiredRecord record;
    recordSource(source, record);
    const QString target = home.filePath("new/app");
    ASSERT_TRUE(source.acquire(QDir(target), nullptr));
    ASSERT_TRUE(lvxtest::waitUntil([&] { return !record.acquired.isEmpty(); }));
    EXPECT_EQ(record.acquired, QList<bool>{true}) << errorLines(errors).join('\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(target + "/Makefile"));
    EXPECT_FALSE(QFileInfo::exists(target + "/.git"));
    EXPECT_FALSE(record.output.isEmpty()) << "git's output is relayed";
}

TEST_F(AppSourceGitTest, RefusedAndFailedFetches)
{
    struct Case
    {
        const char *name;
        QString uri;
        bool started;
        QString error;
    };
    const QString missing = QUrl::fromLocalFile(home.filePath("src/missing")).toString();
    const Case cases[] = {
        // The manager refuses the request: no job, so no completion would come.
        {"unknown lvx name", "lvx:nothere", false, "ERROR:Could not fetch asset"},
        {"missing repository", missing, true, "ERROR:error cloning git asset '" + missing + "'-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        AppSourceGit source(&errors, templateItem(c.uri), assets, GitQuietPolicy(1), settings);
        AcquiredRecord record;
        recordSource(source, record);
        EXPECT_EQ(source.acquire(QDir(home.filePath("new/app")), nullptr), c.started);
        if (c.started) {
            ASSERT_TRUE(lvxtest::waitUntil([&] { return !record.acquired.isEmpty(); }));
        }
        EXPECT_EQ(record.acquired, QList<bool>{false});
        EXPECT_EQ(errorLines(errors).filter(c.error).size(), 1) << errorLines(errors).join('\n').toStdString();
    }
}

TEST(ApplicationSources, DescriptionsShowNoUserInfo)
{
    const QString uri = "https://user:secret@example.com/group/repo.git";
    const QString shown = "https://example.com/group/repo.git";
    Logger logger;
    QueryAPIErrorList errors;
    auto assets = std::make_shared<AssetMgr>(&logger, &errors, nullptr, nullptr, "/p", "/p/libs", "/s", "/o", "/g");
    AppSourceGit app(&errors, firstItem<AppItem>({lvxtest::GroupKind::Application, "templ", uri}), assets,
                     GitQuietPolicy(1), nullptr);
    EXPECT_EQ(app.description(), shown);
    const auto board = firstItem<BspItem>({lvxtest::GroupKind::Board, "TARGET_KIT_B", uri});
    EXPECT_EQ(BspSourceGit(&errors, board, QString()).description(), shown);
    EXPECT_EQ(BspSourceGit(&errors, board, "KB").description(), shown + " (KB)");
    EXPECT_EQ(BspSourceFolder(&errors, QDir("/b/TARGET_X"), QString()).description(), "/b/TARGET_X");
    EXPECT_EQ(BspSourceFolder(&errors, QDir("/b/TARGET_X"), "Y").description(), "/b/TARGET_X (Y)");
}

// Boards queued into a project's change manager and made active.
class BspSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixture.environment());
        db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
        db->addGroup(lvxtest::makeDbGroup({lvxtest::GroupKind::Board, "TARGET_KIT_B", "https://h/TARGET_KIT_B.git"}),
                     2);
        db->addGroup(lvxtest::makeDbGroup({lvxtest::GroupKind::Board, "TARGET_OLD", "https://h/TARGET_OLD.git", 0,
                                           {"release-v1.0.0"}, {1}}),
                     2);
        env().setManifestDb(db);
        env().setAppInfo(fixture.app());
        env().recordLoaded(LoadFlags::APP_INFO | LoadFlags::MANIFEST_DATA);
        fixture.writeFile("bsps/TARGET_KIT_A/bsp.mk");
        fixture.writeFile("bsps/TARGET_KIT_A/props.json", R"({"name": "board"})");
        project = fixture.addProject("proj", 2);
        project->setProjectName("proj");
        QueryAPIErrorList scanErrors;
        ASSERT_TRUE(project->createDepsDir(scanErrors, {}, {}));
        manager
            = std::make_shared<ProjectChangeMgr>(logger, errors, *project, nullptr, GitQuietPolicy(1), 0, QString());
        manager->reloadWorkingState();
    }

    LumivexEnv &env() { return *static_cast<LumivexEnv *>(fixture.environment()); }

    lvxtest::ProjectFixture fixture;
    std::shared_ptr<ManifestDbMaker> db;
    std::shared_ptr<ProjectInfo> project;
    Logger logger;
    QueryAPIErrorList errors;
    std::shared_ptr<ProjectChangeMgr> manager;
};

TEST_F(BspSourceTest, FolderBoardNames)
{
    struct Case
    {
        const char *name;
        QString folder;
        QString given;
        QString target;
    };
    const Case cases[] = {
        {"TARGET_ dropped from the folder's name", "outside/TARGET_abc", QString(), "abc"},
        {"a given name unchanged", "outside/TARGET_abc", "mine", "mine"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        manager->cancelAll();
        fixture.writeFile(c.folder + "/bsp.mk");
        fixture.writeFile(c.folder + "/props.json", R"({"name": "abc"})");
        BspSourceFolder source(&errors, QDir(fixture.path(c.folder)), c.given);
        EXPECT_TRUE(source.acquire(manager)) << errorLines(errors).join('\n').toStdString();
        ASSERT_EQ(manager->customBspImportList().size(), 1);
        EXPECT_EQ(manager->customBspImportList().first().name, c.target);
        EXPECT_EQ(manager->activeTarget(), c.target);
    }
}

TEST_F(BspSourceTest, ManifestBoards)
{
    struct Case
    {
        const char *name;
        QString repo;
        QString given;
        int location;
        QString folder; // the board's folder name in the project
    };
    const Case cases[] = {
        {"flow 2, no name", "TARGET_KIT_B", QString(), LocalLocation, "APP_KIT_B"},
        {"flow 2, a name", "TARGET_KIT_B", "KB", LocalLocation, "KB"},
        {"flow 1", "TARGET_OLD", QString(), SharedLocation, "APP_OLD"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        manager->cancelAll();
        errors.clear();
        const auto item = std::dynamic_pointer_cast<const BspItem>(db->getGroup(c.repo)->items().first());
        ASSERT_TRUE(item);
        BspSourceGit source(&errors, item, c.given);
        EXPECT_TRUE(source.acquire(manager)) << errorLines(errors).join('\n').toStdString();
        ASSERT_EQ(manager->addedAssets().size(), 1);
        EXPECT_EQ(manager->addedAssets().first()->locationKind(), c.location);
        EXPECT_EQ(manager->bspNameByRepo().value(c.repo), c.folder);
        EXPECT_EQ(manager->activeTarget(), c.repo.mid(7));
    }
}

} // namespace
