// The binding inside application trees that make reads for real: which
// application and project serve a design, their data, the board's part
// numbers, and the libraries the application names.
#include "applicationtree.h"
#include "bindinghost.h"

#include "codegen/codegenservices.h"
#include "foundation/lvxenvservices.h"
#include "queryapi/app/appinfo.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/tools/assetinstance.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/temporaryhome.h"
#include "support/toolkit/messagerecorder.h"
#include "support/queryapi/toolsfolder.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using norda::config_toolkit::ZvLvxEnv;
using varentek::lvx::lvxqueryapi::LoadFlags;
using varentek::lvx::lvxqueryapi::ProjectInfo;

namespace {

// An unreadable file yields the text "<missing>" instead of empty bytes, so a comparison can tell
// a lost file from an empty one.
QByteArray wholeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Points the test application's start-up folder elsewhere for a scope.
class ScopedStartDirectory
{
public:
    // The old folder is copied in the initialiser, before the body replaces it; the destructor can
    // restore only what was read at that point.
    explicit ScopedStartDirectory(const QString &folder)
        : m_before(lvxtest::BindingTestApplication::running().startDirectory())
    {
        lvxtest::BindingTestApplication::running().setStartDirectory(QDir(folder));
    }
    ~ScopedStartDirectory() { lvxtest::BindingTestApplication::running().setStartDirectory(m_before); }
    // A copy would put the old folder back a second time, possibly after a later scope had set
    // another one.
    ScopedStartDirectory(const ScopedStartDirectory &) = delete;
    ScopedStartDirectory &operator=(const ScopedStartDirectory &) = delete;

private:
    QDir m_before;
};

// Googletest builds a new fixture object for each test, so the temporary home and the tools folder
// are not shared and a test may rewrite files freely.
class BindingApplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test writes into an
        // invalid home.
        ASSERT_TRUE(home.isValid());
        const QString settings = home.useSettingsFile();
        lvxtest::writeTextFile(settings, R"({"lvx": {"operating_mode": "online"}})");
        home.clearMakeEnvironment({"TEST_FORCE_IGNORE_GAI_FOR_GLOBAL_PATH", "LVX_DEVICE_LIBRARY_PATHS",
                                   "ZV_TOOLS_PATHS", "ZV_TOOLS_DIR"});
        // No load of manifest data reaches out.
        home.environment().set("ZvRemoteManifestOverride", "%");
        // tree() and arguments() both read toolsDir, so they are useful only once SetUp has
        // assigned it.
        toolsDir = lvxtest::makeToolsFolder(home.path(), "tools_5.50");
        lvxtest::ApplicationTree::addMarkerIncludes(toolsDir);
        QDir().mkpath(path("start"));
    }

    // Cleaning the path keeps it in one spelling, which matters because the tests compare paths as
    // plain strings.
    QString path(const QString &relative) const { return QDir::cleanPath(home.filePath(relative)); }
    QStringList arguments() const { return {"prog", "@TEST_TOOLS_DIR=" + toolsDir}; }

    lvxtest::ApplicationTree tree(const QString &folder) const
    {
        return lvxtest::ApplicationTree(path(folder), toolsDir, path("global"));
    }

    lvxtest::TemporaryHome home;
    QString toolsDir;
};

// Names keep the order of the list, so comparing the result checks the order of the projects as
// well as their presence.
QStringList projectNames(const QList<std::shared_ptr<ProjectInfo>> &projects)
{
    QStringList names;
    for (const auto &project : projects)
        names << project->projectDir().dirName();
    return names;
}

} // namespace

