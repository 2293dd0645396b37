// Device change through the configurator's command line, configurator runs,
// migration with its make-file rollback, libraries and description setters.
#include "bsp/bspdatamodel.h"
#include "queryapi/app/assetrequest.h"
#include "queryapi/bsp/bspjson.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/version.h"
#include "queryapi/queryapierror.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/filesizelimit.h"
#include "support/queryapi/scopedenvironment.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"
#include "tests/bsp/bsptemplatefixture.h"
#include "tests/bsp/bsptestservices.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace norda::config_toolkit;
using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;
using lvxtest::writeTextFile;

namespace {

// A file that can't be opened gives the same empty result as an empty file, so a test that expects
// no record passes when the recorder never ran and wrote nothing.
QByteArray recordedBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A loaded board with a design.norda that the configurator "setup" opens,
// and the recorder installed as "setupdesk-cli" and as "setup".
class DeviceChangeTest : public testing::Test
{
protected:
    // Builds the whole starting state: the programs are copied and published first, then the
    // environment is set, then the board files are written, and only then is the board loaded and
    // searched for designs. A test that changes bsp.mk afterwards has to load the board again
    // before the model sees it.
    DeviceChangeTest()
        : services(root.filePath("tool"))
        , model(&errors)
    {
        lvxtest::ensureCoreApplication();
        // One recorder binary stands in for every program under test. The folder has to exist
        // before the copy, since QFile::copy doesn't create it, and the copy also fails when the
        // target is already there.
        for (const char *name : {"setupdesk-cli", "setup", "args"}) {
            QDir().mkpath(root.filePath("tool"));
            EXPECT_TRUE(QFile::copy(LVX_BSP_RECORDER, root.filePath(QStringLiteral("tool/") + name)));
        }
        // The arguments given here come back in the record one per line, closed by a line "--":
        // "--open --x" is recorded as "--open\n--x\n--\n".
        services.addProgram("setup", "project", {"norda"}, {}, "--open --x");
        // Covers the list-valued macros, with blanks in both file names.
        // AConfiguratorGetsListValuedMacrosAsSeparateArguments shows what they expand to.
        services.addProgram("args", "project", {"norda"}, {},
                            "$$MPN_LIST_OPT$$ $$DEVICE_SUPPORT_LIB_OPT$$ "
                            "$$CFGARGS:norda:in put.norda:out put.cfg:--design:--config:bsp$$");
        services.addProgram("setupdesk-cli", "none", {}, {});
        services.publish();
        environment.set("LVX_RECORDER_FILE", root.filePath("record.txt"));
        // Values left over from the surrounding environment would otherwise make the recorder
        // hang, end with another code or save differently. Tests that need one of these set it
        // after this point.
        environment.unset("LVX_RECORDER_HANG");
        environment.unset("LVX_RECORDER_EXIT");
        environment.unset("LVX_RECORDER_SAVE");
        writeTextFile(board().filePath("props.json"), "{}");
        writeTextFile(board().filePath("bsp.mk"), "DEVICE:=MCU-1\n");
        // The blank in the folder name makes every expected command line also check that the
        // design's path arrives as one argument.
        writeTextFile(board().filePath("my design/design.norda"), "<design/>");
        model.setConfiguratorNames({"setup"});
        EXPECT_TRUE(model.loadBsp(board(), {}, {})) << errorLines(errors).join("\n").toStdString();
        model.setConfiguratorNames({"setup"});
        // Needs the loaded board, because the list of devices passed in comes from the model
        // itself.
        EXPECT_TRUE(model.findDesignFiles(model.mpnList()));
    }

    QDir board() const { return QDir(root.filePath("TARGET_b")); }
    QByteArray recorded() const { return recordedBytes(root.filePath("record.txt")); }

    // The order of these members matters. The folder comes first because the services are built
    // with a path inside it, and the errors come before the model, which is given their address.
    // Destruction runs in reverse, so the model goes before the list it reports to and the folder
    // goes last.
    QTemporaryDir root;
    lvxtest::ScopedEnvironment environment;
    lvxtest::BspTestServices services;
    QueryAPIErrorList errors;
    BSPDataModel model;
};

} // namespace

