// The query library's board support package model over real folders, a
// real tools database with the recording configurator, and a real manifest
// database for finishing a cloned board.
#include "queryapi/bsp/bspdatamodel.h"

#include "queryapi/app/assetrequest.h"
#include "queryapi/environment/environmentfactory.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/environment/loadflags.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/program.h"
#include "queryapi/version.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/filesizelimit.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <functional>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;
using lvxtest::writeTextFile;

namespace {

// An unreadable file gives "<missing>" rather than an empty array, so a comparison can tell a file
// that is gone from one that is empty.
QByteArray bspModelFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A tool "cfgtool" with four configurators, each the recorder: "cfg" opens
// ".cfg" files, "board" is a board configurator of ".brd" files, "other" and
// "args" project programs that also open ".cfg", "args" with the list-valued
// pseudo-variables standing alone.
QByteArray configuratorToolProps()
{
    // "cfg", "other" and "args" claim the same extension, so the enabled short names decide which
    // of them take a design.cfg. The file names in the "args" template hold blanks on purpose: a
    // template split at blanks after the values are filled in would break them apart.
    return R"({"core": {"id": "cfgtool", "name": "cfgtool", "version": "1.0"}, "opt": {"programs": [
        {"id": "cfg", "display-name": "Cfg", "type": "bsp", "short-name": "cfg", "exe": "recorder",
         "icon": "cfg.png", "priority-extensions": ["cfg"], "extensions": ["cfg"],
         "open-file": "--open $$FINDFILE:design.cfg:x:y$$ --devices $$DEVICE$$ $$ADDITIONAL_DEVICES$$",
         "new-file": "--new $$FINDFILE$$"},
        {"id": "board", "display-name": "Board", "type": "bsp", "short-name": "board", "exe": "recorder",
         "icon": "board.png", "priority-extensions": ["brd"], "extensions": ["brd", "b2"],
         "open-file": "--edit $$FINDFILE$$", "new-file": "--create $$FINDFILE$$"},
        {"id": "other", "display-name": "Other", "type": "project", "short-name": "other", "exe": "recorder",
         "icon": "other.png", "extensions": ["cfg"], "open-file": "--other $$FINDFILE$$"},
        {"id": "args", "display-name": "Args", "type": "project", "short-name": "args", "exe": "recorder",
         "icon": "args.png", "extensions": ["cfg"],
         "open-file": "$$MPN_LIST_OPT$$ $$DEVICE_SUPPORT_LIB_OPT$$ $$CFGARGS:cfg:in put.norda:out put.cfg:--design:--config:bsp$$"}
    ]}})";
}

// Builds a board and a library with one release each. The ids, the versions and the last part of
// each address come back as literals in the test that completes a cloned board, so change them
// together.
std::shared_ptr<ManifestDbMaker> makeKitManifestDb()
{
    auto db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
    const auto board = lvxtest::makeBspGroup(lvxtest::GroupSpec().withId("kit-id").withUri("https://h/TARGET_KIT"));
    lvxtest::addBspItem(board, lvxtest::commitSpec("release-v1.0.0"));
    db->addGroup(board, 2);
    const auto lib = lvxtest::makeLibGroup(
        lvxtest::GroupSpec().withId("lib-id").withUri("https://h/lib").withDefaultLocation(1));
    lvxtest::addLibItem(lib, lvxtest::commitSpec("release-v2.0.0"));
    db->addGroup(lib, 2);
    // This edge makes finishing kit-id at release-v1.0.0 produce deps/lib.lvxx naming
    // release-v2.0.0.
    db->addDependency({"kit-id", "release-v1.0.0"}, {"lib-id", "release-v2.0.0"});
    return db;
}