// One tree serves all cases, and each case makes its own binding. The projects differ in what they
// leave out, so the expected values show which project was chosen and which fallback supplied the
// part numbers.
TEST_F(BindingApplicationTest, WhichProjectServesADesignAndWhatItHolds)
{
    const lvxtest::ApplicationTree app = tree("app");
    // proj_a lists components A B C and disables B, so A and C are expected, and its part number
    // list is used as it stands. proj_ab has no such list, so its device and then its additional
    // device count: DEV-AB, COP-1. proj_c also has an empty device, which leaves COP-9, COP-8 in
    // written order, not sorted.
    app.write({{"proj_a", {"LVX_DEVICE=", "LVX_COMPONENTS=A B C", "LVX_DISABLED_COMPONENTS=B",
                           "LVX_MPN_LIST=MPN-A1 MPN-A2"}, "{a-id}"},
               {"proj_ab", {"LVX_DEVICE=DEV-AB", "LVX_ADDITIONAL_DEVICES=COP-1"}, {}},
               {"proj_c", {"LVX_DEVICE=", "LVX_ADDITIONAL_DEVICES=COP-9 COP-8"}, {}}});
    const QByteArray boardMakefile = "MPN_LIST:=BRD-1 BRD-2\n";
    app.writeFile("bsps/TARGET_KIT/props.json", R"({"name": "board"})");
    app.writeFile("bsps/TARGET_KIT/bsp.mk", boardMakefile);
    // Expected wherever the chosen project was written without an id, as proj_ab and proj_c are.
    const QString defaultId = "844f8365-1086-443e-85a2-f240dbf5da4d";

    struct Case
    {
        const char *name;
        QString design;
        QString start; // the start-up folder
        QString projectId;
        QStringList components;
        QStringList partNumbers;
    };
    // "app/proj_ab" begins with the text "app/proj_a", so a match on bare prefixes would pick the
    // wrong project. The outside case starts in proj_ab yet expects the data of proj_a: the
    // start-up folder selects the application, not the project. Inside the board, id and
    // components still come from proj_a while the part numbers come from bsp.mk.
    const Case cases[] = {
        {"design in a project", "app/proj_a/src/d.norda", "start", "{a-id}", {"A", "C"}, {"MPN-A1", "MPN-A2"}},
        {"proj_ab is not proj_a", "app/proj_ab/d.norda", "start", defaultId, {}, {"DEV-AB", "COP-1"}},
        {"other letter case", "APP/PROJ_AB/d.norda", "app", defaultId, {}, {"DEV-AB", "COP-1"}},
        {"design in the application folder", "app/d.norda", "start", "{a-id}", {"A", "C"}, {"MPN-A1", "MPN-A2"}},
        {"outside: the start-up folder's application", "outside/d.norda", "app/proj_ab", "{a-id}", {"A", "C"},
         {"MPN-A1", "MPN-A2"}},
        {"inside a board", "app/bsps/TARGET_KIT/d.norda", "start", "{a-id}", {"A", "C"}, {"BRD-1", "BRD-2"}},
        {"neither part numbers nor device", "app/proj_c/d.norda", "start", defaultId, {}, {"COP-9", "COP-8"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the binding, so the start-up folder is in place when the binding is
        // built and is restored only after the binding is gone.
        ScopedStartDirectory start(path(c.start));
        lvxtest::ScopedBinding binding(arguments());
        const QString design = path(c.design);
        ZvLvxEnv::setAppDir(design);
        // A fatal failure here leaves the whole test, not just this case, so the remaining cases
        // do not run.
        ASSERT_TRUE(binding->appInfo()) << lvxtest::errorLines(ZvLvxEnv::environmentErrors()).join("\n").toStdString();
        EXPECT_EQ(projectNames(ZvLvxEnv::projects()), (QStringList{"proj_a", "proj_ab", "proj_c"}));
        EXPECT_EQ(ZvLvxEnv::projectId(), c.projectId);
        const auto components = ZvLvxEnv::components();
        ASSERT_TRUE(components.hasValue());
        EXPECT_EQ(components.value(), c.components);
        // With the location set to the design, asking for that design and asking without an
        // argument have to agree.
        EXPECT_EQ(ZvLvxEnv::mpnList(design), c.partNumbers);
        EXPECT_EQ(ZvLvxEnv::projectMpnList(), c.partNumbers);
    }
    // Reading the board's part numbers never rewrites its make file.
    EXPECT_EQ(wholeFile(app.path("bsps/TARGET_KIT/bsp.mk")), boardMakefile);
}

TEST_F(BindingApplicationTest, LoadsOnlyOnChangeAndForgetsWithTheLocation)
{
    tree("app").write({{"proj_a", {"LVX_DEVICE=DEV"}, {}}});
    lvxtest::ScopedBinding binding(arguments());
    // The spy has to exist before the location is set, or the first load would go uncounted.
    QSignalSpy steps(&binding.binding(), &ZvLvxEnv::startStep);
    // Recounts every recorded step on each call, so the result is the total since the spy was
    // attached. The step's text is the signal's second argument, at index 1.
    const auto loads = [&steps] {
        int count = 0;
        for (const QList<QVariant> &step : steps)
            count += step.at(1).toString().startsWith("Loading the application in directory") ? 1 : 0;
        return count;
    };
    ZvLvxEnv::setAppDir(path("app/proj_a/d.norda"));
    const auto first = binding->appInfo();
    ASSERT_TRUE(first);
    // The second request has to return an equal result and add no loading step, which is why the
    // total below stays at 1.
    EXPECT_EQ(binding->appInfo(), first);
    EXPECT_EQ(loads(), 1);

    // Without a location each query has its own empty answer: no projects and no part numbers, but
    // the default project id and, for components, an error status.
    ZvLvxEnv::clearAppDir();
    EXPECT_FALSE(binding->appInfo());
    EXPECT_FALSE(ZvLvxEnv::queryEnvironment()->isDataLoaded(LoadFlags::APP_INFO));
    EXPECT_TRUE(ZvLvxEnv::projects().isEmpty());
    EXPECT_EQ(ZvLvxEnv::projectId(), "844f8365-1086-443e-85a2-f240dbf5da4d");
    EXPECT_EQ(ZvLvxEnv::components().status().message(), "Information about components not found.");
    EXPECT_TRUE(ZvLvxEnv::projectMpnList().isEmpty());
}

namespace {

// The pieces are joined without JSON escaping, so both arguments must be free of quotes and
// backslashes. In each `")"` the first quote belongs to the JSON text and the `)"` ends the raw
// string.
QByteArray libraryProps(const QByteArray &name, const QByteArray &licenseTemplate)
{
    return R"({"core": {"name": ")" + name + R"(", "version": "1.0.0"}, "configurator_support": {"enabled": true,
              "codegen_license_template_file": ")" + licenseTemplate + R"("}})";
}

} // namespace

