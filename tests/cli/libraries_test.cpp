// The binding's library messages and device-support library lookup.
#include "bindinghost.h"

#include "bsp/bspservices.h"
#include "foundation/lvxenvservices.h"
#include "queryapi/environment/ilumivexenv.h"
#include "support/queryapi/scriptedloadsteps.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using norda::config_toolkit::ZvLvxEnv;
using norda::config_toolkit::ZvStatus;
using varentek::lvx::lvxqueryapi::DeviceLibraryPaths;
using varentek::lvx::lvxqueryapi::LoadFlags;

namespace {

// gtest builds a new fixture for each test, so the tests share no `home` object. They name files
// relative to it and let path() make them absolute.
class BindingLibrariesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body, so no test writes files
        // below a home that was not made.
        ASSERT_TRUE(home.isValid());
        settingsFile = home.useSettingsFile();
    }

    // cleanPath folds "." and ".." but resolves no symbolic links. Expectations that need the real
    // folder go through canonicalFilePath() instead.
    QString path(const QString &relative) const { return QDir::cleanPath(home.filePath(relative)); }

    void write(const QString &relative, const QByteArray &text) const { lvxtest::writeTextFile(path(relative), text); }

    // A library that describes itself by "devicesupport.xml": the device
    // database and a library in one. Returns its description file.
    QString deviceSupportLibrary(const QString &folder) const
    {
        write(folder + "/devicesupport.xml", "<DeviceSupportLibrary displayName=\"Board Library\"/>");
        // A folder with devicesupport.xml but no version.xml is refused as an illegal asset, as
        // the last test shows, so the helper writes both.
        write(folder + "/version.xml", "<version>1.2.0.3</version>");
        return path(folder + "/devicesupport.xml");
    }

    lvxtest::TemporaryHome home;
    QString settingsFile;
};

// The %1 takes either a literal placeholder, when the design has no hints, or the hint paths
// joined by commas.
const QString libraryOptionSuggestion =
    "Use the 'library' command line option to manually provide the information needed.\n--library %1";

} // namespace

