// The transfer of a project's get_app_info variables into its ProjectInfo,
// and the one tools folder of all projects.
#include "queryapi/app/appenvironment.h"
#include "queryapi/app/appinfo.h"
#include "queryapi/app/projectinfo.h"

#include "queryapi/contentlocations.h"
#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/settings/settings.h"
#include "queryapi/settings/standardsettings.h"

#include "support/queryapi/errorlines.h"
#include "support/queryapi/qtprinters.h"
#include "support/queryapi/temporaryhome.h"

#include <gtest/gtest.h>

#include <QDir>

#include <functional>

using namespace varentek::lvx::lvxqueryapi;

namespace {

using Variables = QMap<QString, QString>;

// Feeds hand-written get_app_info data to an AppEnvironment and lets a test look at the
// ProjectInfo it fills. projectData() builds the variables, transfer() loads and applies them, and
// both take their folders from one temporary home.
class ProjectVariablesTest : public ::testing::Test
{
protected:
    // A failed ASSERT here keeps gtest from running the test body, so no test goes on without its
    // home or project folder.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        home.useSettingsFile();
        // Both variables may be set in the shell that runs the tests. The first one changes which
        // global folder wins, and the cases without LVX_CONFIG expect "Debug" whatever the shell
        // holds.
        home.environment().unset("TEST_FORCE_IGNORE_GAI_FOR_GLOBAL_PATH");
        home.environment().unset("CONFIG");
        settings = std::make_shared<Settings>(&settingsErrors, &logger);
        registerStandardSettings(*settings);
        // This also makes "app", the folder that the untyped application uses.
        ASSERT_TRUE(QDir().mkpath(path("app/proj")));
    }

    // The tests compare paths as strings, so the expected ones must have no ".." or doubled
    // slashes. cleanPath works on the text alone: it resolves no links and accepts folders that do
    // not exist.
    QString path(const QString &relative) const { return QDir::cleanPath(home.filePath(relative)); }

    // Complete get_app_info data of the project "app/proj" (typed) or of the
    // untyped application "app", with `changes` applied (a null value
    // removes the variable).
    Variables projectData(bool typed, const Variables &changes) const
    {
        // The shared folder comes from two of these values: ".." and "shared", seen from app/proj,
        // give app/shared. LVX_TOOLS_DIR is absolute, so it names the same folder for every
        // project.
        Variables data{{"LVX_TOOLS_MAKE", "FALSE"}, {"LVX_DEVICE", "dev"},   {"LVX_ADDITIONAL_DEVICES", ""},
                       {"LVX_SEARCH", ""},          {"LVX_TARGET", "KIT"},   {"LVX_APP_NAME", "name"},
                       {"LVX_LIBS", "libs"},        {"LVX_DEPS", "deps"},    {"LVX_WKS_SHARED_NAME", "shared"},
                       {"LVX_WKS_SHARED_DIR", ".."}, {"LVX_FLOW_VERSION", "2"}, {"LVX_TOOLS_DIR", path("tools")},
                       {"LVX_IGNORE_EARLY_ACCESS_PACKS", "FALSE"}, {"LVX_CORE_TYPE", ""}, {"LVX_CORE_NAME", ""},
                       {"LVX_CORE_CONFIG", ""},     {"LVX_BUILD_SUPPORT", "support"}, {"LVX_GLOBAL_DIR", ""},
                       {"LVX_APP_PATH", ""},        {"LVX_DEVICE_PROGRAM_IDS", ""}, {"LVX_QUERY", "1"}};
        // The two kinds differ in one variable: a typed project has LVX_TYPE, an untyped
        // application has LVX_COMPONENTS, which is present even when empty.
        if (typed)
            data.insert("LVX_TYPE", "PROJECT");
        else
            data.insert("LVX_COMPONENTS", "");
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            // Null and empty differ here: {"LVX_DEPS", ""} replaces "deps" by an empty value and
            // keeps the variable present, while QString() takes the key out of the map.
            if (it.value().isNull())
                data.remove(it.key());
            else
                data.insert(it.key(), it.value());
        }
        return data;
    }

    // Keeps the loader and the application alive beside the project, so that a test can go on
    // reading the project after transfer() has returned.
    struct Transfer
    {
        std::unique_ptr<AppEnvironment> loader;
        std::shared_ptr<AppInfo> app;
        std::shared_ptr<ProjectInfo> project;
        bool result = false;
    };

    // Loads the data and transfers them into a new project; `prepare` sees
    // the project first.
    Transfer transfer(bool typed, const Variables &changes,
                      const std::function<void(ProjectInfo &)> &prepare = {})
    {
        Transfer t;
        t.loader = std::make_unique<AppEnvironment>(&logger, &errors, 1000, false, nullptr, QDir(path("tools")),
                                                    settings);
        // An untyped application is its own project, so its project folder is "app" itself.
        const QString folder = typed ? path("app/proj") : path("app");
        // transfer() returns a value, and gtest's ASSERT macros work only in functions returning
        // void. A failed start is therefore reported and the transfer still goes on.
        EXPECT_TRUE(t.loader->start(QDir(folder), projectData(typed, changes)))
            << lvxtest::errorLines(errors).join('\n').toStdString();
        t.app = std::make_shared<AppInfo>(nullptr);
        t.project = std::make_shared<ProjectInfo>(t.app, QDir(folder), t.loader->appType(), !typed);
        // This has to run before the variables are applied. A preset value then shows whether the
        // transfer overwrote a field or left it alone.
        if (prepare)
            prepare(*t.project);
        t.result = t.loader->applyProjectVariables(*t.project);
        return t;
    }

    lvxtest::TemporaryHome home;
    Logger logger;
    QueryAPIErrorList errors;
    // Kept apart from `errors`, so that the checks on the loader's messages do not pick up
    // messages about the settings.
    QueryAPIErrorList settingsErrors;
    // Declared after the logger and settingsErrors, whose addresses the Settings object received,
    // so the fixture releases it before they are destroyed.
    std::shared_ptr<Settings> settings;
};

} // namespace

