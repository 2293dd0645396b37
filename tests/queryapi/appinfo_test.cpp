// Application information: project names, the query cache and the device
// library folders of an application.
#include "queryapi/app/appinfo.h"
#include "queryapi/app/appprojectdataset.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/environment/lumivexenv.h"
#include "support/queryapi/projectfixture.h"
#include "support/queryapi/scopedenvironment.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::ProjectFixture;

namespace {

// Checks how an application names and looks up its projects, writes its query cache and works out
// its device library folders. The tests build application folders on disk through ProjectFixture
// and compare what AppInfo, or resolveAppDevicePaths given an AppInfo, returns. The device path
// tests share a helper that makes a project data set holding just a search path. Where environment
// variables matter, a ScopedEnvironment changes them for the length of its scope.
TEST(AppInfo, ProjectNamesComeFromCanonicalPaths)
{
    ProjectFixture fixture;
    const auto one = fixture.addProject("one");
    const auto two = fixture.addProject("two");
    // A project added through this link resolves to the folder "two", so two projects share one
    // name.
    fixture.makeLink("alias", fixture.path("two"));
    const auto alias = fixture.addProject("alias");
    const auto combined = fixture.addProject("", 2, true);
    const auto gone = fixture.addProject("gone");
    // The folder goes after the project was added, so the empty name expected below shows that
    // names are resolved when asked for: a missing folder has no canonical path.
    QDir(fixture.path("gone")).removeRecursively();

    EXPECT_EQ(fixture.app()->projectNames(), (QStringList{"one", "two", "two", "app", ""}));
    // The last project of a name wins.
    EXPECT_EQ(fixture.app()->projectByName("two"), alias);
    EXPECT_EQ(fixture.app()->projectByName("one"), one);
    EXPECT_EQ(fixture.app()->projectByName("app"), combined);
    // Lookup is case-sensitive, and the link's own name finds nothing because names come from the
    // resolved folder.
    EXPECT_EQ(fixture.app()->projectByName("ONE"), nullptr);
    EXPECT_EQ(fixture.app()->projectByName("alias"), nullptr);
    const AppInfo &constApp = *fixture.app();
    EXPECT_EQ(constApp.projectByName("one"), one);

    // The list handed out is the caller's own.
    ProjectInfoList projects = fixture.app()->projects();
    projects.clear();
    EXPECT_EQ(fixture.app()->projects().size(), 5);
    EXPECT_EQ(one->application().lock(), fixture.app());
    // Set after the projects were added: a project has to report the application's current tools
    // folder, not one captured earlier.
    fixture.app()->setToolsDir("/tools_5.50");
    EXPECT_EQ(one->appToolsDir(), "/tools_5.50");
}

TEST(AppInfo, EnsureQueryCache)
{
    ProjectFixture fixture;
    fixture.addProject("one");
    fixture.addProject("two");
    fixture.app()->setToolsDir(fixture.home().filePath("tools_5.50"));
    fixture.app()->setBuildSupport("support");
    const QString cachePath = fixture.path(".lvxqueryapi");

    {
        // The inner scope ends the override before the second half, which needs the cache to be
        // written.
        lvxtest::ScopedEnvironment environment;
        environment.set("LVX__GAI_CACHE_INVALID", "1");
        // With the switch set the call still succeeds, but it leaves no file behind.
        EXPECT_TRUE(fixture.app()->ensureQueryCache().ok());
        EXPECT_FALSE(QFile::exists(cachePath));
    }

    // Text that is no data set stands in the way, so the read below succeeds only if the file was
    // replaced.
    lvxtest::writeTextFile(cachePath, "stale");
    ASSERT_TRUE(fixture.app()->ensureQueryCache().ok());
    AppProjectDataSet cached;
    EXPECT_TRUE(cached.readCache(cachePath));
    EXPECT_EQ(cached.value("LVX_TYPE"), "APPLICATION");
    EXPECT_EQ(cached.value("LVX_QUERY"), "1");
    EXPECT_EQ(cached.value("LVX_PROJECTS"), "one two");
    EXPECT_EQ(cached, fixture.app()->applicationDataSet());
}

// resolveAppDevicePaths through the tools environment, as the command line
// reaches it.
class AppDevicePathsTest : public ::testing::Test
{
protected:
    static AppProjectDataSet dataSetWith(const QString &searchPath)
    {
        AppProjectDataSet data;
        data.setVariable("LVX_DEVICESUPPORT_SEARCH_PATH", searchPath);
        return data;
    }
};

TEST_F(AppDevicePathsTest, CommandLineOverrideDecides)
{
    QTemporaryDir libraries;
    ASSERT_TRUE(libraries.isValid());
    lvxtest::writeTextFile(libraries.filePath("dsl/devicesupport.xml"), "<devicesupport/>");
    lvxtest::ScopedEnvironment environment;
    // A value inherited from the calling shell could otherwise supply library folders of its own.
    environment.unset("LVX_DEVICE_LIBRARY_PATHS");

    ProjectFixture fixture({"prog", "--library", libraries.filePath("dsl/devicesupport.xml")});
    ASSERT_TRUE(fixture.environment());
    fixture.app()->setAppType(1);
    // This search path alone would give "one/a/b", as the next test shows, so the result proves
    // that the option wins.
    fixture.addProject("one")->setDataSet(dataSetWith("a/b/c"));

    const DeviceLibraryPaths paths = resolveAppDevicePaths(*fixture.app());
    // The option names the XML file, while the result is the folder holding it.
    EXPECT_EQ(paths.deviceDbDir(), libraries.filePath("dsl"));
    EXPECT_EQ(paths.libraryDirs(), QStringList{libraries.filePath("dsl")});
}

TEST_F(AppDevicePathsTest, SearchPathOfTheFirstProjectOfAnUntypedApplication)
{
    struct Case
    {
        const char *name;
        int appType;
        QStringList projects;
        QString searchPath;
        QString deviceDbDir; // relative to the application folder
        QStringList libraryDirs;
    };
    // The last component of the search path is dropped and the rest is taken from the project's
    // folder: "a/b/c" in "one" gives "one/a/b". With two projects, "two/a/b" must not appear.
    const Case cases[] = {
        {"relative search path", 1, {"one", "two"}, "a/b/c", "one/a/b", {"one/a/b"}},
        {"empty search path", 1, {"one"}, "", "", {}},
        {"typed application: no device database anywhere", 2, {"one"}, "a/b/c", "", {}},
        // Nothing to take the first project from: what was found so far.
        {"no projects", 1, {}, "a/b/c", "", {}},
        {"no projects, typed", 2, {}, "", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProjectFixture fixture;
        ASSERT_TRUE(fixture.environment());
        fixture.app()->setAppType(c.appType);
        for (const QString &name : c.projects)
            fixture.addProject(name)->setDataSet(dataSetWith(c.searchPath));

        const DeviceLibraryPaths paths = resolveAppDevicePaths(*fixture.app());
        // An empty expectation stays an empty string here, since fixture.path would turn it into a
        // path.
        EXPECT_EQ(paths.deviceDbDir(), c.deviceDbDir.isEmpty() ? QString() : fixture.path(c.deviceDbDir));
        QStringList expected;
        for (const QString &dir : c.libraryDirs)
            expected.append(fixture.path(dir));
        EXPECT_EQ(paths.libraryDirs(), expected);
        // Asking again gives the same: nothing was changed.
        EXPECT_EQ(resolveAppDevicePaths(*fixture.app()), paths);
    }
}

TEST_F(AppDevicePathsTest, OtherEnvironmentsGetNothing)
{
    ProjectFixture fixture;
    // Built on a null pointer, the application yields a default-constructed result.
    AppInfo app(nullptr);
    EXPECT_EQ(resolveAppDevicePaths(app), DeviceLibraryPaths());
}

} // namespace