TEST_F(BindingApplicationTest, LibrariesOfTheApplication)
{
    const lvxtest::ApplicationTree app = tree("app");
    app.write({{"P", {"LVX_DEVICE=DEV"}, {}}, {"Q", {"LVX_DEVICE=DEV"}, {}}});
    const auto library = [&app](const QString &project, const QByteArray &name, const QByteArray &props) {
        app.writeFile(project + "/deps/" + name + ".lvx", "https://h/" + name + "#release-v1.0.0#$$LOCAL$$/" + name + "\n");
        app.writeFile(project + "/libs/" + name + "/props.json", props);
        app.writeFile(project + "/libs/" + name + "/version.xml", "<version>1.2.0.3</version>");
    };
    // Libraries of two projects name one licence template; one names a
    // missing file. The application's request files resolve in its first
    // project.
    library("P", "dsl", libraryProps("DSL", "../../../license.txt"));
    library("P", "device-db", R"({"core": {"name": "DB"}, "devicedb": true})");
    // The missing template keeps this library in the list of paths but adds nothing to the licence
    // files.
    library("P", "broken", libraryProps("Broken", "gone.txt"));
    library("P", "noname", R"({"configurator_support": true})");
    // From Q/libs/other, three steps up lead to the application folder, just as from P/libs/dsl,
    // so both name the same license.txt and the expected set has one entry.
    library("Q", "other", libraryProps("Other", "../../../license.txt"));
    app.writeFile("license.txt", "Copyright\n");
    // The variable must be absent at first: the load is expected to report default paths and to
    // fill the variable itself.
    home.environment().unset("LVX_DEVICE_LIBRARY_PATHS");

    // As a design opens: the binding serves no location of its own.
    lvxtest::ScopedBinding binding(arguments());
    const QString design = app.path("P/d.norda");
    const auto info = ZvLvxEnv::loadDeviceSupportInfo(design);
    ASSERT_TRUE(info.hasValue()) << info.status().message().toStdString();
    EXPECT_EQ(info.value().pathsAreDefault(), 1);
    // Alphabetical by folder, and limited to P; the library of Q is not among them. The order
    // counts, both for the list and for the joined variable.
    const QStringList files{app.path("P/libs/broken/props.json"), app.path("P/libs/device-db/props.json"),
                            app.path("P/libs/dsl/props.json"), app.path("P/libs/noname/props.json")};
    EXPECT_EQ(info.value().paths(), files);
    EXPECT_EQ(qEnvironmentVariable("LVX_DEVICE_LIBRARY_PATHS"), files.join(','));
    EXPECT_TRUE(binding->appDir().isEmpty());

    EXPECT_EQ(ZvLvxEnv::licenseTemplateFiles(design), QSet<QString>{app.path("license.txt")});

    // The loaded asset describes the folder, whatever its props.json says now.
    lvxtest::writeTextFile(app.path("P/libs/dsl/props.json"), "{}");
    const auto described = ZvLvxEnv::validateAsset(QDir(app.path("P/libs/dsl")));
    ASSERT_TRUE(described.hasValue()) << described.status().message().toStdString();
    EXPECT_EQ(described.value().displayName, "DSL");
    EXPECT_EQ(described.value().version, (norda::config_toolkit::ZvVersion{1, 2, 0, 3}));
    // The file now has a name, yet the error from the loaded state is still expected.
    lvxtest::writeTextFile(app.path("P/libs/noname/props.json"), libraryProps("Named now", ""));
    EXPECT_EQ(ZvLvxEnv::validateAsset(QDir(app.path("P/libs/noname"))).status().message(),
              "Illegal asset. 'props.json' does not include required core/name property. " + app.path("P/libs/noname"));
    const auto assets = ZvLvxEnv::assetInstances();
    ASSERT_TRUE(assets.hasValue());
    QStringList assetFolders;
    for (const auto &asset : assets.value())
        assetFolders << asset->directory().dirName();
    // Sorted first, so the check does not depend on the order in which the assets are returned.
    assetFolders.sort();
    EXPECT_EQ(assetFolders, (QStringList{"broken", "device-db", "dsl", "noname"}));
    // The same answers reach the foundation and code generation.
    EXPECT_EQ(norda::config_toolkit::applicationAssets().value().size(), assets.value().size());
    EXPECT_EQ(norda::config_toolkit::codegen::licenseTemplateFiles(app.path()), QSet<QString>{app.path("license.txt")});
    // Asking kept the application that the design opens with.
    EXPECT_TRUE(ZvLvxEnv::queryEnvironment()->isDataLoaded(LoadFlags::APP_INFO));
}

