// Device library discovery: the command line's override, the manifest's
// default device database, board support packages and their request files,
// and the device database load step that downloads what it finds.
#include "queryapi/app/projectinfo.h"
#include "queryapi/environment/devicelibrarydiscovery.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/tools/assetinstance.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/projectfixture.h"
#include "support/queryapi/scriptedloadsteps.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;
using lvxtest::ProjectFixture;

namespace {

// The expected folders and messages spell this commit out as text, so a change here has to be made
// there too.
const QString deviceDbCommit = QStringLiteral("release-v1.0.0");

// A device database library "device-db" (name "Device Db") whose versions
// come from `source`.
std::shared_ptr<LibGroup> deviceDbGroup(const QString &id, const QString &commit,
                                        int sourceKind = ManifestSource::System)
{
    // Name and address are both derived from the id, which is why the expected messages read
    // "device-db lib". Library type 1 is used for device databases here, type 2 for device support
    // libraries.
    const auto group = lvxtest::makeLibGroup(
        lvxtest::GroupSpec().withId(id).withName(id + " lib").withUri("https://h/" + id).withLibType(1));
    lvxtest::ItemSpec spec = lvxtest::commitSpec(commit);
    spec.source.kind = sourceKind;
    lvxtest::addLibItem(group, spec);
    return group;
}

// One scene of a discovery case: the application of a fixture, its board
// support package "TARGET_KIT" and the manifest database.
struct Scene
{
    // The fixture is held by reference, so a scene must not outlive it; the database is shared
    // with the environment under test.
    ProjectFixture &fixture;
    std::shared_ptr<ManifestDbMaker> db;

