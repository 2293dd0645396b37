// Project information: the project id file, boards, device support, the
// device database, documentation and the change manager.
#include "queryapi/app/appinfo.h"
#include "queryapi/app/appprojectdataset.h"
#include "queryapi/app/bspinstance.h"
#include "queryapi/app/globalcontentmgr.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/assets/gitjobcmdmgr.h"
#include "queryapi/changes/projectchangemgr.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/manifestdb/libgroup.h"
#include "queryapi/manifestdb/libitem.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/documentationentry.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/filesizelimit.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/projectfixture.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;
using lvxtest::ProjectFixture;

namespace {

// The fixture starts with an environment but no project. Each test writes its files first and then
// adds or scans the project, since the scan sees only what is on disk at that time.
class ProjectInfoTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(fixture.environment()); }

    // Adds the project and runs the scan that finds its requests and boards. The check is an
    // EXPECT because ASSERT cannot be used in a function that returns a value; a failed scan still
    // hands back the project.
    std::shared_ptr<ProjectInfo> scannedProject(const QString &name)
    {
        auto project = fixture.addProject(name);
        QueryAPIErrorList scanErrors;
        EXPECT_TRUE(project->createDepsDir(scanErrors, {}, {})) << errorLines(scanErrors).join('\n').toStdString();
        return project;
    }

    // Receives the errors of the change manager calls; scannedProject() uses a list of its own.
    QueryAPIErrorList errors;
    ProjectFixture fixture;
};

// A missing file and a file without a usable id differ: the first gives a fixed default id, the
// second an empty one.
TEST_F(ProjectInfoTest, ProjectIdFromTheProjectInfoFile)
{
    struct Case
    {
        const char *name;
        const char *content; // null: no file
        QString id;
    };
    // Only a text value in an object counts, and it is taken as it stands, braces included. The
    // number 12 is not turned into text, and neither broken JSON nor an array falls back to the
    // default id.
    const Case cases[] = {
        {"no file", nullptr, "844f8365-1086-443e-85a2-f240dbf5da4d"},
        {"an id", R"({"project-id": "{abc}", "other": 1})", "{abc}"},
        {"empty object", "{}", ""},
        {"empty id", R"({"project-id": ""})", ""},
        {"number as id", R"({"project-id": 12})", ""},
        {"not JSON", "project-id", ""},
        {"an array", R"(["project-id"])", ""},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder of its own, proj0, proj1 and so on, so "no file" cannot meet a
        // file of another case.
        const QString name = QString("proj%1").arg(index++);
        fixture.makeDir(name);
        if (c.content)
            fixture.writeFile(name + "/project_info.json", c.content);
        EXPECT_EQ(fixture.addProject(name)->projectId(), c.id);
    }
}