// One failure text is run through operating modes and design places. The suggestions follow the
// text, except for a design inside a board support package, which gets the text back unchanged.
TEST_F(BindingLibrariesTest, LibraryErrorMessageSuggestsByModeAndPlace)
{
    write("app/TARGET_board/bsp.mk", "");
    write("app/TARGET_board/design.norda", "<design/>");
    // Folder plain/a exists and plain/b is never made, yet the hints case expects both: a hint is
    // suggested whether or not its folder is there.
    write("plain/a/devicesupport.xml", "");
    // Split at semicolons this gives "", "a", "" and "b". The empty parts fall away, leaving two
    // paths in the suggestion.
    write("plain/hinted.norda", "<anyroot device_library_hint_path=\";a;;b\"/>");
    write("plain/bare.norda", "<design/>");
    const QString localNote = "Note: Local content is being used. Run 'stockroom-cli --update-existing' to update "
                              "its content before attempting to update the libraries.";
    const QString undecidedNote = "Note: If local content is being used. Run 'stockroom-cli --update-existing' to "
                                  "update its content before attempting to update the libraries.";
    struct Case
    {
        const char *name;
        QByteArray settings;
        std::optional<int> mode; // set on the environment after it is made
        QString design;
        // QString::arg() fills numbered markers such as %1, so %D passes through it untouched and
        // is replaced when the message is compared.
        QString message; // %D: the home
    };
    const Case cases[] = {
        {"online, no hints", R"("operating_mode": "online")", std::nullopt, "plain/bare.norda",
         "Lost. Suggested solution(s):\n\n" + libraryOptionSuggestion.arg("<COMMA_SEPARATED_LIST_OF_LIBRARIES>")},
        {"online, hints", R"("operating_mode": "online")", std::nullopt, "plain/hinted.norda",
         "Lost. Suggested solution(s):\n\n" + libraryOptionSuggestion.arg("%D/plain/a,%D/plain/b")},
        {"local, empty tools directory", R"("operating_mode": "local")", std::nullopt, "plain/bare.norda",
         "Lost. Suggested solution(s):\n\n" + localNote + "\n\n"
             + libraryOptionSuggestion.arg("<COMMA_SEPARATED_LIST_OF_LIBRARIES>")},
        {"undecided mode", "", 5, "plain/bare.norda",
         "Lost. Suggested solution(s):\n\n" + undecidedNote + "\n\n"
             + libraryOptionSuggestion.arg("<COMMA_SEPARATED_LIST_OF_LIBRARIES>")},
        {"online, inside a board support package", R"("operating_mode": "online")", std::nullopt,
         "app/TARGET_board/design.norda", "Lost."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are in place before the binding of this round is made. An empty `settings`
        // writes {"lvx": {}}, a valid file that names no mode.
        lvxtest::writeTextFile(settingsFile, "{\"lvx\": {" + c.settings + "}}");
        // The binding ends with its round, so a mode set on its environment does not reach the
        // next case.
        lvxtest::ScopedBinding binding({"prog"});
        // Fatal, because the next statement may dereference the pointer.
        ASSERT_TRUE(ZvLvxEnv::queryEnvironment());
        if (c.mode)
            ZvLvxEnv::queryEnvironment()->setOperatingMode(varentek::lvx::lvxqueryapi::OperatingMode(*c.mode));
        const ZvStatus status = ZvLvxEnv::libraryErrorMessage("Lost.", path(c.design));
        EXPECT_EQ(status.code(), -1);
        // replace() changes the string in place, so it works on a copy of the const case. In the
        // hints case both %D become the home's real path.
        EXPECT_EQ(status.message(), QString(c.message).replace("%D", QFileInfo(home.path()).canonicalFilePath()));
    }

    // The loop's bindings are gone by now. The code is still -1, but the caller's "Lost." gives
    // way to an internal error.
    ZvStatus unbound = ZvLvxEnv::libraryErrorMessage("Lost.", path("plain/bare.norda"));
    EXPECT_EQ(unbound.code(), -1);
    EXPECT_EQ(unbound.message(), "Internal error in ZvLvxEnv::libraryErrorMessage. No environment loaded");
}

// Hints are resolved against the design's folder: for d/design.norda, "lib" becomes d/lib and
// "../gone" leaves d for the home itself. Designs that cannot be read or parsed give an empty
// list, not an error.
TEST_F(BindingLibrariesTest, DesignHintPathsReadOnlyTheRootsAttribute)
{
    // Writing this file makes d/lib exist, while the folder "gone" is never made. The first case
    // so covers an existing and a missing hint, and expects the missing one under the home's
    // cleaned path, not its canonical one.
    write("d/lib/props.json", "{}");
    const QString canonicalHome = QFileInfo(home.path()).canonicalFilePath();
    struct Case
    {
        const char *name;
        // Null and blank differ here: the "   " case writes a file without a root element, the
        // null one writes none.
        QByteArray design; // null: no file
        QStringList hints;  // %D: the design's folder
    };
    const Case cases[] = {
        {"empty parts dropped, order kept", R"(<x device_library_hint_path=";lib;;../gone"/>)",
         {"%D/lib", QDir::cleanPath(home.path()) + "/gone"}},
        {"any root element", R"(<?xml version="1.0"?><!-- c --><Configuration device_library_hint_path="lib"/>)",
         {"%D/lib"}},
        {"no attribute", "<design/>", {}},
        {"hint below the root ignored", R"(<design><x device_library_hint_path="lib"/></design>)", {}},
        {"no root element", "   ", {}},
        {"malformed before the root", "<?xml version='1.0'?><<", {}},
        {"no file", QByteArray(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString design = path("d/design.norda");
        // Without this the "no file" case would read the design left by the case before it. In the
        // first round there is nothing to remove, and the result is ignored.
        QFile::remove(design);
        if (!c.design.isNull())
            write("d/design.norda", c.design);
        QStringList expected;
        for (const QString &hint : c.hints)
            expected << QString(hint).replace("%D", canonicalHome + "/d");
        // List equality also checks the order, so "lib" must come before "gone".
        EXPECT_EQ(ZvLvxEnv::designLibraryHintPaths(design), expected);
    }
    EXPECT_TRUE(ZvLvxEnv::designLibraryHintPaths(QString()).isEmpty());
}

// A folder contributes at most one file: devicesupport.xml if present, otherwise props.json, and
// nothing if it has neither.
TEST_F(BindingLibrariesTest, DeviceSupportFilesOnePerFolder)
{
    write("both/devicesupport.xml", "");
    write("both/props.json", "{}");
    write("props/props.json", "{}");
    QDir().mkpath(path("none"));
    struct Case
    {
        const char *name;
        QString deviceDb;
        QStringList libraries;
        QStringList files;
    };
    // In the second case props is both the device database and a library but appears once, and
    // "none" adds nothing. Folder both comes first in the result although props was given first,
    // so the order of adding is not kept.
    const Case cases[] = {
        {"devicesupport.xml wins", path("both"), {}, {path("both/devicesupport.xml")}},
        {"repeated folder listed once", path("props"), {path("props"), path("both"), path("none")},
         {path("both/devicesupport.xml"), path("props/props.json")}},
        {"nothing given", QString(), {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeviceLibraryPaths paths;
        paths.setDeviceDbDir(c.deviceDb);
        for (const QString &library : c.libraries)
            paths.addLibraryDir(library);
        EXPECT_EQ(ZvLvxEnv::deviceSupportFiles(paths), c.files);
    }
}

// With --library given, the load takes that library, marks the paths as not default and leaves an
// application folder that was already set alone.
TEST_F(BindingLibrariesTest, LibraryOptionGivesExplicitLibraryInformation)
{
    const QString library = deviceSupportLibrary("libs/board");
    lvxtest::ScopedBinding binding({"prog", "--library", library});
    ZvLvxEnv::setAppDir(path("elsewhere"));
    // Cleared first, so that the value checked below can only come from the load.
    home.environment().unset("LVX_DEVICE_LIBRARY_PATHS");

    const auto info = ZvLvxEnv::loadDeviceSupportInfo(path("design.norda"));
    ASSERT_TRUE(info.hasValue()) << info.status().message().toStdString();
    EXPECT_EQ(info.value().pathsAreDefault(), 0);
    // The paths keep the description file as it was given, whereas deviceDbDirectory() below
    // returns the folder that holds it.
    EXPECT_EQ(info.value().paths(), QStringList{library});
    EXPECT_EQ(qEnvironmentVariable("LVX_DEVICE_LIBRARY_PATHS"), library);
    EXPECT_EQ(binding->appDir(), path("elsewhere"));

    const auto deviceDb = ZvLvxEnv::deviceDbDirectory(path("design.norda"));
    ASSERT_TRUE(deviceDb.hasValue());
    EXPECT_EQ(deviceDb.value(), path("libs/board"));
}

// Two calls meet the same failed step but report it differently: loadDeviceSupportInfo() answers
// with the suggestions, deviceDbDirectory() with the step's own error.
TEST_F(BindingLibrariesTest, NoLibraryFoundFailsWithTheSuggestions)
{
    // No load of manifest data reaches out: the step fails at once.
    home.environment().set("ZvRemoteManifestOverride", "%");
    // Declared before the binding, so it is destroyed after it and the scripted steps outlast the
    // binding that uses them.
    lvxtest::ScopedLoadSteps steps({{LoadFlags::LVX_PACKS, lvxtest::StepScript::Synchronous},
                                    {LoadFlags::MANIFEST_DATA, lvxtest::StepScript::Failing}});
    write("bare.norda", "<design/>");
    lvxtest::ScopedBinding binding({"prog"});
    // The check of appDir() after the load means something only if it starts empty. The test above
    // shows the opposite case, where a folder set beforehand stays.
    ASSERT_TRUE(binding->appDir().isEmpty());

    const auto info = ZvLvxEnv::loadDeviceSupportInfo(path("bare.norda"));
    ASSERT_FALSE(info.hasValue());
    EXPECT_EQ(info.status().code(), -1);
    EXPECT_EQ(info.status().message(),
              "No 'device support library' information found. Suggested solution(s):\n\n"
                  + libraryOptionSuggestion.arg("<COMMA_SEPARATED_LIST_OF_LIBRARIES>"));
    // It had none, so the design stays its application location.
    EXPECT_EQ(binding->appDir(), path("bare.norda"));

    const auto deviceDb = ZvLvxEnv::deviceDbDirectory(path("bare.norda"));
    ASSERT_FALSE(deviceDb.hasValue());
    // The failed manifest load is the lookup's own failure.
    EXPECT_TRUE(deviceDb.status().message().contains("MANIFEST_DATA")) << deviceDb.status().message().toStdString();
}

// The outcome follows the scripted DEVICE_DB step, even though --library names a valid library in
// both cases.
TEST_F(BindingLibrariesTest, LatestDeviceDbLoadsTheDeviceDatabaseOnce)
{
    const QString library = deviceSupportLibrary("libs/board");
    struct Case
    {
        const char *name;
        lvxtest::StepScript script;
        bool found;
    };
    const Case cases[] = {
        {"load succeeds", lvxtest::StepScript::Synchronous, true},
        {"load fails", lvxtest::StepScript::Failing, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::ScopedLoadSteps steps({{LoadFlags::DEVICE_DB, c.script}});
        lvxtest::ScopedBinding binding({"prog", "--library", library});
        const auto deviceDb = ZvLvxEnv::obtainLatestDeviceDb();
        // Fatal, because the value is read next when one is expected.
        ASSERT_EQ(deviceDb.hasValue(), c.found) << deviceDb.status().message().toStdString();
        if (c.found)
            EXPECT_EQ(deviceDb.value(), QDir(path("libs/board")));
        else
            EXPECT_EQ(deviceDb.status().message(), "Failed to obtain latest device-db.");
    }
    // With no binding alive the message is the same as for a failed load, so callers cannot tell
    // the two apart by it.
    EXPECT_EQ(ZvLvxEnv::obtainLatestDeviceDb().status().message(), "Failed to obtain latest device-db.");
}

// The binding installs the foundation's environment and board support services when made and takes
// both away when destroyed. The inner block sets that lifetime, so the checks after it see the
// state without a binding.
TEST_F(BindingLibrariesTest, TheBindingAnswersForTheFoundationWhileItLives)
{
    // Left without a version.xml on purpose: the resulting message shows that validateAsset() is
    // answered through the binding.
    write("nover/devicesupport.xml", "");
    {
        lvxtest::ScopedBinding binding({"prog"});
        ASSERT_NE(norda::config_toolkit::installedLvxEnvServices(), nullptr);
        const auto described = norda::config_toolkit::validateAsset(QDir(path("nover")));
        EXPECT_EQ(described.status().message(),
                  "Illegal asset. Found 'devicesupport.xml' but missing 'version.xml' file. " + path("nover"));
        EXPECT_TRUE(norda::config_toolkit::applicationAssets().value().isEmpty());
        EXPECT_NE(norda::config_toolkit::installedBspServices(), nullptr);
        // Both accessors must return the same object, so a change made through one is seen through
        // the other.
        EXPECT_EQ(norda::config_toolkit::bspQueryEnvironment(), norda::config_toolkit::ZvLvxEnv::queryEnvironment());
    }
    EXPECT_EQ(norda::config_toolkit::installedLvxEnvServices(), nullptr);
    EXPECT_EQ(norda::config_toolkit::installedBspServices(), nullptr);
}