// One row of the table below: how the recorder is told to behave, and what changeDevices must
// return, pass on and report.
struct ExitCodeCase
{
    // Becomes the last part of the test's name, so it must be unique and hold only characters that
    // googletest accepts there.
    const char *name;
    // Passed as the second argument of changeDevices; empty means that only MCU-2 is asked for.
    QString additional;
    QString exitCode;
    // Whether the command line saves the design with the new devices: "1"
    // always, "0" never, empty when it ends with 0 or 2.
    QString saves;
    bool result;
    // The device argument as the command line must receive it, joined by commas without blanks,
    // such as "MCU-2,COP-3".
    QString devices;
    // The exact error lines in their order. "<design>" stands for the design's absolute path,
    // which is known only once the fixture has made its temporary folder.
    QStringList errors;
};

class DeviceChangeExitCode : public DeviceChangeTest, public testing::WithParamInterface<ExitCodeCase>
{};

// The change is judged by the devices the design names afterwards, not by
// the exit code alone.
TEST_P(DeviceChangeExitCode, RunsTheCommandLineAndReadsTheDesignBack)
{
    const ExitCodeCase &c = GetParam();
    // The comparison below is with the full list, so anything reported while the fixture was set
    // up must not count.
    errors.clear();
    environment.set("LVX_RECORDER_EXIT", c.exitCode);
    environment.set("LVX_RECORDER_SAVE", c.saves);
    // Connected before the call, because changeDevices returns only after the run is over and its
    // output would already have been signalled.
    QSignalSpy output(&model, &BSPDataModel::standardOutReady);
    EXPECT_EQ(model.changeDevices("MCU-2", c.additional), c.result);
    const QString design = board().absoluteFilePath("my design/design.norda");
    QStringList expected;
    for (const QString &line : c.errors)
        expected << QString(line).replace("<design>", design);
    EXPECT_EQ(errorLines(errors), expected);
    // Shows the whole command line, one argument per line: the design is loaded, the devices are
    // set and the change is forced. The record is the same for failing cases, since the outcome is
    // decided after the program has started.
    EXPECT_EQ(recorded(), ("--build\n" + design + "\n--set-device\n" + c.devices + "\n--force\n--\n").toUtf8());
    EXPECT_FALSE(model.isBusy());
    EXPECT_GE(output.count(), 1);
}

const QString changeFailed = "ERROR:Changing devices failed.";
// The design starts as "<design/>", without devices, so this is what reading it back reports when
// nothing was saved.
const QString designUnchanged = "ERROR:The design <design> names no devices, not MCU-2.";

// Exit codes 0 and 2 count as success if the design was saved, 2 with a warning. Codes 1 and 3
// fail when the design is unchanged, yet code 1 after a save gives true with a warning. Code 0
// without a save fails. The error text joins devices with ", " where the command line uses a bare
// comma.
INSTANTIATE_TEST_SUITE_P(
    DeviceChangeTest, DeviceChangeExitCode,
    testing::Values(ExitCodeCase{"OneDevice", "", "0", "", true, "MCU-2", {}},
                    ExitCodeCase{"TwoDevices", "COP-3", "0", "", true, "MCU-2,COP-3", {}},
                    ExitCodeCase{"Failure", "", "1", "", false, "MCU-2", {changeFailed, designUnchanged}},
                    ExitCodeCase{"Discrepancies", "", "2", "", true, "MCU-2",
                                 {"WARNING:Run setupdesk and fix all of the discrepancies between the old and new "
                                  "MCUs."}},
                    ExitCodeCase{"AnotherCode", "", "3", "", false, "MCU-2", {changeFailed, designUnchanged}},
                    ExitCodeCase{"SavedThenFailed", "", "1", "1", true, "MCU-2",
                                 {"WARNING:The design <design> names the new devices, but setupdesk-cli reported a "
                                  "failure after saving it; see its output."}},
                    ExitCodeCase{"EndedWellWithoutSaving", "COP-3", "0", "0", false, "MCU-2,COP-3",
                                 {changeFailed, "ERROR:The design <design> names no devices, not MCU-2, COP-3."}}),
    [](const testing::TestParamInfo<ExitCodeCase> &info) { return std::string(info.param.name); });