TEST_F(ProjectInfoTest, CreateProjectIdWritesOneBracedMember)
{
    const auto project = fixture.addProject("proj");
    ASSERT_TRUE(project->createProjectId());
    // A UUID in braces with lowercase hex digits in groups of 8, 4, 4, 4 and 12.
    static const QRegularExpression braced("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$");
    EXPECT_TRUE(braced.match(project->projectId()).hasMatch()) << project->projectId().toStdString();

    QFile file(fixture.path("proj/project_info.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    // The id must be the file's only member, and adding the same folder again must give the id
    // that was just written.
    EXPECT_EQ(object.keys(), QStringList{"project-id"});
    EXPECT_EQ(object.value("project-id").toString(), project->projectId());
    EXPECT_EQ(fixture.addProject("proj")->projectId(), project->projectId());
}

// The file is replaced whole or not at all: a write that fails part-way
// leaves the old id on disk and in the project.
TEST_F(ProjectInfoTest, FailedCreateProjectIdKeepsTheOldFile)
{
    // This file is already longer than the limit set below. That does no harm, as the limit stops
    // writing and not reading.
    const QByteArray old = R"({"project-id": "{old-id}"})";
    fixture.writeFile("proj/project_info.json", old);
    const auto project = fixture.addProject("proj");
    {
        // The new id alone has 38 characters with its braces, so its file cannot fit in 16 and the
        // write stops part-way. The block ends the limit's scope before the checks that follow.
        lvxtest::FileSizeLimit limit(16);
        // Without the limit the id would be written normally and the test would show nothing about
        // failure.
        ASSERT_TRUE(limit.isSet());
        EXPECT_FALSE(project->createProjectId());
    }
    EXPECT_EQ(project->projectId(), "{old-id}");
    QFile file(fixture.path("proj/project_info.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), old);
    // Hidden files are listed too, so a temporary file left over from the failed write would be
    // noticed.
    EXPECT_EQ(QDir(fixture.path("proj")).entryList(QDir::Files | QDir::Hidden), QStringList{"project_info.json"});
}

// Shows how a request's location becomes a folder, both by the project's own methods and by the
// static one that is handed the folders, and how requests are found again by name or by folder.
TEST_F(ProjectInfoTest, AssetLocations)
{
    fixture.writeFile("proj/deps/lib.lvx", ProjectFixture::localRequest("lib"));
    // The repo name and the last part of the location differ on purpose here and in the next file,
    // so the lookups by name below show which of them counts.
    fixture.writeFile("proj/deps/db.lvx", "https://h/db#release-v1.0.0#$$GLOBAL$$/device-db/release-v1.0.0\n");
    fixture.writeFile("proj/deps/first.lvx", "https://h/twice#t#$$LOCAL$$/twice-a\n");
    fixture.makeDir("proj/libs/lib");
    const auto project = scannedProject("proj");
    const QString global = fixture.home().filePath("global");

    struct Case
    {
        const char *name;
        AssetRequestPtr request;
        QString path;
        QString parent;
    };
    // $$LOCAL$$ stands for the project's libs folder and $$GLOBAL$$ for the global folder; a
    // location without either is taken from the project folder, so "sub/x" gives proj/sub/x. The
    // parent is one level up, which for a global asset is the folder that holds its versions. Most
    // of these folders do not exist, as the path is worked out and not looked up.
    const Case cases[] = {
        {"local", AssetRequest::create("https://h/lib", "t", "$$LOCAL$$/lib", true), fixture.path("proj/libs/lib"),
         fixture.path("proj/libs")},
        {"global", AssetRequest::create("https://h/db", "t", "$$GLOBAL$$/device-db/t", false),
         global + "/device-db/t", global + "/device-db"},
        {"project", AssetRequest::create("https://h/x", "t", "sub/x", true), fixture.path("proj/sub/x"),
         fixture.path("proj/sub")},
        // A location that leaves its folder names no folder at all, not "/".
        {"leaving its folder", std::make_shared<AssetRequest>(QUrl("https://h/x"), "t", "x", LocalLocation, "../../x", true),
         "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A request that could not be created is null and would crash the lines below.
        ASSERT_TRUE(c.request);
        EXPECT_EQ(project->assetPath(*c.request), c.path);
        EXPECT_EQ(project->assetParentDir(*c.request), c.parent);
        // Given the same folders, the static form must agree with the project's own result, also
        // for the location that names no folder.
        EXPECT_EQ(ProjectInfo::assetPathIn(*c.request, fixture.path("proj"), fixture.path("proj/libs"), "", global,
                                           project->settings()),
                  c.path);
    }

    EXPECT_EQ(project->requestPathByName("device-db"), global + "/device-db/release-v1.0.0");
    EXPECT_EQ(project->requestParentByName("device-db"), global + "/device-db");
    EXPECT_EQ(project->requestPathByName("twice-a"), fixture.path("proj/libs/twice-a"));
    EXPECT_EQ(project->requestPathByName("none"), QString());
    ASSERT_TRUE(project->requestForDir(QDir(fixture.path("proj/libs/lib"))));
    EXPECT_EQ(project->requestForDir(QDir(fixture.path("proj/libs/lib")))->repoName(), "lib");
    // Only the asset's own folder matches; the libs folder above it belongs to no request.
    EXPECT_FALSE(project->requestForDir(QDir(fixture.path("proj/libs"))));
}

// Two boards share the exact name TARGET_KIT_A, one inside the project and one beside it, and a
// third differs only in case. The one inside the project wins.
TEST_F(ProjectInfoTest, CurrentBoardIsTheFirstOfTheTargetsExactName)
{
    fixture.writeFile("proj/boards/TARGET_KIT_A/bsp.mk");
    fixture.writeFile("proj/boards/TARGET_KIT_A/props.json", R"({"name": "board"})");
    fixture.writeFile("bsps/TARGET_KIT_A/bsp.mk");
    fixture.writeFile("bsps/TARGET_KIT_A/props.json", R"({"name": "board"})");
    fixture.writeFile("bsps/TARGET_kit_A/bsp.mk");
    fixture.writeFile("bsps/TARGET_kit_A/props.json", R"({"name": "board"})");
    const auto project = scannedProject("proj");
    // All three must be found before the choice between them means anything. On a file system that
    // ignores case, the two folders under bsps would be one and the count would be 2.
    ASSERT_EQ(project->bspInstances().size(), 3);

    ASSERT_TRUE(project->currentBspInstance());
    EXPECT_EQ(project->currentBspInstance()->directory().absolutePath(), fixture.path("proj/boards/TARGET_KIT_A"));
    EXPECT_TRUE(project->hasBspInstanceAt(fixture.path("bsps/TARGET_kit_A")));
    // The folder above the boards is not a board itself.
    EXPECT_FALSE(project->hasBspInstanceAt(fixture.path("bsps")));
    // A new target takes effect without another scan, and case counts: kit_A picks the third
    // board, not the first. KIT_B has no board, which gives null and not some other board.
    project->setTarget("kit_A");
    EXPECT_EQ(project->currentBspInstance()->directory().absolutePath(), fixture.path("bsps/TARGET_kit_A"));
    project->setTarget("KIT_B");
    EXPECT_FALSE(project->currentBspInstance());
}

// deviceSupportDirs() adds the folders it finds to the caller's list and returns their kind. One
// kind wins for the whole project: folders of the weaker kind are not mixed in.
TEST_F(ProjectInfoTest, DeviceSupportDirs)
{
    struct Asset
    {
        const char *name;
        const char *props; // null: none
        bool deviceSupportXml;
    };
    struct Case
    {
        const char *name;
        QList<Asset> assets;
        const char *searchPath; // LVX_DEVICESUPPORT_SEARCH_PATH, null: no data set
        int kind;
        // Expected folders relative to the project, without the entry that was in the list before;
        // only when nothing is found is that entry, "kept", expected itself.
        QStringList dirs;
    };
    // In the first case "xml" is left out because two other assets have the plain flag, and "on2"
    // counts by its flag although it also has a devicesupport.xml. In the third the asset offers
    // neither, so the search path decides, and the folder of the file it names is the result.
    const Case cases[] = {
        {"plain true wins over devicesupport.xml",
         {{"xml", nullptr, true}, {"on", R"({"configurator_support": true})", false},
          {"on2", R"({"configurator_support": true})", true}},
         nullptr, ProjectInfo::ConfiguratorSupport, {"libs/on", "libs/on2"}},
        {"the object form does not count here",
         {{"obj", R"({"configurator_support": {"enabled": true}})", false}, {"xml", nullptr, true}},
         nullptr, ProjectInfo::DeviceSupportXml, {"libs/xml"}},
        {"search path of the data set", {{"plain", R"({"name": "plain"})", false}}, "dsl/devicesupport.xml",
         ProjectInfo::DeviceSupportXml, {"dsl"}},
        {"search path naming nothing", {}, "none/devicesupport.xml", ProjectInfo::NoDeviceSupport, {"kept"}},
        // Named by make output: a folder of the project, not a resource.
        {"search path starting with ':'", {}, ":dsl/devicesupport.xml", ProjectInfo::DeviceSupportXml, {":dsl"}},
        {"nothing at all", {}, nullptr, ProjectInfo::NoDeviceSupport, {"kept"}},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString("proj%1").arg(index++);
        // These two folders exist in every case but are found only when the search path names
        // them, as the last case shows.
        fixture.writeFile(name + "/dsl/devicesupport.xml");
        // Qt reads a path that starts with ':' as a resource, so a real folder of that name shows
        // that it is looked up in the project.
        fixture.writeFile(name + "/:dsl/devicesupport.xml");
        for (const Asset &asset : c.assets) {
            fixture.writeFile(name + "/deps/" + asset.name + ".lvx", ProjectFixture::localRequest(asset.name));
            fixture.makeDir(name + "/libs/" + asset.name);
            if (asset.props)
                fixture.writeFile(name + "/libs/" + asset.name + "/props.json", asset.props);
            if (asset.deviceSupportXml)
                fixture.writeFile(name + "/libs/" + asset.name + "/devicesupport.xml");
        }
        const auto project = scannedProject(name);
        // The data set is given after the scan, and a case without a search path sets none at all.
        if (c.searchPath) {
            AppProjectDataSet data;
            data.setVariable("LVX_DEVICESUPPORT_SEARCH_PATH", c.searchPath);
            project->setDataSet(data);
        }

        // An entry already in the list must survive when nothing is found.
        QList<QDir> dirs{QDir(fixture.path(name + "/kept"))};
        EXPECT_EQ(project->deviceSupportDirs(dirs), c.kind);
        QStringList relative;
        // With a found kind the first entry is skipped and the rest compared; with none the whole
        // list is compared. For {"kept", "libs/on", "libs/on2"} that leaves the two libs folders.
        for (const QDir &dir : dirs.mid(c.kind == ProjectInfo::NoDeviceSupport ? 0 : 1))
            relative.append(QDir(fixture.path(name)).relativeFilePath(dir.absolutePath()));
        EXPECT_EQ(relative, c.dirs);
    }
}

// The check of a single folder is wider than the one above: here the object form with "enabled":
// true counts as well.
TEST_F(ProjectInfoTest, DeviceSupportKindOfOneFolder)
{
    struct Case
    {
        const char *name;
        const char *props;
        bool deviceSupportXml;
        int kind;
    };
    // The flag must be a JSON true, plain or as "enabled"; the text "true" does not count. A flag
    // that is off or a props.json that cannot be read falls through to devicesupport.xml, so
    // broken props do not hide the XML file.
    const Case cases[] = {
        {"plain true", R"({"configurator_support": true})", false, ProjectInfo::ConfiguratorSupport},
        {"object enabled", R"({"configurator_support": {"enabled": true}})", false, ProjectInfo::ConfiguratorSupport},
        {"object disabled, xml", R"({"configurator_support": {"enabled": false}})", true,
         ProjectInfo::DeviceSupportXml},
        {"text true", R"({"configurator_support": "true"})", false, ProjectInfo::NoDeviceSupport},
        {"broken props, xml", "{", true, ProjectInfo::DeviceSupportXml},
        {"xml only", nullptr, true, ProjectInfo::DeviceSupportXml},
        {"nothing", nullptr, false, ProjectInfo::NoDeviceSupport},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = fixture.makeDir(QString("kind%1").arg(index++));
        if (c.props)
            lvxtest::writeTextFile(dir + "/props.json", c.props);
        if (c.deviceSupportXml)
            lvxtest::writeTextFile(dir + "/devicesupport.xml", "");
        // A static method, so no project or scan is needed.
        EXPECT_EQ(ProjectInfo::deviceSupportKind(QDir(dir)), c.kind);
    }
}

// Covers the ordering of the global versions first, because deviceDbDir() falls back to the newest
// of them when no asset of the project is a device database.
TEST_F(ProjectInfoTest, DeviceDbDirPrefersAnAssetOverTheNewestGlobalVersion)
{
    const QString global = fixture.home().filePath("global");
    // Made out of order, and with numbers that text order would get wrong: as text, "1.10.0" comes
    // before "1.2.0".
    for (const char *commit : {"release-v1.10.0", "release-v1.2.0", "latest-v1.X"})
        QDir().mkpath(global + "/device-db/" + commit);
    // Another asset's folder, with a higher version, must not show up among the versions of
    // device-db.
    QDir().mkpath(global + "/other/release-v9.0.0");

    const QList<TagVersion> versions = GlobalContentMgr::globalAssetVersions(QDir(global), "device-db");
    QStringList texts;
    for (const TagVersion &version : versions)
        texts.append(version.text);
    // Oldest first, compared by number, so 1.2.0 comes before 1.10.0; latest-v1.X comes after both
    // as the newest of major version 1.
    EXPECT_EQ(texts, (QStringList{"release-v1.2.0", "release-v1.10.0", "latest-v1.X"}));
    // The asset's name is compared with case.
    EXPECT_TRUE(GlobalContentMgr::globalAssetVersions(QDir(global), "Device-DB").isEmpty());
    EXPECT_EQ(GlobalContentMgr::globalAssetDir(QDir(global), "device-db", "release-v1.2.0")->absolutePath(),
              global + "/device-db/release-v1.2.0");

    const auto project = scannedProject("proj");
    EXPECT_EQ(project->deviceDbDir(), global + "/device-db/latest-v1.X");

    fixture.writeFile("proj2/deps/db.lvx", ProjectFixture::localRequest("db"));
    // The "devicedb" flag makes this asset the device database, although the global folder still
    // holds the same versions as for the first project.
    fixture.writeFile("proj2/libs/db/props.json", R"({"devicedb": true})");
    EXPECT_EQ(scannedProject("proj2")->deviceDbDir(), fixture.path("proj2/libs/db"));

    const auto project3 = scannedProject("proj3");
    // A global folder that does not exist, and no asset with the flag: the result is an empty path
    // and not a guess.
    project3->setGlobalDir(QDir(fixture.home().filePath("no-global")));
    EXPECT_EQ(project3->deviceDbDir(), QString());
}

// Gathers pages from several sources at once: assets that list their documentation, assets
// searched for start pages, the current board and the libs folder itself.
TEST_F(ProjectInfoTest, Documentation)
{
    fixture.writeFile("proj/deps/pages.lvx", ProjectFixture::localRequest("pages"));
    fixture.writeFile("proj/deps/listed.lvx", ProjectFixture::localRequest("listed"));
    fixture.writeFile("proj/deps/TARGET_KIT_A.lvx", ProjectFixture::localRequest("TARGET_KIT_A"));
    // An asset without a documentation array: its start pages, searched
    // recursively, a redirect followed to the page's title.
    fixture.writeFile("proj/libs/pages/props.json", R"({"opt": {"documentation": {"title": "not an array"}}})");
    // File names are matched without case, and .htm counts like .html. The entry keeps INDEX.HTML
    // as its location while its title, "Pages API", comes from real.html.
    fixture.writeFile("proj/libs/pages/docs/html/INDEX.HTML", "<meta location='real.html'>\n");
    fixture.writeFile("proj/libs/pages/docs/html/real.html", "<title>Pages API</title>\n");
    fixture.writeFile("proj/libs/pages/index.htm", "<title>Pages</title>\n");
    // Of these four entries two remain: the one without a title is dropped, and so is the one
    // whose component, RTOS, the project does not have.
    fixture.writeFile("proj/libs/listed/props.json", R"({"opt": {"documentation": [
        {"title": "Guide", "location": "guide.pdf", "type": "pdf", "path": ["Guides"]},
        {"title": "", "location": "x", "type": "pdf", "path": []},
        {"title": "Other kit", "location": "o.pdf", "type": "pdf", "path": [], "filters": {"components": ["RTOS"]}},
        {"title": "This kit", "location": "t.pdf", "type": "pdf", "path": [], "filters": {"components": ["wifi"]}}
    ]}})");
    // The current board is also an asset: its page is listed once.
    fixture.writeFile("proj/libs/TARGET_KIT_A/bsp.mk");
    fixture.writeFile("proj/libs/TARGET_KIT_A/props.json", R"({"name": "board"})");
    fixture.writeFile("proj/libs/TARGET_KIT_A/index.html", "<title>Board</title>\n");
    // The libs folder is searched for a start page only at its own level, so the page in libs/sub,
    // which belongs to no asset, is not listed.
    fixture.writeFile("proj/libs/index.html", "<title>Libraries</title>\n");
    fixture.writeFile("proj/libs/sub/index.html", "<title>Not recursive</title>\n");

    const auto project = scannedProject("proj");
    // The filter above says "wifi", so this also shows that components are compared without case.
    project->setComponents({"WIFI"});
    // Without a current board the test would pass without having shown that the board's page is
    // not listed twice.
    ASSERT_TRUE(project->currentBspInstance());

    QStringList titles;
    for (const DocumentationEntry &entry : project->documentation())
        titles.append(entry.title() + "|" + QDir(fixture.path("proj")).relativeFilePath(entry.location()) + "|"
                      + entry.type());
    // Sorted so that the test does not depend on the order in which the sources are read. A space
    // sorts before '|', which puts "Pages API" ahead of "Pages".
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"Board|libs/TARGET_KIT_A/index.html|text/html", "Guide|libs/listed/guide.pdf|pdf",
                                   "Libraries|libs/index.html|text/html",
                                   "Pages API|libs/pages/docs/html/INDEX.HTML|text/html",
                                   "Pages|libs/pages/index.htm|text/html", "This kit|libs/listed/t.pdf|pdf"}));
}