TEST_F(ProjectVariablesTest, BuildVariablesAndFolders)
{
    // The flag starts as true, so a case that expects false proves that the variable was applied.
    const auto presetSkip = [](ProjectInfo &p) { p.setSkipCodeGeneration(true); };
    struct Case
    {
        const char *name;
        bool typed;
        Variables changes;
        QStringList components;
        QString toolchain;
        QString config;
        QString buildDir; // empty: not set
        bool skipCodeGeneration;
        // A typed project has its bsps folder beside it, in app/bsps; for the untyped application
        // it is the application's own folder.
        QString bspsDir;
    };
    // The build folder of app/proj when LVX_BUILD_LOCATION is absent or empty.
    const QString build = path("app/proj/build");
    // In the first case " B " is trimmed to "B", the doubled blank yields no empty component, and
    // both B entries go, which leaves A and C. A relative "../out" is resolved from app/proj to
    // app/out. With LVX_TOOLS_MAKE "TRUE" the build variables are ignored although they are given:
    // no components, config "Debug", no build folder, and the preset skip flag stays true in spite
    // of the empty LVX_SKIP_CODE_GEN.
    const Case cases[] = {
        {"disabled components leave every occurrence", true,
         {{"LVX_COMPONENTS", "A  B B C"}, {"LVX_DISABLED_COMPONENTS", " B "}, {"LVX_TOOLCHAIN", "GCC"},
          {"LVX_CONFIG", "Release"}},
         {"A", "C"}, "GCC", "Release", build, true, path("app/bsps")},
        {"present empty build location", true, {{"LVX_BUILD_LOCATION", ""}}, {}, "", "Debug", build, true,
         path("app/bsps")},
        {"relative build location", true, {{"LVX_BUILD_LOCATION", "../out"}}, {}, "", "Debug", path("app/out"), true,
         path("app/bsps")},
        {"absolute build location", true, {{"LVX_BUILD_LOCATION", "/abs/out"}}, {}, "", "Debug", "/abs/out", true,
         path("app/bsps")},
        {"present empty skip", true, {{"LVX_SKIP_CODE_GEN", ""}}, {}, "", "Debug", build, false, path("app/bsps")},
        {"present skip", true, {{"LVX_SKIP_CODE_GEN", "yes"}}, {}, "", "Debug", build, true, path("app/bsps")},
        {"tools make not starting with f", true,
         {{"LVX_TOOLS_MAKE", "TRUE"}, {"LVX_COMPONENTS", "A"}, {"LVX_TOOLCHAIN", "GCC"}, {"LVX_CONFIG", "Release"},
          {"LVX_SKIP_CODE_GEN", ""}},
         {}, "", "Debug", "", true, path("app/bsps")},
        {"untyped application", false, {{"LVX_COMPONENTS", "X"}}, {"X"}, "", "Debug", path("app/build"), true,
         path("app")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The list belongs to the fixture and lives through the whole loop. Without this, a
        // failure would also print the messages of earlier cases.
        errors.clear();
        const Transfer t = transfer(c.typed, c.changes, presetSkip);
        EXPECT_TRUE(t.result) << lvxtest::errorLines(errors).join('\n').toStdString();
        const ProjectInfo &p = *t.project;
        EXPECT_EQ(p.components(), c.components);
        EXPECT_EQ(p.toolchain(), c.toolchain);
        EXPECT_EQ(p.config(), c.config);
        // Qt's == treats a null and an empty QString as equal, so an unset folder matches the ""
        // in the table.
        EXPECT_EQ(p.isBuildDirSet() ? p.buildDir().path() : QString(), c.buildDir);
        EXPECT_EQ(p.skipCodeGeneration(), c.skipCodeGeneration);
        EXPECT_EQ(p.bspsDir().absolutePath(), c.bspsDir);
        // These values come unchanged from projectData() and must arrive in every case, also where
        // LVX_TOOLS_MAKE holds back the build variables.
        EXPECT_EQ(p.target(), "KIT");
        EXPECT_EQ(p.device(), "dev");
        EXPECT_EQ(p.projectName(), "name");
        EXPECT_EQ(p.buildSupport(), "support");
        // The next line dereferences the pointer, so a null one has to end the test here.
        ASSERT_TRUE(p.dataSet());
        EXPECT_EQ(p.dataSet()->value("LVX_TARGET"), "KIT");
    }
}

TEST_F(ProjectVariablesTest, FoldersAndListsOfTheProject)
{
    const Transfer t = transfer(true, {{"LVX_DEPS", ""},
                                       {"LVX_APP_PATH", "sub/app.elf"},
                                       {"LVX_ADDITIONAL_DEVICES", " d1  d2 "},
                                       {"LVX_MPN_LIST", "m1 m2"},
                                       {"LVX_DEVICE_PROGRAM_IDS", " p1  p2 "}});
    ASSERT_TRUE(t.result) << lvxtest::errorLines(errors).join('\n').toStdString();
    const ProjectInfo &p = *t.project;
    EXPECT_EQ(p.libsDir().path(), path("app/proj/libs"));
    // An empty LVX_DEPS names the project's folder itself, not a folder called "deps".
    EXPECT_EQ(p.depsDir().path(), path("app/proj"));
    // No variable in the data names this folder; it follows from the project's folder.
    EXPECT_EQ(p.importsDir().absolutePath(), path("app/proj/imports"));
    EXPECT_EQ(p.sharedDir().path(), path("app/shared"));
    EXPECT_EQ(p.appPath(), path("app/proj/sub/app.elf"));
    // Leading, trailing and doubled blanks give no empty entries here, unlike in the device
    // program ids below.
    EXPECT_EQ(p.additionalDevices(), (QStringList{"d1", "d2"}));
    EXPECT_EQ(p.mpnList(), (QStringList{"m1", "m2"}));
    // Trimmed, then split at every blank.
    EXPECT_EQ(p.deviceProgramIds(), (QStringList{"p1", "", "p2"}));
}

// Qt counts such a path as absolute, so QDir::filePath(":libs") returns ":libs" unchanged and a
// plain join would lose the project's folder. Each folder variable needs its own check, since each
// is resolved to a different field.
TEST_F(ProjectVariablesTest, FolderNamesStartingWithAColonStayBelowTheProject)
{
    // Qt takes a path starting with ':' for one of the program's resources.
    const Transfer t = transfer(true, {{"LVX_LIBS", ":libs"},
                                       {"LVX_DEPS", ":deps"},
                                       {"LVX_BUILD_LOCATION", ":out"},
                                       {"LVX_APP_PATH", ":app.elf"},
                                       {"LVX_WKS_SHARED_NAME", ":shared"}});
    ASSERT_TRUE(t.result) << lvxtest::errorLines(errors).join('\n').toStdString();
    const ProjectInfo &p = *t.project;
    EXPECT_EQ(p.libsDir().path(), path("app/proj/:libs"));
    EXPECT_EQ(p.depsDir().path(), path("app/proj/:deps"));
    EXPECT_EQ(p.buildDir().path(), path("app/proj/:out"));
    EXPECT_EQ(p.appPath(), path("app/proj/:app.elf"));
    // LVX_WKS_SHARED_DIR is still "..", so the shared folder lies beside the project and not below
    // it.
    EXPECT_EQ(p.sharedDir().path(), path("app/:shared"));
}

TEST_F(ProjectVariablesTest, DeviceProgramIds)
{
    struct Case
    {
        QString text;
        QStringList expected;
    };
    // An empty text leaves the present list alone. Three blanks are not empty: they trim to
    // nothing and clear the list.
    const Case cases[] = {
        {"", {"kept"}},
        {"   ", {}},
        {"a", {"a"}},
        {" a b ", {"a", "b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // A new project for each case, so that "kept" does not come from the case before.
        ProjectInfo project(std::make_shared<AppInfo>(nullptr), QDir(path("app/proj")), 2, false);
        project.setDeviceProgramIdList({"kept"});
        project.setDeviceProgramIds(c.text);
        EXPECT_EQ(project.deviceProgramIds(), c.expected);
    }
}

TEST_F(ProjectVariablesTest, GlobalFolderRule)
{
    const QString user = path("user-global");
    ASSERT_TRUE(settings->setValue(settingid::GlobalContentPath, user));
    struct Case
    {
        const char *name;
        QString globalDir; // null: absent
        bool forceIgnore;
        QString expected;
    };
    // A data folder equal to the default counts as no choice, so the user's setting wins over it.
    // A different folder beats the setting, unless the test variable makes the transfer ignore the
    // data.
    const Case cases[] = {
        {"the default keeps the user's setting", defaultGlobalContentDir(), false, user},
        {"absent keeps it", QString(), false, user},
        {"empty keeps it", QString(""), false, user},
        {"another folder replaces it", path("other"), false, path("other")},
        {"unless the test variable is set", path("other"), true, user},
        {"absent, with the test variable", QString(), true, user},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The process environment outlasts a case, so both branches set the state explicitly and
        // the cases can be put in any order.
        if (c.forceIgnore)
            home.environment().set("TEST_FORCE_IGNORE_GAI_FOR_GLOBAL_PATH", "1");
        else
            home.environment().unset("TEST_FORCE_IGNORE_GAI_FOR_GLOBAL_PATH");
        const Transfer t = transfer(true, {{"LVX_GLOBAL_DIR", c.globalDir}});
        EXPECT_EQ(t.project->globalDir().path(), c.expected);
    }

    // Nothing from the data nor the setting: the setting's default.
    home.environment().unset("TEST_FORCE_IGNORE_GAI_FOR_GLOBAL_PATH");
    ASSERT_TRUE(settings->setValue(settingid::GlobalContentPath, QString()));
    // The basic data still contain LVX_GLOBAL_DIR with an empty value, which counts as not given.
    const Transfer t = transfer(true, {});
    EXPECT_EQ(t.project->globalDir().path(), defaultGlobalContentDir());
}

TEST_F(ProjectVariablesTest, ScanFailureAndUnknownProject)
{
    // A deps folder below a regular file cannot be made.
    ASSERT_TRUE(QFile(path("app/proj/file")).open(QIODevice::WriteOnly));
    // Loading succeeds, as transfer() checks; the failure comes from applying the variables. The
    // target is filled in all the same, so a false result does not mean an untouched project.
    const Transfer failed = transfer(true, {{"LVX_DEPS", "file/deps"}});
    EXPECT_FALSE(failed.result);
    EXPECT_EQ(failed.project->target(), "KIT");
    EXPECT_GT(errors.errorCount(), 0);

    // The data name the project by the link; its canonical folder has
    // another name, so it is filled from empty data.
    ASSERT_TRUE(QDir().mkpath(path("app/real")));
    ASSERT_TRUE(QFile::link(path("app/real"), path("app/alias")));
    // Built by hand because transfer() knows just the folders app/proj and app.
    auto loader = std::make_unique<AppEnvironment>(&logger, &errors, 1000, false, nullptr, QDir(path("tools")),
                                                   settings);
    ASSERT_TRUE(loader->start(QDir(path("app/alias")), projectData(true, {})));
    ProjectInfo alias(std::make_shared<AppInfo>(nullptr), QDir(path("app/alias")), 2, false);
    // Drops the messages of the failed transfer above, which went into the same list.
    errors.clear();
    EXPECT_TRUE(loader->applyProjectVariables(alias)) << lvxtest::errorLines(errors).join('\n').toStdString();
    EXPECT_EQ(alias.target(), "");
    EXPECT_FALSE(alias.hasBuildVariables());
    // Without folder names both fall back to the project's folder, spelled as it was given,
    // through the link.
    EXPECT_EQ(alias.libsDir().path(), path("app/alias"));
    EXPECT_EQ(alias.depsDir().path(), path("app/alias"));
    // The loader files the data under the folder name it was started with, "alias". Asking for the
    // unknown name "real" gives an empty value, not a failure.
    EXPECT_EQ(loader->projectVariable("alias", "LVX_DEVICE"), "dev");
    EXPECT_TRUE(loader->projectHasVariable("alias", "LVX_DEVICE"));
    EXPECT_FALSE(loader->projectHasVariable("real", "LVX_DEVICE"));
    EXPECT_EQ(loader->projectVariable("real", "LVX_DEVICE"), "");
}

TEST_F(ProjectVariablesTest, OneToolsFolderForAllProjects)
{
    struct Case
    {
        const char *name;
        QString toolsA;
        QString toolsB; // null: B has no LVX_TOOLS_DIR
        bool ok;
        QString toolsDir;
        QString error;
    };
    // "../../tools" seen from app/a is the same folder as the absolute path given for b. When two
    // folders differ, the check fails but still hands back the folder of a, and the message lists
    // b as "proj" and a as "prevproj".
    const Case cases[] = {
        {"relative and absolute name one folder", "../../tools", path("tools"), true, path("tools"), ""},
        {"missing folders compare by path", "../missing", path("app/missing"), true, path("app/missing"), ""},
        {"two folders", path("tools"), path("other-tools"), false, path("tools"),
         "ERROR:project 'b' and project 'a' returned different values for 'LVX_TOOLS_DIR' \n" "proj = " + path("other-tools") +
             "\nprevproj = " + path("tools") + "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        AppEnvironment loader(&logger, &errors, 1000, false, nullptr, QDir(path("tools")), settings);
        // Both projects are started on one loader, because the check compares the values that this
        // loader has collected.
        for (const char *name : {"a", "b"}) {
            ASSERT_TRUE(QDir().mkpath(path(QString("app/") + name)));
            const QString tools = QString(name) == "a" ? c.toolsA : c.toolsB;
            ASSERT_TRUE(loader.start(QDir(path(QString("app/") + name)), projectData(true, {{"LVX_TOOLS_DIR", tools}})));
        }
        // A value that no case expects, so it shows up if the check leaves its output parameter
        // unwritten.
        QString toolsDir = "stale";
        EXPECT_EQ(loader.checkProjectToolsDirs(toolsDir), c.ok);
        EXPECT_EQ(toolsDir, c.toolsDir);
        EXPECT_EQ(lvxtest::errorLines(errors).join('\n'), c.error);
    }

    // With no project started there is nothing to contradict: the check succeeds and still
    // overwrites the output, with an empty folder.
    AppEnvironment none(&logger, &errors, 1000, false, nullptr, QDir(path("tools")), settings);
    QString toolsDir = "stale";
    EXPECT_TRUE(none.checkProjectToolsDirs(toolsDir));
    EXPECT_EQ(toolsDir, "");
}