TEST_F(DeviceChangeTest, AHangingOrMissingCommandLineFails)
{
    const QString design = board().absoluteFilePath("my design/design.norda");
    const QStringList failed{changeFailed, "ERROR:The design " + design + " names no devices, not MCU-2."};
    environment.set("LVX_RECORDER_HANG", "1");
    // The time-out under test.
    model.setDeviceChangeTimeout(std::chrono::milliseconds(300));
    // The recorder hangs, so the call can only come back through the 300 ms time-out. It must then
    // report the same two errors as a failed run and leave the model idle, or later operations
    // would be refused.
    EXPECT_FALSE(model.changeDevices("MCU-2", ""));
    EXPECT_EQ(errorLines(errors), failed);
    EXPECT_FALSE(model.isBusy());

    errors.clear();
    // The program is still published and only its file is gone, so the failure comes from starting
    // it. That gives the same two errors as the time-out, unlike a program that was never
    // registered, which has its own message in the next test.
    ASSERT_TRUE(QFile::remove(root.filePath("tool/setupdesk-cli")));
    EXPECT_FALSE(model.changeDevices("MCU-2", ""));
    EXPECT_EQ(errorLines(errors), failed);
}

TEST_F(DeviceChangeTest, NothingRunsWithoutConfiguratorsOrProgram)
{
    // Without configurator names there is no design to change, so the call succeeds and the
    // missing record proves that nothing was started.
    model.setConfiguratorNames({});
    EXPECT_TRUE(model.changeDevices("MCU-2", ""));
    EXPECT_TRUE(recorded().isEmpty());

    // Publishing a second set of services that lacks "setupdesk-cli" makes the lookup fail. The
    // configurator name must be set again first, or the call would succeed early as it did above.
    lvxtest::BspTestServices withoutProgram;
    withoutProgram.addProgram("setup", "project", {"norda"}, {});
    withoutProgram.publish();
    model.setConfiguratorNames({"setup"});
    EXPECT_FALSE(model.changeDevices("MCU-2", ""));
    EXPECT_EQ(errorLines(errors), QStringList{"ERROR:Unable to change devices because \"setupdesk-cli\" was not found"});
}

TEST_F(DeviceChangeTest, ARunningConfiguratorMakesTheModelBusy)
{
    environment.set("LVX_RECORDER_HANG", "1");
    // Only a device change that should have been refused would run (and hang).
    model.setDeviceChangeTimeout(std::chrono::milliseconds(300));
    // Returns while the hanging recorder is still running, which is what keeps the model busy for
    // the calls below.
    ASSERT_TRUE(model.runConfigurator("setup")) << errorLines(errors).join("\n").toStdString();
    EXPECT_TRUE(model.isBusy());
    const QString busy = "ERROR:Please wait while the current operation completes.";
    EXPECT_FALSE(model.runConfigurator("setup"));
    EXPECT_FALSE(model.changeDevices("MCU-2", ""));
    EXPECT_FALSE(model.migrateDevice("MCU-2", "", {}, {}, {}, {}, true, "", ""));
    // Each refused call adds its own copy of the message, so three refusals give three equal
    // lines.
    EXPECT_EQ(errorLines(errors), (QStringList{busy, busy, busy}));
}

// Each list-valued pseudo-variable that stands alone gives the configurator
// its items as separate arguments, blanks inside them and all.
TEST_F(DeviceChangeTest, AConfiguratorGetsListValuedMacrosAsSeparateArguments)
{
    // The second device makes the list worth testing. The file has to be rewritten before the
    // load, which is where the device list comes from.
    writeTextFile(board().filePath("bsp.mk"), "DEVICE:=MCU-1\nADDITIONAL_DEVICES:=MCU-2\n");
    ASSERT_TRUE(model.loadBsp(board(), {}, {})) << errorLines(errors).join("\n").toStdString();
    model.setConfiguratorNames({"args"});
    model.setDeviceSupportLibs("/l/my lib/props.json");
    ASSERT_TRUE(model.findDesignFiles(model.mpnList()));
    // The run ends asynchronously, so the spy is connected before the start and the record is read
    // only after the signal.
    QSignalSpy finished(&model, &BSPDataModel::runnerFinished);
    ASSERT_TRUE(model.runConfigurator("args")) << errorLines(errors).join("\n").toStdString();
    ASSERT_TRUE(finished.wait(lvxtest::eventWaitLimitMs));
    const QString dir = board().absoluteFilePath("my design");
    // The two devices stay one argument, "MCU-1,MCU-2", while each option and its value are
    // separate ones. "/l/my lib/props.json" and "in put.norda" on unbroken lines show that nothing
    // was split at a blank. The file names are resolved against the design's folder.
    EXPECT_EQ(recorded(), ("--check-mpn-list\nMCU-1,MCU-2\n--library\n/l/my lib/props.json\n--design\n" + dir
                           + "/in put.norda\n--config\n" + dir + "/out put.cfg\n--\n")
                              .toUtf8());
}