// The only library here lacks the "devicedb" entry that device-db has in the previous test, so the
// load has to fail with a message that names a tool and a make command.
TEST_F(BindingApplicationTest, WithoutDeviceDatabaseTheMakeCommandIsSuggested)
{
    const lvxtest::ApplicationTree app = tree("app");
    app.write({{"P", {"LVX_DEVICE=DEV"}, {}}});
    app.writeFile("P/deps/dsl.lvx", "https://h/dsl#release-v1.0.0#$$LOCAL$$/dsl\n");
    app.writeFile("P/libs/dsl/props.json", libraryProps("DSL", "gone.txt"));
    lvxtest::ScopedPackRegistryDirs registries(path("user"), path("all"));
    // The %1 stays open until each case fills in its tool name.
    const QString suggestion = "No 'device support library' information found. Suggested solution(s):\n\nUse '%1' or run "
                               "'make -C \"" + app.path() + "\" getlibs' to update the libraries in the application.";
    struct Case
    {
        const char *name;
        QByteArray toolProps; // empty: no tool with a curator
        QString tool;
    };
    // The order matters: the second case writes a tool folder that stays in toolsDir, so the case
    // without a curator has to run first.
    const Case cases[] = {
        {"no curator program", {}, "curator"},
        {"the curator's display name",
         R"({"core": {"id": "librarian", "name": "Librarian", "version": "2.1.0"}, "opt": {"programs": [
             {"id": "curator", "exe": "curator", "display-name": "Library Curator", "type": "none",
              "short-name": "curator"}]}})",
         "Library Curator"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.toolProps.isEmpty())
            lvxtest::writeToolFolder(toolsDir, "librarian", c.toolProps);
        // Built after the tool folder is written, and anew for each case, so the second case does
        // not reuse a binding from before the tool existed.
        lvxtest::ScopedBinding binding(arguments());
        const auto info = ZvLvxEnv::loadDeviceSupportInfo(app.path("P/src/d.norda"));
        ASSERT_FALSE(info.hasValue());
        EXPECT_EQ(info.status().code(), -1);
        EXPECT_EQ(info.status().message(), suggestion.arg(c.tool));
        // The message's lookup leaves a binding without location at the design.
        EXPECT_EQ(binding->appDir(), app.path("P/src/d.norda"));
    }
}