// Gives each test a fresh home, a tools environment and an empty model. Tests write a package,
// load or open it, then compare files, getters and the error list. The model gets a pointer to
// that list, so a test may replace the model and still collect errors through takeErrors().
class BspModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lvxtest::ensureCoreApplication();
        ASSERT_TRUE(home.isValid());
        home.useSettingsFile();
        home.environment().set("LVX_QUERY_API_LOG_FILE", home.filePath("query.log"));
        home.environment().set("LVX_RECORDER_FILE", home.filePath("record.txt"));
        // Both are cleared because the recorder runs as a child process and would otherwise take
        // up values from the surroundings of the test run.
        home.environment().unset("LVX_RECORDER_HANG");
        home.environment().unset("LVX_RECORDER_EXIT");
        const QString tools = lvxtest::makeToolsFolder(home.path(), "tools_2.1");
        const QString props = lvxtest::writeToolFolder(tools, "cfgtool", configuratorToolProps());
        // The copy lies beside the tool's props.json under the name that each "exe" entry gives.
        // QFile::copy does not overwrite, so the assertion also fails if the target already
        // exists.
        ASSERT_TRUE(QFile::copy(LVX_BSP_RECORDER, QFileInfo(props).absoluteDir().filePath("recorder")));
        // The bytes need a variable of their own: argv holds a bare pointer into them, which must
        // stay valid until createEnvironment returns.
        const QByteArray toolsArgument = ("@TEST_TOOLS_DIR=" + tools).toLocal8Bit();
        const char *argv[] = {"prog", toolsArgument.constData()};
        QueryAPIErrorList envErrors;
        env.reset(createEnvironment(false, 2, argv, envErrors));
        ASSERT_TRUE(env) << errorLines(envErrors).join('\n').toStdString();
        ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS))
            << errorLines(env->errors()).join('\n').toStdString();
        // The load above asks for the tools alone, so the manifest database is put in by hand. The
        // cast is unchecked and relies on createEnvironment having made a LumivexEnv.
        static_cast<LumivexEnv &>(*env).setManifestDb(makeKitManifestDb());
        model = std::make_unique<BSPDataModel>(&errors, env.get());
    }

    // The default folder TARGET_x is what gives the board name "x" that the tests expect.
    QDir package(const QString &name = QStringLiteral("TARGET_x")) const { return QDir(home.filePath("app/" + name)); }
    // A package with its make file, description, a dependency file and the
    // main design file in a subfolder.
    void writePackage(const QByteArray &makefile, const QByteArray &props = R"({"opt": {"props": {}}})",
                      const QString &name = QStringLiteral("TARGET_x"))
    {
        // Files are written over, but nothing is removed. A test that writes the same package
        // twice with different sets of files has to delete the folder in between.
        const QDir dir = package(name);
        writeTextFile(dir.filePath("bsp.mk"), makefile);
        // Null and empty differ here: QByteArray() leaves props.json out, while an empty but
        // non-null array would still write a file.
        if (!props.isNull())
            writeTextFile(dir.filePath("props.json"), props);
        // The line holds address, version and location, parted by "#". It is the one dependency
        // that the load tests count.
        writeTextFile(dir.filePath("deps/lib.lvxx"), "https://h/lib#release-v2.0.0#$$ASSET_REPO$$/lib/release-v2.0.0\n");
        writeTextFile(dir.filePath("config/design.norda"), "<design/>");
    }
    // Reading empties the list, so each check sees just the lines reported since the last one. An
    // error that nobody took shows up in the next comparison.
    QStringList takeErrors()
    {
        const QStringList lines = errorLines(errors);
        errors.clear();
        return lines;
    }

    // The order of these members matters, since they are destroyed from last to first. The model
    // goes before the list and the environment it points to, and home outlives them all. The
    // registries take their paths from home in their initializer, so home must also be constructed
    // first.
    lvxtest::TemporaryHome home;
    lvxtest::ScopedPackRegistryDirs registries{home.filePath("user"), home.filePath("all")};
    EnvironmentPtr env;
    QueryAPIErrorList errors;
    std::unique_ptr<BSPDataModel> model;
};

} // namespace