    // This has to name the same folder that the test stores as GlobalContentPath, or no expected
    // path would match.
    QString global(const QString &relative) const { return fixture.home().filePath("global/" + relative); }
    // A board with props.json and bsp.mk, and its dependency request files.
    void completeBoard(const QMap<QString, QByteArray> &requestFiles) const
    {
        fixture.writeFile("bsps/TARGET_KIT/props.json", R"({"name": "KIT"})");
        fixture.writeFile("bsps/TARGET_KIT/bsp.mk", "# board\n");
        for (auto it = requestFiles.cbegin(); it != requestFiles.cend(); ++it)
            fixture.writeFile("bsps/TARGET_KIT/deps/" + it.key(), it.value());
    }
    // The method can be const because it changes the database behind the pointer, not the pointer
    // itself.
    void add(const ManifestGroupPtr &group) const { db->addGroup(group, 2); }
};

QByteArray globalRequest(const QString &name, const QString &commit)
{
    // A request line is address, commit and target separated by '#'. For device-db and
    // release-v1.0.0 it ends in "$$GLOBAL$$/device-db/release-v1.0.0", the folder the cases
    // expect.
    return QStringLiteral("https://h/%1#%2#$$GLOBAL$$/%1/%2\n").arg(name, commit).toUtf8();
}

TEST(DeviceLibraryDiscovery, FindsTheLibrariesOfAPath)
{
    struct Case
    {
        const char *name;
        bool overridden;
        // Fills the scene before the lookup runs; a case that needs no files or groups leaves it
        // empty.
        std::function<void(const Scene &)> build;
        QString path; // inside the application folder
        QString deviceDbDir; // inside the global folder; "%L" for the override's folder
        QStringList libraryDirs; // the same
        // The complete list of logged entries in order, each as level and text, with "%B" for the
        // board folder. An empty list means that nothing may be logged.
        QStringList entries;
    };
    const QString usingDefault = QStringLiteral("INFO:Using DeviceDb 'device-db lib release-v1.0.0' from the "
                                                "Manifest Database.");
    const QString noDefault = QStringLiteral("ERROR:No DeviceDb assets were found in the Manifest Database.");
    // Each case builds its scene, asks for the libraries of one path and compares both the folders
    // and the logged entries. A path below a board, such as its "config" folder, is answered from
    // that board; any other path gets the manifest's default. The override is answered without a
    // look at the manifest, which is empty in that case and would otherwise log an error.
    const Case cases[] = {
        {"override only: no manifest lookup", true, [](const Scene &) {}, "somewhere", "%L", {"%L"}, {}},
        {"outside any board: the default in the global folder", false,
         [](const Scene &s) { s.add(deviceDbGroup("device-db", deviceDbCommit)); }, "somewhere",
         "device-db/release-v1.0.0", {}, {usingDefault}},
        {"outside any board, no device database in the manifest", false, [](const Scene &) {}, "somewhere", "", {},
         {noDefault}},
        {"an early-access device database is preferred", false,
         [](const Scene &s) {
             // The early-access group has the lower version, 1.0.0 against 3.0.0, so its selection
             // shows that the source outranks the version.
             s.add(deviceDbGroup("device-db", "release-v3.0.0"));
             s.add(deviceDbGroup("eap-db", "release-v1.0.0", ManifestSource::EarlyAccessPack));
         },
         "somewhere", "eap-db/release-v1.0.0", {},
         {"INFO:Using DeviceDb 'eap-db lib release-v1.0.0' from an early access pack."}},
        {"two request files naming the same device database", false,
         [](const Scene &s) {
             // Two files that agree are no conflict: each is logged as found and no error follows.
             s.add(deviceDbGroup("device-db", deviceDbCommit));
             s.completeBoard({{"a.lvxx", globalRequest("device-db", deviceDbCommit)},
                              {"b.lvxx", globalRequest("device-db", deviceDbCommit)}});
         },
         "bsps/TARGET_KIT/config", "device-db/release-v1.0.0", {},
         {"INFO:Found DeviceDb (device-db,release-v1.0.0) in %B/deps/a.lvxx",
          "INFO:Found DeviceDb (device-db,release-v1.0.0) in %B/deps/b.lvxx"}},
        {"two request files naming different commits: the first wins", false,
         [](const Scene &s) {
             // Both commits belong to one group, so both requests can be resolved. The file order
             // decides, not the version: a.lvxx asks for 1.0.0 and wins over 2.0.0 from b.lvxx.
             const auto group = deviceDbGroup("device-db", deviceDbCommit);
             lvxtest::addLibItem(group, lvxtest::commitSpec("release-v2.0.0"));
             s.add(group);
             s.completeBoard({{"a.lvxx", globalRequest("device-db", deviceDbCommit)},
                              {"b.lvxx", globalRequest("device-db", "release-v2.0.0")}});
         },
         "bsps/TARGET_KIT", "device-db/release-v1.0.0", {},
         {"INFO:Found DeviceDb (device-db,release-v1.0.0) in %B/deps/a.lvxx",
          "INFO:Found DeviceDb (device-db,release-v2.0.0) in %B/deps/b.lvxx",
          "ERROR:Multiple LVX/LVXX files refered to a DeviceDb. Using 'device-db version release-v1.0.0'."}},
        {"a device support library's device database dependency, latest-locked", false,
         [](const Scene &s) {
             const auto dsl = lvxtest::makeLibGroup(
                 lvxtest::GroupSpec().withId("dsl").withUri("https://h/dsl").withLibType(2));
             lvxtest::addLibItem(dsl, lvxtest::commitSpec("release-v1.0.0"));
             s.add(dsl);
             // The group offers a fixed release and a moving "latest-v3.X". The dependency names
             // the moving one, but the result is the folder of release-v3.2.0, the group's release
             // with that major.
             const auto db = deviceDbGroup("device-db", "release-v3.2.0");
             lvxtest::addLibItem(db, lvxtest::commitSpec("latest-v3.X"));
             s.add(db);
             s.db->addDependency({"dsl", "release-v1.0.0"}, {"device-db", "latest-v3.X"});
             // Only the support library is requested by the board, so the device database can be
             // reached solely through the dependency added above.
             s.completeBoard({{"dsl.lvxx", globalRequest("dsl", "release-v1.0.0")}});
         },
         "bsps/TARGET_KIT", "device-db/release-v3.2.0", {"dsl/release-v1.0.0"},
         {"INFO:Found device support library (dsl,release-v1.0.0) in %B/deps/dsl.lvxx",
          "INFO:Found DeviceDb (device-db,release-v3.2.0) as a dependency of dsl,release-v1.0.0"}},
        {"a 2.x board found through its three-part release tag", false,
         [](const Scene &s) {
             // The version 2.1.3 in the props leads to the commit release-v2.1.3 of the board's
             // group, and its dependencies are read from there. This board has no request files at
             // all.
             s.fixture.writeFile("bsps/TARGET_KIT/props.json", R"({"core": {"version": "2.1.3"}})");
             s.fixture.writeFile("bsps/TARGET_KIT/KIT.mk", "# board\n");
             const auto board =
                 lvxtest::makeBspGroup(lvxtest::GroupSpec().withId("kit-id").withUri("https://h/KIT"));
             lvxtest::addBspItem(board, lvxtest::commitSpec("release-v2.1.3"));
             s.add(board);
             const auto dsl = lvxtest::makeLibGroup(
                 lvxtest::GroupSpec().withId("dsl").withName("DSL").withUri("https://h/dsl").withLibType(2));
             lvxtest::addLibItem(dsl, lvxtest::commitSpec("release-v4.0.0"));
             s.add(dsl);
             s.add(deviceDbGroup("device-db", deviceDbCommit));
             s.db->addDependency({"kit-id", "release-v2.1.3"}, {"dsl", "release-v4.0.0"});
             // The board also depends on a real device database, yet the support library is
             // expected in both roles, since a 2.x board uses it as the database.
             s.db->addDependency({"kit-id", "release-v2.1.3"}, {"device-db", deviceDbCommit});
         },
         "bsps/TARGET_KIT/src", "dsl/release-v4.0.0", {"dsl/release-v4.0.0"},
         {"INFO:Found device support library (dsl,release-v4.0.0) as a dependency of KIT,release-v2.1.3",
          "INFO:This appears to be a 2.x BSP. Using the device support library (dsl,release-v4.0.0) as the "
          "DeviceDb."}},
        {"an asset whose devicedb capability is not enabled", false,
         [](const Scene &s) {
             // With the capability switched off the requested asset doesn't count, so the search
             // falls back to the manifest, which holds no device database and causes the error.
             s.fixture.writeFile("proj/libs/devdb/props.json", R"({"devicedb": {"enabled": false}})");
             s.completeBoard({{"devdb.lvxx", ProjectFixture::localRequest("devdb")}});
         },
         "bsps/TARGET_KIT", "", {}, {noDefault}},
        {"an asset whose devicedb capability is true", false,
         [](const Scene &s) {
             // The plain boolean form of the key is enough to select the asset. No entry is
             // expected, in contrast to assets that are recognised through the manifest.
             s.fixture.writeFile("proj/libs/devdb/props.json", R"({"devicedb": true})");
             s.completeBoard({{"devdb.lvxx", ProjectFixture::localRequest("devdb")}});
         },
         "bsps/TARGET_KIT", "devdb", {}, {}},
        {"a device support library folder without props.json", false,
         [](const Scene &s) {
             // The devicesupport.xml alone identifies this folder as a support library, and it is
             // counted as a device database as well. With devdb that makes two candidates, and
             // devdb, whose request file sorts first, is kept.
             s.fixture.writeFile("proj/libs/dsl/devicesupport.xml", "<devicesupport/>");
             s.fixture.writeFile("proj/libs/devdb/props.json", R"({"devicedb": {"enabled": true}})");
             s.completeBoard({{"devdb.lvxx", ProjectFixture::localRequest("devdb")},
                              {"dsl.lvxx", ProjectFixture::localRequest("dsl")}});
         },
         "bsps/TARGET_KIT", "devdb", {"dsl"},
         {"INFO:Found device support library (dsl,release-v1.0.0) in %B/deps/dsl.lvxx",
          "INFO:Found DeviceDb (dsl,release-v1.0.0) in %B/deps/dsl.lvxx",
          "ERROR:Multiple LVX/LVXX files refered to a DeviceDb. Using 'devdb version release-v1.0.0'."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir libraries;
        ASSERT_TRUE(libraries.isValid());
        lvxtest::writeTextFile(libraries.filePath("dsl/devicesupport.xml"), "<devicesupport/>");
        QStringList args{"prog"};
        // The fixture takes the arguments in its constructor, so the override has to be in the
        // list before it is built.
        if (c.overridden)
            args << "--library" << libraries.filePath("dsl/devicesupport.xml");
        ProjectFixture fixture(args);
        ASSERT_TRUE(fixture.environment());
        // A cast to a reference throws std::bad_cast for a different environment type, so no null
        // check follows.
        auto &env = dynamic_cast<LumivexEnv &>(*fixture.environment());
        ASSERT_TRUE(env.settings()->setValue(settingid::GlobalContentPath, fixture.home().filePath("global")));
        fixture.addProject("proj");
        env.setAppInfo(fixture.app());
        const Scene scene{fixture, std::make_shared<ManifestDbMaker>(Version(u"5.50.0"))};
        // The environment gets the database while it is still empty; both share one object, so the
        // groups that build() adds afterwards are seen by the lookup.
        env.setManifestDb(scene.db);
        c.build(scene);
        // Setting up may log entries of its own; they are dropped so that the comparison at the
        // end covers the lookup alone.
        env.clearErrors();

        const DeviceLibraryPaths paths = env.deviceLibraryPaths(fixture.path(c.path));
        const auto expand = [&](const QString &dir) {
            // "%L" is replaced only as the whole text and gives the folder that contains the
            // override file, not the file itself. An empty text stays empty instead of becoming
            // the global folder.
            if (dir == "%L")
                return libraries.filePath("dsl");
            return dir.isEmpty() ? QString() : scene.global(dir);
        };
        EXPECT_EQ(paths.deviceDbDir(), expand(c.deviceDbDir));
        QStringList libraryDirs;
        for (const QString &dir : c.libraryDirs)
            libraryDirs.append(expand(dir));
        EXPECT_EQ(paths.libraryDirs(), libraryDirs);
        QStringList entries;
        for (const QString &entry : c.entries)
            entries.append(QString(entry).replace("%B", fixture.path("bsps/TARGET_KIT")));
        EXPECT_EQ(errorLines(env.errors()), entries);
    }
}

// A search over request files takes each asset as the application's
// projects loaded it, however many requests name it; only an asset that no
// project holds is read from disk.
TEST(DeviceLibraryDiscovery, AssetsOfTheLoadedProjectsAreNotReadAgain)
{
    ProjectFixture fixture;
    ASSERT_TRUE(fixture.environment());
    auto &env = dynamic_cast<LumivexEnv &>(*fixture.environment());
    const auto project = fixture.addProject("proj");
    env.setAppInfo(fixture.app());
    fixture.writeFile("proj/deps/devdb.lvx", ProjectFixture::localRequest("devdb"));
    fixture.writeFile("proj/libs/devdb/props.json", R"({"devicedb": true})");
    QueryAPIErrorList errors;
    // This loads the project's assets while the props still say true; the message carries the
    // logged errors if it fails.
    ASSERT_TRUE(project->createDepsDir(errors, {}, {})) << errorLines(errors).join('\n').toStdString();

    // The file now contradicts the loaded asset. If the search read it again, the capability would
    // be off and no request would be returned.
    fixture.writeFile("proj/libs/devdb/props.json", R"({"devicedb": false})");
    // This request lies outside the project's deps folder and is written after the load, so its
    // asset can only come from disk.
    fixture.writeFile("requests/unloaded.lvx", ProjectFixture::localRequest("unloaded"));
    fixture.writeFile("proj/libs/unloaded/props.json", R"({"devicedb": true})");
    const AssetRequestPtr loaded = env.findDeviceDbInAssetFiles({fixture.path("proj/deps/devdb.lvx")});
    // A null result means that nothing was found, so the pointer is checked before its name is
    // read.
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->repoName(), "devdb");
    const AssetRequestPtr unloaded = env.findDeviceDbInAssetFiles({fixture.path("requests/unloaded.lvx")});
    ASSERT_TRUE(unloaded);
    EXPECT_EQ(unloaded->repoName(), "unloaded");
}

TEST(DeviceLibraryDiscovery, CapabilityKeyOfAnAssetsProps)
{
    struct Case
    {
        const char *name;
        QByteArray props;
        bool enabled;
    };
    // Only a JSON true counts, either as the value itself or under "enabled". The text "true", the
    // number 1 and an empty object all leave the capability off.
    const Case cases[] = {
        {"true", R"({"devicedb": true})", true},
        {"false", R"({"devicedb": false})", false},
        {"enabled object", R"({"devicedb": {"enabled": true}})", true},
        {"disabled object", R"({"devicedb": {"enabled": false}})", false},
        {"enabled as text", R"({"devicedb": {"enabled": "true"}})", false},
        {"object without enabled", R"({"devicedb": {}})", false},
        {"a number", R"({"devicedb": 1})", false},
        {"another key", R"({"configurator_support": true})", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        lvxtest::writeTextFile(dir.filePath("props.json"), c.props);
        QueryAPIErrorList errors;
        // The folder contains nothing but props.json, which is enough to make an asset from it.
        const auto asset = makeAssetInstance(errors, QDir(dir.path()));
        ASSERT_TRUE(asset);
        EXPECT_EQ(assetCapabilityEnabled(*asset, "devicedb"), c.enabled);
    }
}

// The device database step over an in-memory manifest database, outside any
// application.
class DeviceDbLoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // env() dereferences this pointer, so it has to be checked before the first call.
        ASSERT_TRUE(fixture.environment());
        ASSERT_TRUE(env().settings()->setValue(settingid::GlobalContentPath, fixture.home().filePath("global")));
        // The manifest data count as loaded; the database is the test's own.
        ASSERT_TRUE(env().loadEnvironmentData(LoadFlags::MANIFEST_DATA | LoadFlags::SYNCHRONOUS));
        // The test's database is set after the manifest load, so the load can't put another in its
        // place; entries logged so far are then cleared.
        env().setManifestDb(db);
        env().clearErrors();
    }

    // Returns the fixture's environment as its concrete type; the cast throws if the type differs.
    LumivexEnv &env() { return dynamic_cast<LumivexEnv &>(*fixture.environment()); }

    // Members are constructed in the order of their declaration and destroyed in reverse, so the
    // scripted steps are in place before the fixture creates its environment and remain until it
    // is gone. Keep them above the fixture.
    lvxtest::ScopedLoadSteps steps{{{LoadFlags::LVX_PACKS, lvxtest::StepScript::Synchronous},
                                    {LoadFlags::MANIFEST_DATA, lvxtest::StepScript::Synchronous}},
                                   {LoadFlags::DEVICE_DB}};
    ProjectFixture fixture;
    std::shared_ptr<ManifestDbMaker> db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
};

TEST_F(DeviceDbLoadTest, WithoutADeviceDatabaseTheRequestEndsWithoutIt)
{
    // A spy records only what is emitted after its construction, so it must exist before the load
    // starts.
    QSignalSpy ready(&env(), &ILumivexEnv::dataReady);
    // The call succeeds although nothing was loaded: outside an application a missing device
    // database is no failure. Callers must ask isDataLoaded to learn whether it is there.
    EXPECT_TRUE(env().loadEnvironmentData(LoadFlags::DEVICE_DB | LoadFlags::SYNCHRONOUS));
    ASSERT_EQ(ready.size(), 1);
    EXPECT_FALSE(env().isDataLoaded(LoadFlags::DEVICE_DB));
    const QStringList entries = errorLines(env().errors());
    // Only the INFO entries are compared, so entries of other levels don't affect this check.
    EXPECT_EQ(entries.filter("INFO:"), QStringList{"INFO:Unable to find a default DeviceDb in the ManifestDb."});
}

TEST_F(DeviceDbLoadTest, TheDefaultDeviceDatabaseIsLoadedFromTheGlobalFolder)
{
    db->addGroup(deviceDbGroup("device-db", deviceDbCommit), 2);
    const QString folder = fixture.home().filePath("global/device-db/release-v1.0.0");
    // An empty path belongs to no board and therefore gives the manifest's default. This confirms
    // that the folder filled next is the one the load step will look for.
    EXPECT_EQ(env().deviceLibraryPaths(QString()).deviceDbDir(), folder);
    // Already there, whole: the global content manager has nothing to fetch.
    lvxtest::writeTextFile(folder + "/props.json", "{}");
    // The lookup above may have logged what it found; the load starts with an empty list.
    env().clearErrors();

    QSignalSpy finished(&env(), &ILumivexEnv::finishStep);
    EXPECT_TRUE(env().loadEnvironmentData(LoadFlags::DEVICE_DB | LoadFlags::SYNCHRONOUS));
    EXPECT_TRUE(env().isDataLoaded(LoadFlags::DEVICE_DB));
    // last() must not be called on an empty list, so this check has to be fatal.
    ASSERT_FALSE(finished.isEmpty());
    // The signal's second argument holds the text. Only its beginning is compared, which leaves
    // open what stands inside the parentheses.
    EXPECT_TRUE(finished.last().at(1).toString().startsWith("Finished loading the device db ("));
}

TEST_F(DeviceDbLoadTest, ATypedApplicationWithoutADeviceDatabaseFails)
{
    // The database is as empty as in the first test of this fixture; the application added here is
    // what turns the missing device database from a note into a failure.
    fixture.addProject("proj");
    env().setAppInfo(fixture.app());
    QSignalSpy failed(&env(), &ILumivexEnv::dataLoadError);
    EXPECT_FALSE(env().loadEnvironmentData(LoadFlags::DEVICE_DB | LoadFlags::SYNCHRONOUS));
    // The failure is reported in three ways that have to agree: the false result, a single error
    // signal and an error entry.
    EXPECT_EQ(failed.size(), 1);
    EXPECT_TRUE(errorLines(env().errors()).contains("ERROR:Unable to identify a DeviceDb for the application."));
}

} // namespace