// Success is reported in both cases, so only the presence of the file tells whether anything was
// written.
TEST_F(BindingApplicationTest, TheSentinelOnlyWithApplicationData)
{
    tree("app").write({{"proj_a", {"LVX_DEVICE=DEV"}, {}}});
    struct Case
    {
        const char *name;
        QString location; // empty: none
        bool written;
    };
    const Case cases[] = {
        {"no application data", "", false},
        {"inside the application", "app/proj_a/d.norda", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::ScopedBinding binding(arguments());
        if (!c.location.isEmpty()) {
            ZvLvxEnv::setAppDir(path(c.location));
            ASSERT_TRUE(binding->appInfo());
        }
        // Separate output folders keep a file written by one case from deciding the result of the
        // other.
        const QString output = path(QString("out/") + (c.written ? "app" : "none"));
        EXPECT_TRUE(ZvLvxEnv::writeGeneratedSourceSentinel(output, {"detail"}, path("app")).isSuccess());
        EXPECT_EQ(QFileInfo::exists(output + "/zvcfg.timestamp"), c.written);
    }
}

TEST_F(BindingApplicationTest, AFailedApplicationLoadIsLoggedOnce)
{
    const lvxtest::ApplicationTree app = tree("app");
    app.write({{"P", {"LVX_DEVICE=DEV"}, {}}});
    // The project's query fails: the application's data does not load.
    app.writeFile("P/Makefile", "ZV_TOOLS_DIR ?= $(ZV_TOOLS_PATHS)\ninclude $(ZV_TOOLS_DIR)/make/start.mk\n"
                                "$(error the project query broke)\n");
    lvxtest::ScopedBinding binding(arguments());
    // Created before the location is set, so that messages from the failing load are captured.
    lvxtest::MessageRecorder recorder;
    ZvLvxEnv::setAppDir(app.path("P/d.norda"));
    EXPECT_FALSE(binding->appInfo());
    QStringList logged;
    for (const lvxtest::RecordedMessage &message : recorder.messages("LOCAL"))
        logged.append(message.text);
    // Without this check an empty log would pass, because the loop below would have nothing to
    // compare.
    ASSERT_FALSE(logged.isEmpty());
    // Each text is counted over the whole list, so a message logged twice fails for both of its
    // entries. The const view keeps the loop from detaching the list.
    for (const QString &text : std::as_const(logged))
        EXPECT_EQ(logged.count(text), 1) << text.toStdString();
}