// Shows how far a failing call got by what it leaves behind. A failed openBsp leaves name and
// dependency folder empty. A failed loadBsp keeps what it had read once the folder name passed:
// without props.json the name "x" stays but no dependency folder is known, while unbalanced
// conditionals leave both "x" and "deps".
TEST_F(BspModelTest, LoadAndOpenStepOrders)
{
    struct Case
    {
        const char *name;
        QString folder;
        QByteArray makefile;
        QByteArray props; // null: no props.json
        bool open;        // openBsp, else loadBsp
        bool ok;
        QString bspName;  // after the call
        QString depsDir;
        QStringList errors; // %1 the package folder
    };
    // The default dependency folder is "deps": the cases with "{}" or with no props.json still
    // expect it wherever the call gets far enough. The missing props.json stops a load but not an
    // open.
    const Case cases[] = {
        {"load", "TARGET_x", "DEVICE:=MCU-1\n", R"({"opt": {"props": {"deps_dir": "deps"}}})", false, true, "x",
         "deps", {}},
        {"load, lower-case prefix", "target_x", "DEVICE:=MCU-1\n", "{}", false, false, "", "",
         {"ERROR:BSP directory name target_x did not begin with TARGET_"}},
        {"open, lower-case prefix", "target_x", "DEVICE:=MCU-1\n", "{}", true, false, "", "",
         {"ERROR:BSP directory name target_x did not begin with TARGET_"}},
        {"load without props.json keeps the name", "TARGET_x", "DEVICE:=MCU-1\n", QByteArray(), false, false, "x", "",
         {"ERROR:This BSP appears to be in an unsupported older format."}},
        {"open without props.json", "TARGET_x", "DEVICE:=MCU-1\n", QByteArray(), true, true, "x", "deps", {}},
        {"open, unbalanced conditionals reset", "TARGET_x", "ifeq (a,b)\nDEVICE:=MCU-1\n", "{}", true, false, "", "",
         {"ERROR:The BSP makefile did not have a matching number of if/endif statements"}},
        {"load, unbalanced conditionals", "TARGET_x", "endif\nDEVICE:=MCU-1\n", "{}", false, false, "x", "deps",
         {"ERROR:The BSP makefile did not have a matching number of if/endif statements"}},
        {"open, malformed deps_dir", "TARGET_x", "DEVICE:=MCU-1\n", R"({"opt": {"props": {"deps_dir": []}}})", true,
         false, "", "", {"*", "ERROR:%1/props.json is malformed and cannot be edited."}},
        {"load, malformed deps_dir", "TARGET_x", "DEVICE:=MCU-1\n", R"({"opt": {"props": {"deps_dir": []}}})", false,
         false, "x", "", {"*"}},
        {"load, no device and no list", "TARGET_x", "OTHER:=1\n", "{}", false, false, "x", "deps",
         {"ERROR:The BSP makefile must either contain MPN_LIST or have only one value for DEVICE"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a case with null props would find the props.json of the case before it.
        QDir(home.filePath("app")).removeRecursively();
        writePackage(c.makefile, c.props, c.folder);
        // A new model per case, because several cases check what a failed call leaves, and
        // leftovers of the previous case would hide that.
        model = std::make_unique<BSPDataModel>(&errors, env.get());
        const bool ok = c.open ? model->openBsp(package(c.folder).path()) : model->loadBsp(package(c.folder), {}, {});
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(model->bspName(), c.bspName);
        EXPECT_EQ(model->depsDirName(), c.depsDir);
        QStringList expected;
        for (const QString &line : c.errors)
            expected << QString(line).replace("%1", package(c.folder).absolutePath());
        QStringList actual = takeErrors();
        // "*": whatever the description reader says about the member.
        for (int i = 0; i < expected.size() && i < actual.size(); ++i) {
            // This waives the text of the line but not its presence. The loop stops at the shorter
            // list, so a missing or additional error still fails the comparison below.
            if (expected.at(i) == "*")
                actual[i] = "*";
        }
        EXPECT_EQ(actual, expected);
        if (c.ok) {
            EXPECT_EQ(model->dependencies().size(), 1);
            EXPECT_EQ(model->mpnList(), QStringList{"MCU-1"});
            // Loading searches the design files, opening does not.
            EXPECT_EQ(model->designDir().absolutePath(),
                      c.open ? QDir().absolutePath() : package(c.folder).absoluteFilePath("config"));
        }
    }
}

TEST_F(BspModelTest, ResetKeepsFoldersLineEndingAndDescription)
{
    // The carriage returns are there for the line ending check: "\r\n" has to survive the reset
    // although the lines themselves are dropped.
    writePackage("DEVICE:=MCU-1\r\nBSP_COMPONENTS:=A B\r\n",
                 R"({"opt": {"props": {"deps_dir": "deps", "chips": {"mcu": "MCU-1"}}}})");
    ASSERT_TRUE(model->loadBsp(package(), {}, {}));
    model->reset();
    EXPECT_EQ(model->chipValue("mcu"), "MCU-1");
    EXPECT_TRUE(model->bspName().isEmpty());
    EXPECT_TRUE(model->makefileLines().isEmpty());
    EXPECT_TRUE(model->dependencies().isEmpty());
    EXPECT_EQ(model->lineEnding(), "\r\n");
    EXPECT_EQ(model->bspDir().absolutePath(), package().absolutePath());
    EXPECT_EQ(model->depsDirName(), "deps");
    // This getter is the one that reports, since it needs a loaded makefile. The single line
    // expected below also proves that the getters called before it stay silent after a reset, so
    // keep this call ahead of takeErrors().
    EXPECT_TRUE(model->bspComponents().isEmpty());
    EXPECT_EQ(takeErrors(), QStringList{"ERROR:The BSP must be loaded first."});
}

TEST_F(BspModelTest, MakeFileThroughTheSharedDocument)
{
    // The device list is resolved from MPN_LIST and written back; an
    // untouched line keeps its bytes, a rewritten one is UTF-8.
    writePackage("# caf\xe9\r\nMPN_LIST:=MCU-1 MCU-2\r\nADDITIONAL_DEVICES:=OLD\r\nBSP_DEFINES:=A\r\nX:=1\r\n");
    ASSERT_TRUE(model->loadBsp(package(), {}, {})) << takeErrors().join('\n').toStdString();
    // The first entry of MPN_LIST becomes the device and the rest the additional devices, which is
    // why OLD from the file does not appear.
    EXPECT_EQ(model->device(), "MCU-1");
    EXPECT_EQ(model->additionalDevices(), QStringList{"MCU-2"});
    EXPECT_EQ(model->firstMpn(), "MCU-1");
    ASSERT_TRUE(model->setBspDefines({"\xc3\xa9t\xc3\xa9"}));
    // An empty list removes the variable's line instead of leaving an empty assignment.
    ASSERT_TRUE(model->setVariable("ADDITIONAL_DEVICES", {}));
    // DEVICE had no line of its own in the file, so it is appended at the end. The other lines
    // keep their places.
    EXPECT_EQ(bspModelFileBytes(package().filePath("bsp.mk")),
              "# caf\xe9\r\nMPN_LIST:=MCU-1 MCU-2\r\nBSP_DEFINES:=\xc3\xa9t\xc3\xa9\r\nX:=1\r\nDEVICE:=MCU-1\r\n");
    // The removal renumbered the later lines.
    EXPECT_EQ(model->makefileVariables().value("X").first().lineIndex, 3);

    // A parse into a loaded model starts afresh.
    ASSERT_TRUE(model->parseMakefile(false));
    // The file has five lines, so lines added to the ones already loaded would give ten.
    EXPECT_EQ(model->makefileLines().size(), 5);

    // A failed write keeps the old file and the edit in memory.
    const QByteArray before = bspModelFileBytes(package().filePath("bsp.mk"));
    {
        // Eight bytes are less than the makefile needs, so the write fails midway. The inner block
        // ends the limit's lifetime before the file is checked and other files are written.
        lvxtest::FileSizeLimit limit(8);
        ASSERT_TRUE(limit.isSet());
        EXPECT_FALSE(model->setBspComponents({"C"}));
    }
    EXPECT_EQ(bspModelFileBytes(package().filePath("bsp.mk")), before);
    EXPECT_EQ(model->bspComponents(), QStringList{"C"});
    // value(0) looks at the first line alone and gives an empty string for an empty list, so
    // further errors are allowed here.
    EXPECT_EQ(takeErrors().value(0), "ERROR:The makefile could not be opened.");
}

TEST_F(BspModelTest, ChipsAndCapabilitiesAreWrittenAtOnce)
{
    writePackage("DEVICE:=MCU-1\n", R"({"opt": {"props": {"chips": {"mcu": "MCU-1"}}}})");
    ASSERT_TRUE(model->openBsp(package().path()));
    EXPECT_EQ(model->chipValue("mcu"), "MCU-1");
    ASSERT_TRUE(model->writeChip("radio", "R-1"));
    ASSERT_TRUE(model->writeCapabilities({"led"}));
    const QByteArray written = bspModelFileBytes(package().filePath("props.json"));
    // The match includes the blank after the colon, so it depends on the indented layout in which
    // the file is written.
    EXPECT_TRUE(written.contains("\"radio\": \"R-1\"")) << written.toStdString();
    EXPECT_TRUE(written.contains("\"led\"")) << written.toStdString();

    // Malformed chips: nothing is written.
    const QByteArray badChips = R"({"opt": {"props": {"chips": "x"}}})";
    writeTextFile(package().filePath("props.json"), badChips);
    model = std::make_unique<BSPDataModel>(&errors, env.get());
    // Opening tolerates "chips" being a string. The fault comes up when writeChip has to add a
    // member to it.
    ASSERT_TRUE(model->openBsp(package().path())) << takeErrors().join('\n').toStdString();
    EXPECT_FALSE(model->writeChip("radio", "R-2"));
    // Comparing bytes, not parsed JSON, also rules out that the file was written again with the
    // same content in another layout.
    EXPECT_EQ(bspModelFileBytes(package().filePath("props.json")), badChips);
    // An "opt" that is no object does not even open.
    writeTextFile(package().filePath("props.json"), R"({"opt": "x"})");
    model = std::make_unique<BSPDataModel>(&errors, env.get());
    EXPECT_FALSE(model->openBsp(package().path()));
    EXPECT_TRUE(model->bspName().isEmpty());
}

// bsp.mk or props.json saved by an editor after the model read it, then
// changed through the model: an edit of something else stays, the change
// made to it (and the model holds both); an edit of the same variable or
// member refuses the change naming the file, which keeps the edit.
TEST_F(BspModelTest, AnEditSavedMeanwhileIsKeptOrTheChangeRefused)
{
    // These two files are what the model reads. Each case then replaces one of them with its
    // "outside" bytes, so the difference between the two is the user's edit.
    const QByteArray makefile = "DEVICE:=A\nBSP_COMPONENTS:=C1\nX:=1\n";
    const QByteArray props = R"({"opt": {"props": {"capabilities": ["a"], "chips": {"mcu": "M1"}}}})";
    const QByteArray userLine = "CFLAGS+=-DUSER_EDIT\n";
    ComponentDefineQuestion component;
    component.isComponent = true;
    // Both components are offered and C1 is in the makefile, so answering with C2 alone has to
    // take C1 out and put C2 in.
    component.options = {TemplateJson::Option{"C1", {}, {}, false, {}}, TemplateJson::Option{"C2", {}, {}, false, {}}};
    // The changes take the model as a parameter because each case builds a new one.
    const auto setX = [](BSPDataModel &m) { return m.setVariable("X", {"2"}); };
    const auto setComponents = [](BSPDataModel &m) { return m.setBspComponents({"C2"}); };
    const auto answer = [component](BSPDataModel &m) { return m.applyAnswers({component}, {"C2"}); };
    const auto setCapabilities = [](BSPDataModel &m) { return m.writeCapabilities({"b"}); };
    const auto setChip = [](BSPDataModel &m) { return m.writeChip("radio", "R2"); };
    // The placeholder is filled with the variable or the dotted member path. The text starts with
    // a blank because the check puts "ERROR:" and the file path in front of it.
    const QString kept = " was changed outside since it was read: that edit changes %1 too; the change was not "
                         "written, so that the edit stays.";
    struct Case
    {
        const char *name;
        const char *file;
        std::function<bool(BSPDataModel &)> change;
        QByteArray outside;
        QByteArray after; // bsp.mk's bytes or props.json's object; empty: the outside bytes stay
        QString error;    // after the path
    };
    // A conflict is judged per variable or member, not per file. Capabilities count as one member,
    // but chips are compared one by one: an outside M2 for "mcu" merges with a new "radio", while
    // an outside "radio" of R9 refuses R2, even though neither existed when the file was read.
    const Case cases[] = {
        {"setVariable, another variable edited", "bsp.mk", setX, makefile + userLine,
         "DEVICE:=A\nBSP_COMPONENTS:=C1\nX:=2\n" + userLine, {}},
        {"setVariable, the same variable edited", "bsp.mk", setX, "DEVICE:=A\nBSP_COMPONENTS:=C1\nX:=9\n", {},
         kept.arg("X")},
        {"setBspComponents, another variable edited", "bsp.mk", setComponents, makefile + userLine,
         "DEVICE:=A\nBSP_COMPONENTS:=C2\nX:=1\n" + userLine, {}},
        {"setBspComponents, the same variable edited", "bsp.mk", setComponents,
         "DEVICE:=A\nBSP_COMPONENTS:=C9\nX:=1\n", {}, kept.arg("BSP_COMPONENTS")},
        {"applyAnswers, another variable edited", "bsp.mk", answer, makefile + userLine,
         "DEVICE:=A\nBSP_COMPONENTS:=C2\nX:=1\n" + userLine, {}},
        {"applyAnswers, the same variable edited", "bsp.mk", answer, "DEVICE:=A\nBSP_COMPONENTS:=C1 C9\nX:=1\n", {},
         kept.arg("BSP_COMPONENTS")},
        {"writeCapabilities, another member edited", "props.json", setCapabilities,
         R"({"opt": {"props": {"capabilities": ["a"], "chips": {"mcu": "M2"}}}})",
         R"({"opt": {"props": {"capabilities": ["b"], "chips": {"mcu": "M2"}}}})", {}},
        {"writeCapabilities, the same member edited", "props.json", setCapabilities,
         R"({"opt": {"props": {"capabilities": ["z"], "chips": {"mcu": "M1"}}}})", {},
         kept.arg("opt.props.capabilities")},
        {"writeChip, another chip edited", "props.json", setChip,
         R"({"opt": {"props": {"capabilities": ["a"], "chips": {"mcu": "M2"}}}})",
         R"({"opt": {"props": {"capabilities": ["a"], "chips": {"mcu": "M2", "radio": "R2"}}}})", {}},
        {"writeChip, the same chip edited", "props.json", setChip,
         R"({"opt": {"props": {"capabilities": ["a"], "chips": {"mcu": "M1", "radio": "R9"}}}})", {},
         kept.arg("opt.props.chips.radio")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writePackage(makefile, props);
        model = std::make_unique<BSPDataModel>(&errors, env.get());
        ASSERT_TRUE(model->loadBsp(package(), {}, {})) << takeErrors().join('\n').toStdString();
        const QString path = package().absoluteFilePath(c.file);
        // The edit has to fall between the load and the change. Written earlier, it would be part
        // of what the model read and there would be nothing to merge.
        writeTextFile(path, c.outside);

        EXPECT_EQ(c.change(*model), c.error.isEmpty());
        // A merge has to be silent, and a refusal gives exactly one line.
        EXPECT_EQ(takeErrors(), c.error.isEmpty() ? QStringList() : QStringList{"ERROR:" + path + c.error});
        const QByteArray onDisk = bspModelFileBytes(path);
        if (!c.error.isEmpty())
            EXPECT_EQ(onDisk, c.outside);
        else if (QString(c.file) == "props.json")
            EXPECT_EQ(QJsonDocument::fromJson(onDisk).object(), QJsonDocument::fromJson(c.after).object())
                << onDisk.toStdString();
        else
            EXPECT_EQ(onDisk, c.after);
        // The model holds what the file holds, for the next change to build on.
        if (c.error.isEmpty()) {
            // Nothing is loaded again after the change, so these values show that the model took
            // over the outside edit together with its own. In the makefile cases the chip stays
            // M1, as props.json was not touched.
            EXPECT_EQ(model->chipValue("mcu"), c.outside.contains("M2") ? "M2" : "M1");
            EXPECT_EQ(model->variableValues("CFLAGS"),
                      c.outside.contains(userLine) ? QStringList{"-DUSER_EDIT"} : QStringList());
        }
    }
}

TEST_F(BspModelTest, ConfiguratorMapsByEnabledNamesAndFiles)
{
    struct Case
    {
        const char *name;
        QStringList enabled;
        QStringList designFiles; // below the package, besides config/design.norda
        bool ok;
        QStringList configurators; // short name=file relative to the package
        QStringList newConfigurators;
    };
    // A program without a matching file gets a proposed one, named after the main design file:
    // config/design.norda gives config/design.brd. The extension is matched without regard to
    // case, so design.cfg and design.CFG are duplicates, but they count as an error only if an
    // enabled program opens them. In design.norda.cfg the part before ".cfg" is not "design", so a
    // new file is proposed instead.
    const Case cases[] = {
        {"none enabled", {}, {"config/design.cfg"}, true, {}, {}},
        {"an open file and a new one", {"cfg", "board", "other"}, {"config/design.cfg"}, true,
         {"cfg=config/design.cfg", "other=config/design.cfg"}, {"board=config/design.brd"}},
        {"board file present", {"board"}, {"config/design.brd"}, true, {"board=config/design.brd"}, {}},
        {"duplicates of an enabled extension", {"cfg"}, {"config/design.cfg", "other/design.CFG"}, false, {}, {}},
        {"duplicates of a disabled extension", {"board"}, {"config/design.cfg", "other/design.cfg"}, true, {},
         {"board=config/design.brd"}},
        {"longer suffix is no main design file", {"cfg"}, {"x/design.norda.cfg"}, true, {},
         {"cfg=config/design.cfg"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Design files of the previous case would otherwise be found again and could turn into
        // duplicates.
        QDir(home.filePath("app")).removeRecursively();
        writePackage("DEVICE:=MCU-1\n");
        for (const QString &file : c.designFiles)
            writeTextFile(package().filePath(file), "x");
        model = std::make_unique<BSPDataModel>(&errors, env.get());
        ASSERT_TRUE(model->loadBsp(package(), {}, {}));
        model->setConfiguratorShortNames(c.enabled);
        // Loading has already searched, but before the short names were set, so the search is
        // repeated to fill the maps.
        EXPECT_EQ(model->findDesignFiles(model->mpnList()), c.ok);
        // Entries come out in the order of the map's keys, so the expected lists are sorted by
        // short name.
        const auto entries = [this](const BSPConfiguratorMap &map) {
            QStringList list;
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                list << it.key() + "=" + package().relativeFilePath(it.value()->designFile);
            return list;
        };
        EXPECT_EQ(entries(model->configurators()), c.configurators);
        EXPECT_EQ(entries(model->newConfigurators()), c.newConfigurators);
        const QStringList reported = takeErrors();
        // Duplicates give one error for the pair, not one for each file.
        EXPECT_EQ(reported.size(), c.ok ? 0 : 1);
        if (!c.ok) {
            EXPECT_TRUE(reported.first().startsWith("ERROR:The BSP contained multiple files named "));
        }
    }
}

TEST_F(BspModelTest, MacroTable)
{
    writePackage("DEVICE:=MCU-1\n");
    ASSERT_TRUE(model->loadBsp(package(), {}, {}));
    // The path does not exist; the table just carries its text.
    model->setDeviceSupportLibs("/l/props.json");
    const QString dir = package().absoluteFilePath("config");
    struct Case
    {
        const char *name;
        QStringList mpns;
        QString argTemplate;
        QStringList entries;
    };
    // The first part number goes to DEVICE and the rest to ADDITIONAL_DEVICES, so A, B, C give "A"
    // and "B,C". One part number leaves ADDITIONAL_DEVICES present but empty, while none leaves
    // out the part number entries altogether. A FINDFILE with an extension replaces the given f.x
    // by design.cfg beside the main design file, although no such file exists here.
    const Case cases[] = {
        {"no part numbers, no FINDFILE, no CFGARGS", {}, "--x",
         {"DEVICE_SUPPORT_LIB=/l/props.json", "DEVICE_SUPPORT_LIB_OPT=--library /l/props.json", "FINDFILE=%D/f.x",
          "PROJECT_DIR=%D"}},
        {"FINDFILE with an extension, CFGARGS", {"A", "B", "C"},
         "$$FINDFILE:*.cfg:a:b$$ $$CFGARGS:p:in.x:out.y:--in:--out:s$$",
         {"ADDITIONAL_DEVICES=B,C", "CFGARGS=--in %D/in.x --out %D/out.y", "DEVICE=A",
          "DEVICE_SUPPORT_LIB=/l/props.json", "DEVICE_SUPPORT_LIB_OPT=--library /l/props.json",
          "FINDFILE=%D/design.cfg", "MPN_LIST_OPT=--check-mpn-list A,B,C", "PROJECT_DIR=%D"}},
        {"FINDFILE without extension", {"A"}, "$$FINDFILE:word:a:b$$",
         {"ADDITIONAL_DEVICES=", "DEVICE=A", "DEVICE_SUPPORT_LIB=/l/props.json",
          "DEVICE_SUPPORT_LIB_OPT=--library /l/props.json", "FINDFILE=%D/f.x", "MPN_LIST_OPT=--check-mpn-list A",
          "PROJECT_DIR=%D"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // QMap iterates in key order, so a new expected entry must be put at its alphabetical
        // place.
        const QMap<QString, QString> table = model->configuratorMacros(c.argTemplate, dir + "/f.x", c.mpns);
        QStringList entries;
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            entries << it.key() + "=" + it.value();
        QStringList expected;
        for (const QString &entry : c.entries)
            expected << QString(entry).replace("%D", dir);
        EXPECT_EQ(entries, expected);
    }
}

TEST_F(BspModelTest, RunsTheRecordingConfiguratorAndSearchesAgain)
{
    writePackage("DEVICE:=MCU-1\nADDITIONAL_DEVICES:=MCU-2\n");
    ASSERT_TRUE(model->loadBsp(package(), {}, {})) << takeErrors().join('\n').toStdString();
    model->setConfiguratorShortNames({"cfg", "board"});
    writeTextFile(package().filePath("config/design.cfg"), "x");
    ASSERT_TRUE(model->findDesignFiles(model->mpnList()));

    QSignalSpy finished(model.get(), &BSPDataModel::runnerFinished);
    QSignalSpy changed(model.get(), &BSPDataModel::designFilesChanged);
    QSignalSpy output(model.get(), &BSPDataModel::standardOutReady);
    EXPECT_FALSE(model->runConfigurator("missing"));
    EXPECT_EQ(takeErrors(), QStringList{"ERROR:There is no configurator with the short name 'missing'"});

    // The variable is set just around the start: the recorder is to take it up then, and later
    // runs must not hang.
    home.environment().set("LVX_RECORDER_HANG", "1");
    ASSERT_TRUE(model->runConfigurator("cfg")) << takeErrors().join('\n').toStdString();
    home.environment().unset("LVX_RECORDER_HANG");
    EXPECT_TRUE(model->isBusy());
    EXPECT_FALSE(model->runConfigurator("board"));
    EXPECT_EQ(takeErrors(), QStringList{"ERROR:Please wait while the current operation completes."});
    // Output proves that the program is really running. Without the wait, the model might be
    // destroyed before there is anything to end.
    ASSERT_TRUE(lvxtest::waitUntil([&] { return !output.isEmpty(); }));
    model.reset(); // ends the hanging program with its runner

    model = std::make_unique<BSPDataModel>(&errors, env.get());
    ASSERT_TRUE(model->loadBsp(package(), {}, {}));
    model->setConfiguratorShortNames({"cfg", "board"});
    ASSERT_TRUE(model->findDesignFiles(model->mpnList()));
    // The hanging run may have left a record, which must not be taken for that of the next run.
    QFile::remove(home.filePath("record.txt"));
    // The earlier spies watched the destroyed model, so the new one needs its own, set up before
    // the run starts.
    QSignalSpy done(model.get(), &BSPDataModel::runnerFinished);
    QSignalSpy filesChanged(model.get(), &BSPDataModel::designFilesChanged);
    ASSERT_TRUE(model->runConfigurator("cfg")) << takeErrors().join('\n').toStdString();
    ASSERT_TRUE(lvxtest::waitUntil([&] { return !done.isEmpty(); }));
    EXPECT_EQ(done.first().first().toBool(), true);
    const QString dir = package().absoluteFilePath("config");
    // The recorder writes one argument per line and closes with "--", so the comparison shows
    // where arguments were split as well as their text.
    EXPECT_EQ(bspModelFileBytes(home.filePath("record.txt")),
              ("--open\n" + dir + "/design.cfg\n--devices\nMCU-1\nMCU-2\n--\n").toUtf8());
    // The map held a record before and holds a new one after.
    EXPECT_EQ(filesChanged.size(), 1);
    // The finished signal can arrive while the model is still busy, and a run started then would
    // be refused.
    ASSERT_TRUE(lvxtest::waitUntil([&] { return !model->isBusy(); }));

    // A new design file runs with the Open profile as well.
    QFile::remove(home.filePath("record.txt"));
    ASSERT_TRUE(model->runConfigurator("board"));
    ASSERT_TRUE(lvxtest::waitUntil([&] { return done.size() == 2; }));
    // No design.brd exists, yet the arguments start with "--edit" from "open-file", not with
    // "--create" from "new-file".
    EXPECT_EQ(bspModelFileBytes(home.filePath("record.txt")), ("--edit\n" + dir + "/design.brd\n--\n").toUtf8());
    ASSERT_TRUE(lvxtest::waitUntil([&] { return !model->isBusy(); }));

    // Removing a design file searches again and tells.
    EXPECT_TRUE(model->removeDesignFile(dir + "/design.cfg"));
    // One signal came from each of the two runs and the third from this removal.
    EXPECT_EQ(filesChanged.size(), 3);
    // With its file gone, "cfg" moves from the programs that have a file to those that would
    // create one.
    EXPECT_FALSE(model->configurators().contains("cfg"));
    EXPECT_TRUE(model->newConfigurators().contains("cfg"));
    EXPECT_FALSE(model->removeDesignFile(dir + "/design.cfg"));
    EXPECT_EQ(takeErrors(), QStringList{"ERROR:File " + dir + "/design.cfg did not exist."});

    // Only a file of the package goes, and a link there goes itself.
    const QString theirs = home.filePath("theirs/design.cfg");
    writeTextFile(theirs, "theirs");
    // The second path starts inside the package and climbs out: from config through TARGET_x and
    // app to the home folder. Comparing path beginnings without resolving the dots would accept
    // it. The error repeats the path as it was given.
    for (const QString &outside : {theirs, dir + "/../../../theirs/design.cfg"}) {
        EXPECT_FALSE(model->removeDesignFile(outside));
        EXPECT_EQ(takeErrors(), QStringList{"ERROR:File " + outside + " did not exist."});
    }
    ASSERT_TRUE(QFile::link(theirs, dir + "/design.cfg"));
    EXPECT_TRUE(model->removeDesignFile(dir + "/design.cfg"));
    // isSymLink looks at the entry itself, whereas exists() would follow a link to its target.
    EXPECT_FALSE(QFileInfo(dir + "/design.cfg").isSymLink());
    EXPECT_EQ(bspModelFileBytes(theirs), "theirs");
}

// Each list-valued pseudo-variable that stands alone gives the configurator
// its items as separate arguments, blanks inside them and all.
TEST_F(BspModelTest, AConfiguratorGetsListValuedMacrosAsSeparateArguments)
{
    writePackage("DEVICE:=MCU-1\nADDITIONAL_DEVICES:=MCU-2 MCU-3\n");
    ASSERT_TRUE(model->loadBsp(package(), {}, {})) << takeErrors().join('\n').toStdString();
    model->setConfiguratorShortNames({"args"});
    writeTextFile(package().filePath("config/design.cfg"), "x");
    // The blank in "my lib" is the point of this path: if the option were split at blanks, the
    // record would show an additional line.
    model->setDeviceSupportLibs("/l/my lib/props.json");
    ASSERT_TRUE(model->findDesignFiles(model->mpnList()));
    QSignalSpy done(model.get(), &BSPDataModel::runnerFinished);
    ASSERT_TRUE(model->runConfigurator("args")) << takeErrors().join('\n').toStdString();
    ASSERT_TRUE(lvxtest::waitUntil([&] { return !done.isEmpty(); }));
    const QString dir = package().absoluteFilePath("config");
    // The part numbers are joined by commas into one argument, while each option name and its
    // value are two. The CFGARGS macro thus yields four arguments, and the blanks in both file
    // names stay inside theirs.
    EXPECT_EQ(bspModelFileBytes(home.filePath("record.txt")),
              ("--check-mpn-list\nMCU-1,MCU-2,MCU-3\n--library\n/l/my lib/props.json\n--design\n" + dir
               + "/in put.norda\n--config\n" + dir + "/out put.cfg\n--\n")
                  .toUtf8());
    ASSERT_TRUE(lvxtest::waitUntil([&] { return !model->isBusy(); }));
}

TEST_F(BspModelTest, CompletesACopyOfAPublishedBoard)
{
    // The caller cloned the kit into the package folder.
    const QDir dir = package("TARGET_MINE");
    // The file lies several folders deep, so removing .git has to work recursively.
    writeTextFile(dir.filePath(".git/objects/ab/cdef"), "object");
    writeTextFile(dir.filePath("KIT.mk"), "# kit\n");
    writeTextFile(dir.filePath("bsp.mk"), "DEVICE:=MCU-1\n");
    // The "old" dependency is there to show that finishing the board replaces the list and does
    // not add to it.
    writeTextFile(dir.filePath("props.json"), R"({"opt": {"props": {"dependencies": {"old": "x"}}}})");

    // An unknown id must fail before the clone is touched, so that the same folder can be finished
    // by a second call, as happens below.
    EXPECT_FALSE(model->loadBsp(dir, "unknown-id", "release-v1.0.0"));
    EXPECT_EQ(takeErrors(), QStringList{"ERROR:Asset 'unknown-id' was not found in the manifest database."});
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(".git")));

    ASSERT_TRUE(model->loadBsp(dir, "kit-id", "release-v1.0.0")) << takeErrors().join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(".git")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("KIT.mk")));
    // The make file named after the kit is renamed after the package folder: KIT.mk becomes
    // MINE.mk with its content unchanged.
    EXPECT_EQ(bspModelFileBytes(dir.filePath("MINE.mk")), "# kit\n");
    // The test wrote no dependency file. This one comes from the manifest database, through the
    // dependency of the kit's release.
    EXPECT_EQ(bspModelFileBytes(dir.filePath("deps/lib.lvxx")),
              "https://h/lib#release-v2.0.0#$$ASSET_REPO$$/lib/release-v2.0.0\n");
    ASSERT_EQ(model->dependencies().size(), 1);
    const QByteArray props = bspModelFileBytes(dir.filePath("props.json"));
    EXPECT_TRUE(props.contains("\"lib\"")) << props.toStdString();
    EXPECT_FALSE(props.contains("\"old\"")) << props.toStdString();
}