// Requests are looked up in a hand-made database. One that neither a library nor an inactive pack
// knows is unresolved; the rest may tell which packs the project needs.
TEST_F(ProjectInfoTest, UnresolvedRequestsAndRequiredPacks)
{
    ManifestDbMaker db(Version(u"5.50.0"));
    struct Lib
    {
        const char *name;
        const char *source;
        int kind;
    };
    // Two libraries come from pack-1, to show that a pack is named once, and one from the system
    // source, which is no pack and must not be named.
    const Lib libs[] = {{"packlib", "pack-1", ManifestSource::Pack},
                        {"eaplib", "pack-2", ManifestSource::EarlyAccessPack},
                        {"syslib", "UNUSED_URL", ManifestSource::System},
                        {"packlib2", "pack-1", ManifestSource::Pack}};
    for (const Lib &lib : libs) {
        const auto group = lvxtest::makeLibGroup(lvxtest::GroupSpec().withId(QString(lib.name) + "-id").withUri(
            QString("https://h/") + lib.name));
        lvxtest::ItemSpec item = lvxtest::commitSpec("release-v1.0.0");
        item.source = ManifestSource{lib.source, lib.kind};
        lvxtest::addLibItem(group, item);
        db.addGroup(group, 2);
    }
    // Two items of one inactive pack, known to the database without a library group.
    db.addInactivePackItem("Inactive pack", "inactive", "release-v1.0.0");
    db.addInactivePackItem("Inactive pack", "inactive2", "release-v1.0.0");

    for (const char *name : {"packlib", "eaplib", "syslib", "packlib2", "inactive", "unknown", "inactive2"})
        fixture.writeFile(QString("proj/deps/%1.lvx").arg(name), ProjectFixture::localRequest(name));
    // A second request for syslib, in libs and with another commit, must not add to the project's
    // requests.
    fixture.writeFile("proj/libs/x.lvx", ProjectFixture::localRequest("syslib", "release-v0.1.0"));
    const auto project = scannedProject("proj");
    // One for each of the seven files in deps; the one in libs is not counted.
    ASSERT_EQ(project->requests().size(), 7);

    QStringList unresolved;
    for (const AssetRequestPtr &request : project->unresolvedRequests(db))
        unresolved.append(request->repoName() + "#" + request->commit());
    // The requests for the inactive pack are not reported here, as the pack is named as required
    // below.
    EXPECT_EQ(unresolved, QStringList{"unknown#release-v1.0.0"});
    // An inactive pack is named for each of its requests, a pack once.
    EXPECT_EQ(project->requiredPackIds(db), (QStringList{"pack-2", "Inactive pack", "Inactive pack", "pack-1"}));
}