TEST_F(DeviceChangeTest, AConfiguratorRunEndsIdle)
{
    QSignalSpy finished(&model, &BSPDataModel::runnerFinished);
    // Created after the fixture's own search for designs, so that search isn't counted.
    QSignalSpy changed(&model, &BSPDataModel::designFilesChanged);
    EXPECT_FALSE(model.runConfigurator("nobody"));
    EXPECT_EQ(errorLines(errors), QStringList{"ERROR:There is no configurator with the short name 'nobody'"});
    errors.clear();

    for (const char *exitCode : {"0", "1"}) {
        SCOPED_TRACE(exitCode);
        // Without this the second pass could be satisfied by the record of the first. On the first
        // pass there may be nothing to remove, so the result is ignored.
        QFile::remove(root.filePath("record.txt"));
        environment.set("LVX_RECORDER_EXIT", exitCode);
        ASSERT_TRUE(model.runConfigurator("setup"));
        ASSERT_TRUE(finished.wait(lvxtest::eventWaitLimitMs));
        // Taking the entry out leaves the spy empty, so the next pass reads the result of its own
        // run. Exit code 0 signals true and 1 signals false.
        EXPECT_EQ(finished.takeFirst().at(0).toBool(), QString(exitCode) == "0");
        EXPECT_FALSE(model.isBusy());
        EXPECT_EQ(recorded(), "--open\n--x\n--\n");
    }
    // Only the successful run searched again, which makes new entries.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(DeviceChangeTest, SetLibraries)
{
    writeTextFile(root.filePath("app/props.json"), "{}");
    writeTextFile(root.filePath("libs/a/props.json"), "{}");
    writeTextFile(root.filePath("libs/b/devicesupport.xml"), "<x/>");
    // This folder stays empty on purpose: it exists but holds neither of the two files that make a
    // folder a library.
    QDir().mkpath(root.filePath("libs/c"));
    // A marker value that shows whether setLibraries touched the variable.
    environment.set("LVX_DEVICE_LIBRARY_PATHS", "before");

    // With an application but no libraries, the call succeeds, leaves the library list empty and
    // keeps the variable as it was.
    EXPECT_TRUE(model.setLibraries(root.filePath("app"), {}));
    EXPECT_EQ(model.deviceSupportLibs(), "");
    EXPECT_EQ(qEnvironmentVariable("LVX_DEVICE_LIBRARY_PATHS"), "before");

    // One unusable folder fails the whole call, although libs/a is valid, and the error names the
    // folder at fault.
    EXPECT_FALSE(model.setLibraries(root.filePath("app"), {root.filePath("libs/a"), root.filePath("libs/c")}));
    EXPECT_EQ(errorLines(errors), QStringList{"ERROR:Directory " + root.filePath("libs/c")
                                              + " contained neither props.json nor devicesupport.xml"});

    EXPECT_TRUE(model.setLibraries(root.filePath("app"), {root.filePath("libs/a"), root.filePath("libs/b")}));
    // The application's own props.json comes first, then the libraries in the order given. Folder
    // b contributes devicesupport.xml because it has no props.json.
    const QString expected = QDir(root.filePath("app")).absoluteFilePath("props.json") + ","
                             + QDir(root.filePath("libs/a")).absoluteFilePath("props.json") + ","
                             + QDir(root.filePath("libs/b")).absoluteFilePath("devicesupport.xml");
    EXPECT_EQ(model.deviceSupportLibs(), expected);
    EXPECT_EQ(qEnvironmentVariable("LVX_DEVICE_LIBRARY_PATHS"), expected);
    // The same text must reach the model, the environment and the macros of the configurators,
    // which would otherwise start with different libraries.
    EXPECT_EQ(model.designConfigurators().value("setup")->macros.value("DEVICE_SUPPORT_LIB").text, expected);
}

TEST_F(DeviceChangeTest, DescriptionSetters)
{
    EXPECT_TRUE(model.setCapabilities({"b", "a"}));
    EXPECT_TRUE(model.setChipValue("mcu", "MCU-1"));
    EXPECT_EQ(model.chipValue("mcu"), "MCU-1");
    // Read from the disk rather than from the model, so the setter must have written the file and
    // not only changed its own state.
    EXPECT_TRUE(recordedBytes(board().filePath("props.json")).contains("\"mcu\""));
}

TEST(BspMigration, AFailedMakeFileStepRestoresTheMakeFile)
{
    lvxtest::TemplateFixture fixture;
    lvxtest::BspTestServices services;
    services.publish();
    const QDir bsp(fixture.root.filePath("app/TARGET_b"));
    writeTextFile(bsp.filePath("props.json"), R"({"opt": {"props": {"template": {"id": "kit", "version": "2.9"}}}})");
    // These three lines take 51 bytes, well under the limit of 200 set below, so putting the old
    // content back is still possible while the limit holds.
    const QByteArray before = "DEVICE:=MCU-4\nBSP_COMPONENTS:=BLE\nBSP_DEFINES:=CLK\n";
    writeTextFile(bsp.filePath("bsp.mk"), before);
    writeTextFile(bsp.filePath("main.c"), "/* for MCU-4 */\n");
    ASSERT_TRUE(fixture.model.loadBsp(bsp, {}, {}));
    fixture.supplyTemplates();
    {
        // The 400 characters of BIG push the new make-file over this limit, so writing it fails in
        // the middle of the migration. The block confines the limit's lifetime to that one call.
        lvxtest::FileSizeLimit limit(200);
        ASSERT_TRUE(limit.isSet());
        EXPECT_FALSE(fixture.model.migrateDevice("MCU-4", "", {{"A", {"1"}}, {"BIG", {QString(400, 'x')}}}, {}, {},
                                                 {}, false, "", ""));
    }
    EXPECT_EQ(recordedBytes(bsp.filePath("bsp.mk")), before);
    // The model's lines must be rolled back along with the file, or a later write would bring the
    // failed values back. Splitting the text leaves an empty fourth entry after the last line
    // break, which mid(0, 3) drops.
    EXPECT_EQ(fixture.model.makefileLines(), QString::fromLatin1(before).split('\n').mid(0, 3));
    // The source file still names the old device, so a failed migration leaves no half-renamed
    // board.
    EXPECT_EQ(recordedBytes(bsp.filePath("main.c")), "/* for MCU-4 */\n");
}

TEST(BspMigration, MovesTheBoardToAnotherDevice)
{
    lvxtest::TemplateFixture fixture;
    lvxtest::BspTestServices services;
    services.publish();
    const QDir bsp(fixture.root.filePath("app/TARGET_b"));
    writeTextFile(bsp.filePath("props.json"),
                  R"({"opt": {"props": {"template": {"id": "kit", "version": "2.9"}, "capabilities": ["z", "old"]}}})");
    writeTextFile(bsp.filePath("bsp.mk"), "DEVICE:=MCU-4\nBSP_COMPONENTS:=BLE\n");
    writeTextFile(bsp.filePath("main.c"), "/* for MCU-4 */\n");
    // The content "ble.c" is what the BLE component put there in terms of this test: once the
    // component leaves, the file must leave too.
    writeTextFile(bsp.filePath("radio.c"), "ble.c");
    ASSERT_TRUE(fixture.model.loadBsp(bsp, {}, {}));
    fixture.supplyTemplates();
    // MCU-0 has no questions: its template names no component sets.
    ASSERT_TRUE(fixture.model.migrateDevice("MCU-0", "", {{"DEVICE", {"MCU-0"}}}, {}, {"old"}, {"new", "a"}, false,
                                            "", ""))
        << errorLines(fixture.errors).join("\n").toStdString();
    // The component line disappears completely, because MCU-0's template has no components to put
    // in it.
    EXPECT_EQ(recordedBytes(bsp.filePath("bsp.mk")), "DEVICE:=MCU-0\n");
    EXPECT_EQ(recordedBytes(bsp.filePath("main.c")), "/* for MCU-0 */\n");
    EXPECT_FALSE(QFile::exists(bsp.filePath("radio.c")));
    // A separate reader with its own error list checks what was written to disk, independent of
    // the model's state.
    QueryAPIErrorList errors;
    BspJson json(&errors);
    ASSERT_TRUE(json.read(bsp.filePath("props.json")));
    QStringList capabilities;
    ASSERT_TRUE(json.capabilities(capabilities));
    // From z and old, "old" is removed, "new" and "a" are added, and the result is stored sorted:
    // a, new, z.
    EXPECT_EQ(capabilities, (QStringList{"a", "new", "z"}));
}

TEST(BspMigration, DependenciesOfTheOldTemplateLeave)
{
    lvxtest::TemplateFixture fixture;
    lvxtest::BspTestServices services;
    services.publish();
    const QDir bsp(fixture.root.filePath("app/TARGET_b"));
    writeTextFile(bsp.filePath("props.json"), R"({"opt": {"props": {"template": {"id": "kit", "version": "2.9"}}}})");
    writeTextFile(bsp.filePath("bsp.mk"), "DEVICE:=MCU-4\n");
    ASSERT_TRUE(fixture.model.loadBsp(bsp, {}, {}));
    fixture.supplyTemplates();
    // "lib" belongs to the old template and "own" doesn't. "lib" is held at v0, so the commit
    // returned further down can be told apart from this one.
    const auto current = QList<std::shared_ptr<AssetRequest>>{
        std::make_shared<AssetRequest>(QUrl("https://example.com/repos/lib.git"), "v0", "lib", SharedLocation,
                                       "lib/v0", false),
        std::make_shared<AssetRequest>(QUrl("https://example.com/repos/own.git"), "v1", "own", SharedLocation,
                                       "own/v1", false)};
    // MCU-0's template names no dependency sets: the one of MCU-4's goes.
    const auto migrated = fixture.model.migratedDependencies({"MCU-4"}, {"MCU-0"}, current, "", "");
    ASSERT_EQ(migrated.size(), 1);
    EXPECT_EQ(migrated.first()->repoName(), "own");
    // The same template on both sides changes nothing.
    EXPECT_EQ(fixture.model.migratedDependencies({"MCU-4"}, {"MCU-4"}, current, "", "").size(), 2);
    EXPECT_TRUE(fixture.errors.isEmpty()) << errorLines(fixture.errors).join("\n").toStdString();

    // Moving the other way brings the template's request, latest-locked.
    services.setManifestDatabase(std::make_shared<ManifestDbMaker>(Version(u"5.50.0")));
    // With the same template on both sides, a request that is missing from the list isn't added
    // either.
    const auto back = fixture.model.migratedDependencies({"MCU-4"}, {"MCU-4"}, migrated, "", "");
    EXPECT_EQ(back.size(), 1);
    // Replaces all migration data. Both devices now use the template "kit" and differ only in
    // CORE, CM4 against CM0, so the change of dependencies below comes from that value.
    fixture.model.setMigrationData({{"MCU-4", MigrationEntry{{{"CORE", "CM4"}}, "kit", "", {}, "kit", ""}},
                                    {"MCU-0", MigrationEntry{{{"CORE", "CM0"}}, "kit", "", {}, "kit", ""}}},
                                   {});
    // The list keeps "own" in front and gains "lib" at the end, with commit v1.
    const auto returned = fixture.model.migratedDependencies({"MCU-0"}, {"MCU-4"}, migrated, "", "");
    ASSERT_EQ(returned.size(), 2);
    EXPECT_EQ(returned.last()->repoName(), "lib");
    EXPECT_EQ(returned.last()->commit(), "v1");

    // A device without migration data: its reason, the hint, and the list as it was.
    EXPECT_EQ(fixture.model.migratedDependencies({"MCU-4"}, {"MCU-7"}, current, "", "").size(), 2);
    EXPECT_EQ(errorLines(fixture.errors).first(), "ERROR:Device MCU-7 not found.");
}

TEST(BspMigration, TargetDevices)
{
    lvxtest::TemplateFixture fixture;
    lvxtest::BspTestServices services;
    services.publish();
    const QDir bsp(fixture.root.filePath("app/TARGET_b"));
    writeTextFile(bsp.filePath("props.json"), R"({"opt": {"props": {"template": {"id": "kit", "version": "2.9"}}}})");
    writeTextFile(bsp.filePath("bsp.mk"), "DEVICE:=MCU-4\n");
    // Before a board is loaded there is no current device to start from, so the set is empty.
    EXPECT_TRUE(fixture.model.targetDevices().empty());
    ASSERT_TRUE(fixture.model.loadBsp(bsp, {}, {}));
    // When the entry's last value names a group, here "kg", that group alone decides: MCU-9 is
    // offered and the members of "g" are not.
    fixture.model.setMigrationData(
        {{"MCU-4", MigrationEntry{{{"CORE", "CM4"}}, "kit", "", {"g", "missing"}, "kit", "kg"}}},
        {{"g", {"MCU-4", "MCU-0"}}, {"kg", {"MCU-9"}}});
    EXPECT_EQ(fixture.model.targetDevices(), (std::set<QString>{"MCU-9"}));
    // With the last value empty, the listed groups are used instead. "missing" has no group and is
    // skipped without harm, and "g" gives MCU-0 and MCU-4, the current device included.
    fixture.model.setMigrationData({{"MCU-4", MigrationEntry{{{"CORE", "CM4"}}, "kit", "", {"g", "missing"}, "kit", ""}}},
                                   {{"g", {"MCU-4", "MCU-0"}}});
    EXPECT_EQ(fixture.model.targetDevices(), (std::set<QString>{"MCU-0", "MCU-4"}));
    fixture.model.setMigrationData({}, {});
    EXPECT_TRUE(fixture.model.targetDevices().empty());
}

TEST(BspMigration, QuestionAnswersEditTheMakeFileAndFiles)
{
    lvxtest::TemplateFixture fixture;
    lvxtest::BspTestServices services;
    services.publish();
    const QDir bsp(fixture.root.filePath("app/TARGET_b"));
    writeTextFile(bsp.filePath("props.json"), R"({"opt": {"props": {"template": {"id": "kit", "version": "2.9"}}}})");
    writeTextFile(bsp.filePath("bsp.mk"), "DEVICE:=MCU-4\nBSP_COMPONENTS:=BLE X\nBSP_DEFINES:=CLK\n");
    writeTextFile(bsp.filePath("radio.c"), "ble.c");
    writeTextFile(bsp.filePath("clk.h"), "clk.h");
    QList<TemplateQuestionAnswer> questions;
    // Without a loaded board the call must fail. The errors are cleared afterwards so that they
    // don't mix with those of the real run.
    EXPECT_FALSE(fixture.model.setQuestionAnswers(questions, {}));
    fixture.errors.clear();
    ASSERT_TRUE(fixture.model.loadBsp(bsp, {}, {}));
    fixture.supplyTemplates();
    ASSERT_TRUE(fixture.model.templateQuestions({"MCU-4"}, questions));

    // Answers are matched to the questions by position: the first picks WIFI, and the empty second
    // one selects nothing.
    ASSERT_TRUE(fixture.model.setQuestionAnswers(questions, {"WIFI", ""}))
        << errorLines(fixture.errors).join("\n").toStdString();
    // BLE is taken out and WIFI is appended, so "BLE X" becomes "X WIFI"; X isn't an answer of the
    // template and survives. The empty answer removes CLK but keeps the line with an empty value.
    EXPECT_EQ(recordedBytes(bsp.filePath("bsp.mk")), "DEVICE:=MCU-4\nBSP_COMPONENTS:=X WIFI\nBSP_DEFINES:=\n");
    EXPECT_EQ(recordedBytes(bsp.filePath("radio.c")), "wifi.c");
    // The files follow the answers: radio.c is replaced by the WIFI variant, while clk.h goes
    // because nothing was chosen for it.
    EXPECT_FALSE(QFile::exists(bsp.filePath("clk.h")));

    // The answer already given changes no line and still writes the file.
    ASSERT_TRUE(QFile::remove(bsp.filePath("bsp.mk")));
    ASSERT_TRUE(fixture.model.setQuestionAnswers(questions, {"WIFI"}));
    EXPECT_EQ(recordedBytes(bsp.filePath("bsp.mk")), "DEVICE:=MCU-4\nBSP_COMPONENTS:=X WIFI\nBSP_DEFINES:=\n");
}