// The project keeps its change manager: the first call with an environment makes it, and later
// calls get the same object.
TEST_F(ProjectInfoTest, ChangeManagerMadeOnceForTheToolsEnvironment)
{
    // Set before initToolsDir(), which has to find this folder.
    fixture.home().environment().set("ZV_TOOLS_PATHS",
                                     lvxtest::makeToolsFolder(fixture.home().path(), "tools_5.50"));
    // The fixture hands out the interface, while the tools folder and the logger are reached here
    // through the concrete class.
    auto &environment = *static_cast<LumivexEnv *>(fixture.environment());
    ASSERT_TRUE(environment.initToolsDir());
    fixture.writeFile("proj/deps/lib.lvx", ProjectFixture::localRequest("lib"));
    const auto project = scannedProject("proj");
    auto gitJobs = std::make_shared<GitJobCmdMgr>(&environment.logger());

    // Without an environment there is no manager, and the failed call does not keep a later one
    // from making it.
    EXPECT_FALSE(project->changeManager(environment.logger(), errors, nullptr, {}, {}, gitJobs, GitQuietPolicy(1)));
    // The app finds the project by its name and passes the call on; the checks below show that the
    // manager works on that very project object and its requests.
    const auto manager = fixture.app()->createProjectChangeMgr(environment.logger(), errors, &environment, {}, {},
                                                               gitJobs, "proj", GitQuietPolicy(1));
    ASSERT_TRUE(manager);
    EXPECT_EQ(&manager->project(), project.get());
    EXPECT_EQ(manager->currentRequests(), project->requests());
    EXPECT_EQ(manager->gitJobMgr(), gitJobs);
    EXPECT_EQ(manager->gitQuietPolicy(), 1);
    EXPECT_EQ(manager->loadFlags(), 0);
    EXPECT_EQ(manager->toolsDir().absolutePath(), environment.toolsDir());
    // The other policy and the missing git jobs do not lead to a second manager; the one made
    // first is returned.
    EXPECT_EQ(project->changeManager(environment.logger(), errors, &environment, {}, {}, {}, GitQuietPolicy(2)),
              manager);
    // A name that no project has gives null.
    EXPECT_FALSE(fixture.app()->createProjectChangeMgr(environment.logger(), errors, &environment, {}, {}, gitJobs,
                                                       "other", GitQuietPolicy(1)));
}

} // namespace
