// The template-driven operations of the query library's board model over a
// hand-written board template, a real tools database holding the recorder
// as "setupdesk-cli" and as a configurator of design.norda, and a real
// manifest database with latest-version locks.
#include "queryapi/bsp/bspdatamodel.h"

#include "queryapi/app/assetrequest.h"
#include "queryapi/environment/environmentfactory.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/environment/loadflags.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/filesizelimit.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <algorithm>
#include <optional>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;
using lvxtest::writeTextFile;

namespace {

QByteArray templateModelBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file below `dir` as "relative path=content", sorted.
QStringList templateModelTree(const QDir &dir)
{
    // Folders themselves give no entry, so an empty folder does not show in the result; a test
    // that cares about one has to ask for it with QFileInfo.
    QStringList entries;
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Latin-1 turns each byte into one character, so a byte that is not valid UTF-8, like the
        // \xe9 of the make file, still compares exactly.
        entries << dir.relativeFilePath(path) + "=" + QString::fromLatin1(templateModelBytes(path));
    }
    // The iterator promises no order. The whole "path=content" string is sorted, not the path, so
    // "radio.c.bak=mine" comes before "radio.c=radio A" because '.' is less than '='. Expected
    // lists therefore go through sortedLines or are written in that order.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// "opt"."props" of a package's props.json, as JSON text with sorted members.
QByteArray packageProps(const QDir &package)
{
    // QJsonObject keeps its members sorted by key, so the compact text does not depend on the
    // order in which the model wrote them. A file without "opt" or "props" yields "{}" rather than
    // a failure.
    const QJsonObject top = QJsonDocument::fromJson(templateModelBytes(package.filePath("props.json"))).object();
    return QJsonDocument(top.value("opt").toObject().value("props").toObject()).toJson(QJsonDocument::Compact);
}

// The board template: devices of family A and B get initial files (with a
// make file and a main design file), board files, a radio component and a
// clock define; family C has no initial files, D no dependencies. B also
// depends on a library "other" and names a dependency file that does not
// exist.
void writeBoardTemplate(const QDir &dir)
{
    // "udd_key" names the device parameter whose value picks the block: parameters() gives MCU-B
    // the family "B", which leads to the block "B". The names in "deps", "components" and
    // "defines" refer to the sets further down, and "deps" appears both as a single string and as
    // a list so that both spellings are read.
    writeTextFile(dir.filePath("props.json"), R"({"TemplateData": {"udd_key": "family",
        "A": {"files": "files_a.txt", "files_init": "init.txt", "deps": "base", "components": "comps", "defines": "defs"},
        "B": {"files": "files_b.txt", "files_init": "init.txt", "deps": ["base", "extra"], "components": "comps",
              "defines": "defs"},
        "C": {"files": "files_a.txt"},
        "D": {"files_init": "init.txt"}},
      "dependency_sets": {"base": "deps/lib.lvxx", "extra": ["deps/other.lvxx", "deps/broken.lvxx"]},
      "component_sets": {"comps": [{"display": "Radio", "description": "Which radio", "options": [
          {"name": "RADIO_A", "display": "A", "files": "radio_a.txt"},
          {"name": "RADIO_B", "display": "B", "files": "radio_b.txt"}]}]},
      "define_sets": {"defs": [{"display": "Clock", "required": true, "options": [
          {"define": "CLK_FAST", "value": "1", "files": "clk.txt"}]}]}})");
    // Each line of these lists is "source in the template:target in the package", so bsp.mk.in
    // arrives as bsp.mk and design.in as config/design.norda.
    writeTextFile(dir.filePath("init.txt"), "bsp.mk.in:bsp.mk\nmain.c:src/main.c\ndesign.in:config/design.norda\n");
    // \xe9 is a lone Latin-1 byte and not valid UTF-8. It has to come through creation, answers
    // and device changes unchanged, which a round trip through UTF-8 text would not allow.
    writeTextFile(dir.filePath("bsp.mk.in"), "# caf\xe9\nDEVICE:=$$TARGET_MPN$$\n");
    writeTextFile(dir.filePath("main.c"), "int main() { /* $$TARGET_MPN$$ */ }\n");
    writeTextFile(dir.filePath("design.in"), "<design/>\n");
    writeTextFile(dir.filePath("files_a.txt"), "board_a.c:src/board.c\nboard.h:include/board.h\n");
    writeTextFile(dir.filePath("files_b.txt"), "board_b.c:src/board.c\nboard.h:include/board.h\n");
    writeTextFile(dir.filePath("board_a.c"), "board A $$TARGET_MPN$$\n");
    writeTextFile(dir.filePath("board_b.c"), "board B $$TARGET_MPN$$\n");
    writeTextFile(dir.filePath("board.h"), "board\n");
    writeTextFile(dir.filePath("radio_a.txt"), "radio_a.c:src/radio.c\n");
    writeTextFile(dir.filePath("radio_b.txt"), "radio_b.c:src/radio.c\n");
    writeTextFile(dir.filePath("radio_a.c"), "radio A\n");
    writeTextFile(dir.filePath("radio_b.c"), "radio B\n");
    writeTextFile(dir.filePath("clk.txt"), "clk.h:include/clk.h\n");
    writeTextFile(dir.filePath("clk.h"), "clock\n");
    // The three parts are address, commit and location. "latest-v2.X" is a lock that gets resolved
    // against makeTemplateLibraryDb when a package is made, in the commit and in the location
    // alike: both become release-v2.5.0.
    writeTextFile(dir.filePath("deps/lib.lvxx"), "https://h/lib#latest-v2.X#$$ASSET_REPO$$/lib/latest-v2.X\n");
    // deps/broken.lvxx, named by the set "extra", is not written on purpose: work on family B's
    // dependencies reports one error for it, which tests using MCU-B have to expect or discard.
    writeTextFile(dir.filePath("deps/other.lvxx"), "https://h/other#latest-v1.X#$$ASSET_REPO$$/other/latest-v1.X\n");
}

// Libraries "lib" (2.0.0, 2.5.0) and "other" (1.0.0).
std::shared_ptr<ManifestDbMaker> makeTemplateLibraryDb()
{
    auto db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
    const auto lib = lvxtest::makeLibGroup(
        lvxtest::GroupSpec().withId("lib-id").withUri("https://h/lib").withDefaultLocation(1));
    // Two releases under the same major version make the lock latest-v2.X choose; with one
    // release, a lookup that took the first or the last entry would pass as well.
    for (const char *commit : {"release-v2.0.0", "release-v2.5.0"})
        lvxtest::addLibItem(lib, lvxtest::commitSpec(commit));
    db->addGroup(lib, 2);
    const auto other = lvxtest::makeLibGroup(
        lvxtest::GroupSpec().withId("other-id").withUri("https://h/other").withDefaultLocation(1));
    lvxtest::addLibItem(other, lvxtest::commitSpec("release-v1.0.0"));
    db->addGroup(other, 2);
    return db;
}

// Tool description with the configurator "setup" for norda files and, if asked for, the program
// "setupdesk-cli". Leaving the second entry out is how a test gets a tools database in which the
// command line cannot be found.
QByteArray setupToolProps(bool withCommandLine)
{
    QByteArray programs = R"(
        {"id": "setup", "display-name": "Setup", "type": "project", "short-name": "setup", "exe": "recorder",
         "icon": "setup.png", "extensions": ["norda"], "open-file": "--open $$FINDFILE$$"})";
    if (withCommandLine) {
        programs += R"(,
        {"id": "cli", "display-name": "CLI", "type": "none", "short-name": "setupdesk-cli", "exe": "cli"})";
    }
    return R"({"core": {"id": "setuptool", "name": "setuptool", "version": "1.0"}, "opt": {"programs": [)" + programs
           + "]}}";
}

// Short form for comparisons, such as "lib@release-v2.5.0". The address and the location are left
// out, so tests that care about those compare the written .lvxx files instead.
QString requestText(const std::shared_ptr<AssetRequest> &request)
{
    return request->assetName() + "@" + request->commit();
}

// Works on its own copy, so expected lists can be written in whatever order reads best and still
// match the sorted output of templateModelTree.
QStringList sortedLines(QStringList lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Keeps the order of the requests, so a comparison with this result checks their order too.
QStringList requestTexts(const QList<std::shared_ptr<AssetRequest>> &requests)
{
    QStringList texts;
    for (const auto &request : requests)
        texts << requestText(request);
    return texts;
}

// Gives each test a home folder of its own with the board template, a device library, a tools
// folder and a model. The usual path is configure, create, loadBsp and configure again, which
// createAndLoad bundles; messages gather in one list that takeErrors reads and empties.
class BspTemplateModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lvxtest::ensureCoreApplication();
        ASSERT_TRUE(home.isValid());
        home.useSettingsFile();
        home.environment().set("LVX_QUERY_API_LOG_FILE", home.filePath("query.log"));
        home.environment().set("LVX_RECORDER_FILE", home.filePath("record.txt"));
        // The recorder starts without a hang, an exit code or a saving rule from the surrounding
        // environment; the test of the command line sets these case by case.
        home.environment().unset("LVX_RECORDER_HANG");
        home.environment().unset("LVX_RECORDER_EXIT");
        home.environment().unset("LVX_RECORDER_SAVE");
        writeBoardTemplate(templateDir());
        // configureTemplate refuses a device library that holds neither props.json nor
        // devicesupport.xml, so configure() needs at least this empty object to succeed.
        writeTextFile(home.filePath("devlib/props.json"), "{}");
        // An ASSERT inside a helper returns from the helper alone. The wrapper ends the set-up as
        // well, so no test goes on with a null environment or model.
        ASSERT_NO_FATAL_FAILURE(makeEnvironment(true));
    }

    // A fresh environment and model over tools with or without the command line.
    void makeEnvironment(bool withCommandLine)
    {
        // The model holds a plain pointer to the environment, so it has to go before the
        // environment does.
        model.reset();
        env.reset();
        // QFile::copy does not overwrite, so the programs of an earlier call have to be gone
        // before the copies below. It also keeps a former tool description from being found.
        QDir(home.filePath("tools_2.1")).removeRecursively();
        const QString tools = lvxtest::makeToolsFolder(home.path(), "tools_2.1");
        const QString props = lvxtest::writeToolFolder(tools, "setuptool", setupToolProps(withCommandLine));
        const QDir toolDir = QFileInfo(props).absoluteDir();
        // One recorder stands in for both programs under the names given as "exe" in the tool
        // description. The file "cli" is copied even without the command line, so in that case its
        // absence from the description is what counts, not a lack of the program.
        ASSERT_TRUE(QFile::copy(LVX_BSP_RECORDER, toolDir.filePath("recorder")));
        ASSERT_TRUE(QFile::copy(LVX_BSP_RECORDER, toolDir.filePath("cli")));
        // argv below points into these bytes, so they need a name and must live until
        // createEnvironment has returned; a temporary would leave a dangling pointer.
        const QByteArray toolsArgument = ("@TEST_TOOLS_DIR=" + tools).toLocal8Bit();
        const char *argv[] = {"prog", toolsArgument.constData()};
        QueryAPIErrorList envErrors;
        env.reset(createEnvironment(false, 2, argv, envErrors));
        ASSERT_TRUE(env) << errorLines(envErrors).join('\n').toStdString();
        // The load is synchronous, so the tools are in place when it returns. The manifest
        // database is not asked for here: the next step sets a hand-made one.
        ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS))
            << errorLines(env->errors()).join('\n').toStdString();
        static_cast<LumivexEnv &>(*env).setManifestDb(makeTemplateLibraryDb());
        // The model reports into the fixture's own list, which therefore has to outlive it. A new
        // model also starts without a template, a package or a changed time-out.
        model = std::make_unique<BSPDataModel>(&errors, env.get());
    }

    QDir templateDir() const { return QDir(home.filePath("template")); }
    QDir appDir() const { return QDir(home.filePath("app")); }
    // The folder that create() makes with its default name: "board" becomes "TARGET_board". A
    // package created under another name has to be addressed through appDir().
    QDir package() const { return QDir(home.filePath("app/TARGET_board")); }
    QString toolDir() const { return home.filePath("tools_2.1/setuptool"); }
    // Device names with the parameter that the template's "udd_key" asks for. MCU-X is left out on
    // purpose: tests use it as the device that the template cannot place.
    static QMap<QString, QHash<QString, QString>> parameters()
    {
        return {{"MCU-A", {{"family", "A"}}}, {"MCU-B", {{"family", "B"}}}, {"MCU-C", {{"family", "C"}}},
                {"MCU-D", {{"family", "D"}}}};
    }
    bool configure()
    {
        return model->configureTemplate(home.filePath("lib"), templateDir().path(), home.filePath("devlib"),
                                        parameters());
    }
    // createBsp refuses a parent folder that does not exist, so it is made first. The tools
    // version and the template's id and version passed here are the ones that show up in the
    // package's props.json.
    bool create(const QString &mpn = QStringLiteral("MCU-A"), const QString &name = QStringLiteral("board"))
    {
        QDir().mkpath(appDir().path());
        return model->createBsp(name, appDir(), mpn, "5.50.0", "tmpl-id", "1.0");
    }
    // A package made from the template for `mpn`, loaded and configured.
    void createAndLoad(const QString &mpn = QStringLiteral("MCU-A"))
    {
        ASSERT_TRUE(configure()) << takeErrors().join('\n').toStdString();
        ASSERT_TRUE(create(mpn)) << takeErrors().join('\n').toStdString();
        ASSERT_TRUE(model->loadBsp(package(), {}, {})) << takeErrors().join('\n').toStdString();
        // Configured a second time so that the template is in place together with the loaded
        // package, which the questions, file updates and device changes of the tests need.
        ASSERT_TRUE(configure()) << takeErrors().join('\n').toStdString();
        // Whatever the preparation has reported is dropped, so a test's first takeErrors() shows
        // the messages of its own steps.
        takeErrors();
    }
    // Hands over the messages gathered since the last call and empties the list. Streamed behind
    // an ASSERT or EXPECT it runs just when that check fails, so after a passing check the
    // messages are still there for the next comparison.
    QStringList takeErrors()
    {
        const QStringList lines = errorLines(errors);
        errors.clear();
        return lines;
    }
    // What the recorder wrote down about its arguments, or "<missing>" if it has not run since the
    // record was last removed.
    QByteArray recorded() const { return templateModelBytes(home.filePath("record.txt")); }

    // The order of these members matters: registries takes its paths from home, and members are
    // destroyed from the last to the first, so the model goes before the error list and the
    // environment it points to, and the home folder goes last.
    lvxtest::TemporaryHome home;
    lvxtest::ScopedPackRegistryDirs registries{home.filePath("user"), home.filePath("all")};
    EnvironmentPtr env;
    QueryAPIErrorList errors;
    std::unique_ptr<BSPDataModel> model;
};

} // namespace

// Two halves: which library files a device library folder contributes, and that a template that
// cannot be parsed leaves the model as it was. The second half goes on with the model of the last
// case, so that case has to be one that succeeds.
TEST_F(BspTemplateModelTest, ConfiguresLibrariesAndKeepsTheFormerTemplateOnAFailedLoad)
{
    struct Case
    {
        const char *name;
        QStringList devLibFiles; // in the device library folder; empty name: no folder given
        bool ok;
        QString libraries; // %L the library folder, %D the device library folder
        QStringList errors;
    };
    // props.json wins when both files are there, and the library folder's own props.json then
    // comes first in the comma-separated list. With devicesupport.xml alone, or with no device
    // library, the library folder adds nothing.
    const Case cases[] = {
        {"props.json", {"props.json", "devicesupport.xml"}, true, "%L/props.json,%D/props.json", {}},
        {"only devicesupport.xml", {"devicesupport.xml"}, true, "%D/devicesupport.xml", {}},
        {"neither", {"other.xml"}, false, "", {"ERROR:Device library contained neither props.json nor devicesupport.xml"}},
        {"no device library", {}, true, "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model = std::make_unique<BSPDataModel>(&errors, env.get());
        // The position in the table gives the folder its number, from devlib-0 to devlib-3. In a
        // shared folder the props.json of the first case would still be there for the second,
        // which is about its absence.
        const QDir devLib(home.filePath(QStringLiteral("devlib-") + QString::number(&c - cases)));
        for (const QString &file : c.devLibFiles)
            writeTextFile(devLib.filePath(file), "{}");
        EXPECT_EQ(model->configureTemplate(home.filePath("lib"), templateDir().path(),
                                           c.devLibFiles.isEmpty() ? QString() : devLib.path(), parameters()),
                  c.ok);
        EXPECT_EQ(model->deviceSupportLibs(),
                  QString(c.libraries).replace("%L", home.filePath("lib")).replace("%D", devLib.absolutePath()));
        EXPECT_EQ(takeErrors(), c.errors);
        // No package: the template's load alone decides, without a design-file search.
        EXPECT_EQ(model->templateJson() != nullptr, c.ok);
        // QDir() is the current directory: this is what the model gives as its design folder as
        // long as no package is open.
        EXPECT_EQ(model->designDir().absolutePath(), QDir().absolutePath());
    }

    // A template that does not parse leaves the former one whole.
    const TemplateJson *former = model->templateJson();
    writeTextFile(home.filePath("broken/props.json"), "{\"TemplateData\": ");
    // The libraries and parameters passed here are empty, so the check of deviceParameters() below
    // would notice if the failed call had taken them over.
    EXPECT_FALSE(model->configureTemplate({}, home.filePath("broken"), {}, {}));
    const QStringList reported = takeErrors();
    ASSERT_EQ(reported.size(), 1);
    // The message gives path and line. The broken text has a single line, hence ":1:"; what
    // follows is left open, as it depends on the wording of the parser.
    EXPECT_TRUE(reported.first().startsWith("ERROR:" + home.filePath("broken/props.json") + ":1:"))
        << reported.first().toStdString();
    EXPECT_EQ(model->templateJson(), former);
    EXPECT_EQ(model->templateRoot().absolutePath(), templateDir().absolutePath());
    EXPECT_EQ(model->deviceParameters(), parameters());
}

// Creates three packages with one model, configuring the template before each. They cover a full
// set of dependencies, one with an unreadable file, and none at all.
TEST_F(BspTemplateModelTest, CreatesAPackageFromTheTemplate)
{
    // A package opened before has chips in its description; the new one
    // starts from an empty description all the same.
    writeTextFile(appDir().filePath("TARGET_old/bsp.mk"), "DEVICE:=MCU-A\n");
    writeTextFile(appDir().filePath("TARGET_old/props.json"), R"({"opt": {"props": {"chips": {"mcu": "MCU-A"}}}})");
    ASSERT_TRUE(model->openBsp(appDir().filePath("TARGET_old")));
    ASSERT_TRUE(configure());

    ASSERT_TRUE(create()) << takeErrors().join('\n').toStdString();
    // The check above streams takeErrors() just on failure, so an error reported by a creation
    // that still returned true would show up here.
    EXPECT_EQ(takeErrors(), QStringList());
    EXPECT_EQ(model->bspName(), "board");
    // Creation sets the name but does not load the package: the make file is on disk while the
    // model holds none of its lines. A loadBsp has to follow before the package can be worked
    // with.
    EXPECT_TRUE(model->makefileLines().isEmpty());
    // Just the initial files and the dependencies arrive. Board, radio and clock files of family A
    // are absent, since they come with a device change or an answer. The text of props.json is
    // read from the package itself, so this entry proves no more than its presence; its members
    // are compared next.
    EXPECT_EQ(templateModelTree(package()),
              (QStringList{QString::fromLatin1("bsp.mk=# caf\xe9\nDEVICE:=MCU-A\n"), "config/design.norda=<design/>\n",
                           "deps/lib.lvxx=https://h/lib#release-v2.5.0#$$ASSET_REPO$$/lib/release-v2.5.0\n",
                           "props.json=" + QString::fromLatin1(templateModelBytes(package().filePath("props.json"))),
                           "src/main.c=int main() { /* MCU-A */ }\n"}));
    // "dependencies" is empty although deps/lib.lvxx was written; replaceDependencies is what
    // fills it in later.
    EXPECT_EQ(packageProps(package()),
              R"({"dependencies":{},"min_tools":"5.50.0","template":{"id":"tmpl-id","version":"1.0"}})");

    // A template dependency file that cannot be read is left out.
    ASSERT_TRUE(configure());
    // Family B wants lib, other and broken. The last cannot be read, which costs one error, but
    // the creation succeeds and the other two files are written.
    ASSERT_TRUE(create("MCU-B", "second"));
    const QStringList reported = takeErrors();
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported.first().startsWith("ERROR:")) << reported.first().toStdString();
    EXPECT_TRUE(reported.first().contains("broken.lvxx")) << reported.first().toStdString();
    const QDir second(appDir().filePath("TARGET_second"));
    EXPECT_EQ(templateModelBytes(second.filePath("deps/other.lvxx")),
              "https://h/other#release-v1.0.0#$$ASSET_REPO$$/other/release-v1.0.0\n");
    EXPECT_TRUE(QFileInfo::exists(second.filePath("deps/lib.lvxx")));

    // Without template dependencies the folder is there for later ones.
    ASSERT_TRUE(configure());
    ASSERT_TRUE(create("MCU-D", "third")) << takeErrors().join('\n').toStdString();
    // Family D names no dependencies. replaceDependencies refuses a package without this folder,
    // so creation has to make it even when there is nothing to put in it.
    EXPECT_TRUE(QFileInfo(appDir().filePath("TARGET_third/deps")).isDir());
}

// Goes through the reasons for which createBsp refuses. Each case expects exactly one message, a
// model without name and template, and a disk on which no new folder stays behind, while a folder
// that was there before keeps its content.
TEST_F(BspTemplateModelTest, AFailedCreationResetsTheModelAndTakesAwayItsFolder)
{
    struct Case
    {
        const char *name;
        QString packageName;
        QString mpn;
        bool configured;
        bool folderThere; // "TARGET_<name>" exists before, with a file in it
        QString parent;   // below home
        QString error;    // %P the parent folder
        bool folderAfter;
    };
    // The refusals differ in how far creation can get: names and parent folder concern the
    // arguments alone, MCU-C has a family but no "files_init", MCU-X has no parameters at all, and
    // the last case has no template to ask.
    const Case cases[] = {
        {"prefixed name", "TARGET_board", "MCU-A", true, false, "app", "BSP name TARGET_board begins with TARGET_.",
         false},
        {"name leaving the folder", "../board", "MCU-A", true, false, "app",
         "BSP name ../board is not a valid folder name.", false},
        {"empty name", "", "MCU-A", true, false, "app", "BSP name  is not a valid folder name.", false},
        {"parent missing", "board", "MCU-A", true, false, "nowhere", "Directory %P does not exist.", false},
        {"folder exists", "board", "MCU-A", true, true, "app", "Cannot create board in %P.", true},
        {"no initial files", "board", "MCU-C", true, false, "app", "MCU-C is not currently supported in chip flow.",
         false},
        {"device unknown to the template", "board", "MCU-X", true, false, "app",
         "Device did not contain parameter family", false},
        {"no template", "board", "MCU-A", false, false, "app", "No board template has been configured.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(home.filePath("app")).removeRecursively();
        QDir().mkpath(home.filePath("app"));
        if (c.folderThere)
            writeTextFile(appDir().filePath("TARGET_" + c.packageName + "/keep.txt"), "kept");
        // A new model for each case: with the one before, a configured template could still be in
        // place when the case without a template runs.
        model = std::make_unique<BSPDataModel>(&errors, env.get());
        if (c.configured) {
            ASSERT_TRUE(configure());
        }
        const QDir parent(home.filePath(c.parent));
        EXPECT_FALSE(model->createBsp(c.packageName, parent, c.mpn, "5.50.0", "tmpl-id", "1.0"));
        EXPECT_EQ(takeErrors(), QStringList{"ERROR:" + QString(c.error).replace("%P", parent.absolutePath())});
        EXPECT_TRUE(model->bspName().isEmpty());
        // The failure drops the template too, so a caller has to configure again before the next
        // attempt, as the end of this test does.
        EXPECT_EQ(model->templateJson(), nullptr);
        EXPECT_EQ(QFileInfo::exists(appDir().filePath("TARGET_" + c.packageName)), c.folderAfter);
        // Where "../board" would lead if it were simply joined to the folder app: one level up,
        // outside the parent that was asked for.
        EXPECT_FALSE(QFileInfo::exists(home.filePath("board")));
        if (c.folderThere) {
            EXPECT_EQ(templateModelBytes(appDir().filePath("TARGET_board/keep.txt")), "kept");
        }
    }
    // The folder went with the failure: the same name works once the device does.
    ASSERT_TRUE(configure());
    EXPECT_TRUE(create("MCU-A")) << takeErrors().join('\n').toStdString();
}

// Follows the questions of the template from their form through five rounds of answers to the
// refusal by a model without a package.
TEST_F(BspTemplateModelTest, QuestionsAndAnswers)
{
    ASSERT_NO_FATAL_FAILURE(createAndLoad());
    QList<ComponentDefineQuestion> questions;
    ASSERT_TRUE(model->componentDefineQuestions(model->mpnList(), questions));
    // Components come before defines, and this order matters: applyAnswers matches answers to
    // questions by position, so the first answer is the radio and the second the clock.
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions.at(0).isComponent);
    EXPECT_EQ(questions.at(0).display, "Radio");
    EXPECT_EQ(questions.at(0).description, "Which radio");
    EXPECT_EQ(questions.at(0).options.size(), 2);
    EXPECT_FALSE(questions.at(1).isComponent);
    EXPECT_TRUE(questions.at(1).required);
    EXPECT_EQ(questions.at(1).options.first().name, "CLK_FAST");
    EXPECT_EQ(questions.at(1).options.first().value, "1");
    for (const ComponentDefineQuestion &question : questions) {
        // The package is fresh and its bsp.mk holds neither BSP_COMPONENTS nor BSP_DEFINES, so
        // there is no earlier choice to offer.
        EXPECT_TRUE(question.selection.isEmpty());
    }

    // The table leads from the target in the package to the absolute source in the template. Both
    // radios write src/radio.c, so just the chosen one may appear: radio_b.c for RADIO_B.
    const BspFileTable selected = BSPDataModel::selectedChoiceFiles(questions, {"RADIO_B", "CLK_FAST"}, {"CLK_FAST"});
    EXPECT_EQ(selected, (BspFileTable{{"src/radio.c", templateDir().absoluteFilePath("radio_b.c")},
                                      {"include/clk.h", templateDir().absoluteFilePath("clk.h")}}));

    const QString makefile = package().filePath("bsp.mk");
    const QString radio = package().filePath("src/radio.c");
    const QString backupWarning = "WARNING:Due to a manual edit or a template update since the BSP was created, '"
                                  + radio + "' does not match the version found in the template. A backup was placed in "
                                  + radio + ".bak.";
    struct Step
    {
        const char *name;
        // A default-constructed QByteArray is null, while "" is empty but not null and would be
        // written as an empty file.
        QByteArray radioBefore; // null: leave it
        QStringList answers;
        QByteArray makefile;
        QStringList radioFiles; // src/radio.c and its backups afterwards
        QStringList errors;
    };
    // The steps build on each other. "mine" differs from radio A, so it is saved as radio.c.bak
    // before the refresh. RADIO_B then replaces an unedited file without a backup. The empty
    // answer clears the value but keeps the line BSP_COMPONENTS, and "mine too" becomes
    // radio.c.bak while the older backup moves on to radio.c.bak.1. A step with one answer leaves
    // the second question, and so BSP_DEFINES, as it was.
    const Step steps[] = {
        {"first answers", {}, {"RADIO_A", "CLK_FAST"},
         "# caf\xe9\nDEVICE:=MCU-A\nBSP_COMPONENTS:=RADIO_A\nBSP_DEFINES:=CLK_FAST\n", {"radio.c=radio A\n"}, {}},
        {"the recorded answer refreshes edited files", "mine", {"RADIO_A"},
         "# caf\xe9\nDEVICE:=MCU-A\nBSP_COMPONENTS:=RADIO_A\nBSP_DEFINES:=CLK_FAST\n",
         {"radio.c=radio A\n", "radio.c.bak=mine"}, {backupWarning}},
        {"another option", {}, {"RADIO_B"}, "# caf\xe9\nDEVICE:=MCU-A\nBSP_COMPONENTS:=RADIO_B\nBSP_DEFINES:=CLK_FAST\n",
         {"radio.c=radio B\n", "radio.c.bak=mine"}, {}},
        {"an empty answer removes the option and its files, backed up first", "mine too", {""},
         "# caf\xe9\nDEVICE:=MCU-A\nBSP_COMPONENTS:=\nBSP_DEFINES:=CLK_FAST\n",
         {"radio.c.bak=mine too", "radio.c.bak.1=mine"}, {backupWarning}},
        {"answers past the last question are left out", {}, {"RADIO_A", "CLK_FAST", "SURPLUS"},
         "# caf\xe9\nDEVICE:=MCU-A\nBSP_COMPONENTS:=RADIO_A\nBSP_DEFINES:=CLK_FAST\n",
         {"radio.c=radio A\n", "radio.c.bak=mine too", "radio.c.bak.1=mine"}, {}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        if (!step.radioBefore.isNull())
            writeTextFile(radio, step.radioBefore);
        EXPECT_TRUE(model->applyAnswers(questions, step.answers));
        EXPECT_EQ(templateModelBytes(makefile), step.makefile);
        // The filter leaves out src/main.c, which the answers do not touch, and keeps radio.c with
        // its backups.
        EXPECT_EQ(templateModelTree(QDir(package().filePath("src"))).filter("radio"), sortedLines(step.radioFiles));
        // Holds after the steps that give no second answer too: leaving a question out keeps its
        // files, unlike an empty answer.
        EXPECT_EQ(templateModelBytes(package().filePath("include/clk.h")), "clock\n");
        EXPECT_EQ(takeErrors(), step.errors);
    }

    // This model shares the environment and the error list but has no package. The messages of
    // both refused calls therefore arrive together in one list.
    BSPDataModel unloaded(&errors, env.get());
    EXPECT_FALSE(unloaded.applyAnswers(questions, {"RADIO_A"}));
    EXPECT_FALSE(unloaded.componentDefineQuestions({"MCU-A"}, questions));
    EXPECT_EQ(takeErrors(), (QStringList{"ERROR:The BSP must be loaded first.", "ERROR:The BSP must be loaded first."}));
}

// Checks when an update counts a package file as edited: it is compared with what the old template
// source would have put there, and a difference costs one warning and a backup before the file is
// replaced or deleted.
TEST_F(BspTemplateModelTest, UpdatesTemplateFilesWithBackups)
{
    ASSERT_NO_FATAL_FAILURE(createAndLoad());
    writeTextFile(templateDir().filePath("t/old.c"), "old");
    writeTextFile(templateDir().filePath("t/new.c"), "new");
    // Larger than the 64 bytes that the limited case allows for a file, so copying it fails, while
    // the small files of the other cases would fit.
    writeTextFile(templateDir().filePath("t/big.c"), QByteArray(200, 'b'));
    writeTextFile(templateDir().filePath("t/marker.c"), "id $$TARGET_MPN$$");
    const QDir area(package().filePath("x"));
    // One call of updateTemplateFiles. Keys are paths in the package, values are sources in the
    // template; a key found in the old table alone stands for a file that the new template no
    // longer has.
    struct Round
    {
        BspFileTable oldFiles; // template-relative sources
        BspFileTable newFiles;
    };
    struct Case
    {
        const char *name;
        QStringList before; // "path=content" below x/
        QList<Round> rounds;
        bool limited; // writes capped at 64 bytes
        bool ok;
        QStringList after;
        int warnings;
        int errorCount;
    };
    // The comparison is with the old source. In the third case a.c already holds "new" but differs
    // from "old", so it is still backed up, and file and backup end up alike. With t/gone.c there
    // is nothing to compare with, so the file counts as edited and is saved before it goes. In the
    // last case "old" matches its source, so no warning is due, and the failed copy must leave
    // that content in place.
    const Case cases[] = {
        {"edited: backed up and replaced", {"a.c=mine"}, {{{{"x/a.c", "t/old.c"}}, {{"x/a.c", "t/new.c"}}}}, false, true,
         {"a.c=new", "a.c.bak=mine"}, 1, 0},
        {"unchanged: replaced", {"a.c=old"}, {{{{"x/a.c", "t/old.c"}}, {{"x/a.c", "t/new.c"}}}}, false, true,
         {"a.c=new"}, 0, 0},
        {"equal to the new source: kept", {"a.c=new"}, {{{{"x/a.c", "t/old.c"}}, {{"x/a.c", "t/new.c"}}}}, false, true,
         {"a.c=new", "a.c.bak=new"}, 1, 0},
        {"missing in the package: copied", {}, {{{{"x/a.c", "t/old.c"}}, {{"x/a.c", "t/new.c"}}}}, false, true,
         {"a.c=new"}, 0, 0},
        {"source gone: backed up and deleted", {"a.c=mine"}, {{{{"x/a.c", "t/gone.c"}}, {}}}, false, true,
         {"a.c.bak=mine"}, 1, 0},
        // The copy holds the part number filled in: the second update finds
        // what the template put there and backs nothing up.
        {"marker file updated twice: only the edit backed up",
         {"m.c=mine"},
         {{{{"x/m.c", "t/marker.c"}}, {{"x/m.c", "t/marker.c"}}}, {{{"x/m.c", "t/marker.c"}}, {{"x/m.c", "t/marker.c"}}}},
         false,
         true,
         {"m.c=id MCU-A", "m.c.bak=mine"},
         1,
         0},
        {"a failing copy keeps the old file", {"a.c=old"}, {{{{"x/a.c", "t/old.c"}}, {{"x/a.c", "t/big.c"}}}}, true,
         false, {"a.c=old"}, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(area.path()).removeRecursively();
        QDir().mkpath(area.path());
        for (const QString &entry : c.before)
            writeTextFile(area.filePath(entry.section('=', 0, 0)), entry.section('=', 1).toLatin1());
        bool ok = true;
        for (const Round &round : c.rounds) {
            // Lives for one round: the limit is lifted at the end of the loop body, before the
            // result is read and the next case writes its files.
            std::optional<lvxtest::FileSizeLimit> limit;
            if (c.limited) {
                limit.emplace(64);
                ASSERT_TRUE(limit->isSet());
            }
            // The call stands before "&& ok" so that a later round still runs after one that
            // failed; the other way round it would be skipped.
            ok = model->updateTemplateFiles(round.oldFiles, round.newFiles, "MCU-A") && ok;
        }
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(templateModelTree(area), sortedLines(c.after));
        int warnings = 0;
        int errorCount = 0;
        // Counted from the list itself, since the level of each message is needed, so takeErrors()
        // may empty it just afterwards.
        for (const QueryAPIError &error : errors) {
            warnings += error.level() == LoggingLevels::WARNING;
            errorCount += error.isError();
        }
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(errorCount, c.errorCount);
        takeErrors();
    }

    // A single copy takes its source in the template folder.
    EXPECT_TRUE(model->copyTemplateFile("t/marker.c", "x/deep/m.c", "MCU-Z"));
    EXPECT_EQ(templateModelBytes(area.filePath("deep/m.c")), "id MCU-Z");
    EXPECT_FALSE(model->copyTemplateFile("t/none.c", "x/none.c", "MCU-Z"));
    EXPECT_EQ(takeErrors().size(), 1);
}

// Needs no package or environment, hence no fixture: removeCommonRequests works on the two lists
// alone and changes both.
TEST(BspRequestPairs, RemoveCommonRequestsPairsDuplicatesOneByOne)
{
    const auto request = [](const char *name, const char *commit) {
        return AssetRequest::create(QStringLiteral("https://h/") + name, commit,
                                    QStringLiteral("$$ASSET_REPO$$/") + name + "/" + commit, false);
    };
    struct Case
    {
        const char *name;
        QList<std::pair<const char *, const char *>> a;
        QList<std::pair<const char *, const char *>> b;
        QStringList aAfter;
        QStringList bAfter;
    };
    // Two requests pair off when name and commit agree. With lib@v1 twice on the left and once on
    // the right, one pair goes and one lib@v1 stays. In the last case the common "b" is taken from
    // the middle of one list and the front of the other, and the rest keeps its order, which is
    // not alphabetical, so a sort would show.
    const Case cases[] = {
        {"disjoint", {{"lib", "v1"}}, {{"other", "v1"}}, {"lib@v1"}, {"other@v1"}},
        {"same request", {{"lib", "v1"}, {"x", "v1"}}, {{"x", "v1"}, {"lib", "v1"}}, {}, {}},
        {"another commit is another request", {{"lib", "v1"}}, {{"lib", "v2"}}, {"lib@v1"}, {"lib@v2"}},
        {"duplicates pair off one by one", {{"lib", "v1"}, {"lib", "v1"}, {"x", "v1"}}, {{"lib", "v1"}},
         {"lib@v1", "x@v1"}, {}},
        {"order kept", {{"c", "v1"}, {"b", "v1"}, {"a", "v1"}}, {{"b", "v1"}, {"z", "v1"}, {"y", "v1"}},
         {"c@v1", "a@v1"}, {"z@v1", "y@v1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<std::shared_ptr<AssetRequest>> a;
        QList<std::shared_ptr<AssetRequest>> b;
        for (const auto &[name, commit] : c.a)
            a << request(name, commit);
        for (const auto &[name, commit] : c.b)
            b << request(name, commit);
        removeCommonRequests(a, b);
        EXPECT_EQ(requestTexts(a), c.aAfter);
        EXPECT_EQ(requestTexts(b), c.bAfter);
    }
}

// Goes from the list proposed for a device change to writing it into the package, then to the
// three refusals: a file that cannot be removed, no loaded package, and no deps folder.
TEST_F(BspTemplateModelTest, ReplacesDependenciesAndListsThoseOfADeviceChange)
{
    ASSERT_NO_FATAL_FAILURE(createAndLoad());
    ASSERT_EQ(requestTexts(model->dependencies()), QStringList{"lib@release-v2.5.0"});

    // The device change drops what only the old template wanted and adds
    // what only the new one wants, latest-locked.
    const auto forB = model->dependenciesForDeviceChange({"MCU-A"}, {"MCU-B"}, model->dependencies());
    EXPECT_EQ(requestTexts(forB), (QStringList{"lib@release-v2.5.0", "other@release-v1.0.0"}));
    takeErrors(); // the missing dependency file of family B
    const auto request = [](const char *name, const char *commit) {
        return AssetRequest::create(QStringLiteral("https://h/") + name, commit,
                                    QStringLiteral("$$ASSET_REPO$$/") + name + "/" + commit, false);
    };
    // Back to A: "other" goes whatever its commit, by asset name.
    const auto backToA =
        model->dependenciesForDeviceChange({"MCU-B"}, {"MCU-A"}, {request("lib", "release-v2.0.0"), request("other", "x")});
    EXPECT_EQ(requestTexts(backToA), QStringList{"lib@release-v2.0.0"});
    takeErrors();
    // For a device without parameters the list comes back as it went in. The elements are shared
    // pointers, so the comparison asks for the very same request objects.
    EXPECT_EQ(model->dependenciesForDeviceChange({"MCU-A"}, {"MCU-X"}, forB), forB);
    EXPECT_EQ(takeErrors(), QStringList{"ERROR:Device did not contain parameter family"});

    // Replacing: a changed commit is one removal and one addition.
    ASSERT_TRUE(model->replaceDependencies({request("lib", "release-v2.0.0"), request("other", "release-v1.0.0")}))
        << takeErrors().join('\n').toStdString();
    EXPECT_EQ(templateModelTree(QDir(package().filePath("deps"))),
              (QStringList{"lib.lvxx=https://h/lib#release-v2.0.0#$$ASSET_REPO$$/lib/release-v2.0.0\n",
                           "other.lvxx=https://h/other#release-v1.0.0#$$ASSET_REPO$$/other/release-v1.0.0\n"}));
    // props.json keeps name and commit of the dependencies, so the replacement has to update it
    // along with the files in deps.
    EXPECT_TRUE(packageProps(package()).contains(R"("dependencies":{"lib":"release-v2.0.0","other":"release-v1.0.0"})"))
        << packageProps(package()).toStdString();
    EXPECT_EQ(requestTexts(model->dependencies()), (QStringList{"lib@release-v2.0.0", "other@release-v1.0.0"}));

    // A removal that fails stops the replacement before anything is written.
    ASSERT_TRUE(QFile::remove(package().filePath("deps/other.lvxx")));
    EXPECT_FALSE(model->replaceDependencies({request("new", "v1")}));
    EXPECT_FALSE(takeErrors().isEmpty());
    // What went before the failure stays gone; nothing new is written.
    EXPECT_FALSE(QFileInfo::exists(package().filePath("deps/lib.lvxx")));
    EXPECT_FALSE(QFileInfo::exists(package().filePath("deps/new.lvxx")));

    // Once the package is gone, its folders are not written to.
    model->reset();
    EXPECT_FALSE(model->replaceDependencies({request("new", "v1")}));
    EXPECT_EQ(takeErrors(), QStringList{"ERROR:The BSP must be loaded first."});
    EXPECT_FALSE(QFileInfo::exists(package().filePath("deps/new.lvxx")));
    // Loaded again because the refusal tested next, about the deps folder, is reached just with a
    // loaded package.
    ASSERT_TRUE(model->loadBsp(package(), {}, {})) << takeErrors().join('\n').toStdString();

    // Without the folder nothing is touched.
    ASSERT_TRUE(QDir(package().filePath("deps")).removeRecursively());
    // Even an empty list, which would add nothing, is refused without the folder.
    EXPECT_FALSE(model->replaceDependencies({}));
    EXPECT_EQ(takeErrors(), QStringList{"ERROR:The BSP did not contain a deps directory."});
}

// The design file decides whether the change has gone through, more than the exit code does: a
// saved design counts as success despite exit code 1, and exit code 0 without a saved design
// counts as failure. On failure the package has to look as it did before.
TEST_F(BspTemplateModelTest, ChangesTheDeviceThroughTheCommandLine)
{
    struct Case
    {
        const char *name;
        QString additional;
        QStringList shortNames;
        bool withCommandLine;
        // Differs from the flag above: there the tool description lacks the program, here it names
        // one whose file has been deleted, so it is found but does not start.
        bool commandLineRuns; // its program is there to start
        const char *exitCode;
        bool hang;
        bool ok;
        QString devices; // recorded after "--set-device"; empty: nothing ran
        QStringList errors;
        // Whether the command line saves the design with the new devices:
        // "1" always, "0" never, empty when it ends with 0 or 2.
        const char *saves = "";
    };
    const QString design = package().absoluteFilePath("config/design.norda");
    const QString failed = "ERROR:Changing devices failed.";
    // bsp.mk goes back to what the design still names.
    const QString designUnchanged = "ERROR:The design " + design + " names no devices, not MCU-B.";
    const QString boardFile = package().filePath("src/board.c");
    const QString boardBackupWarning = "WARNING:Due to a manual edit or a template update since the BSP was created, '"
                                       + boardFile + "' does not match the version found in the template. A backup "
                                       "was placed in " + boardFile + ".bak.";
    // In "no configurator enabled" nothing is started, so its exit code 1 has no effect and no
    // error is expected. Exit code 2 succeeds with a warning to look at the design. Where nothing
    // was saved, the error about the exit comes first and the one about the design, which still
    // names no devices, second.
    const Case cases[] = {
        {"one device", "", {"setup"}, true, true, "0", false, true, "MCU-B", {}},
        {"a second part number", "COP-1", {"setup"}, true, true, "0", false, true, "MCU-B,COP-1", {}},
        {"exit code 1", "", {"setup"}, true, true, "1", false, false, "MCU-B", {failed, designUnchanged}},
        {"saved, then exit code 1", "", {"setup"}, true, true, "1", false, true, "MCU-B",
         {"WARNING:The design " + design + " names the new devices, but setupdesk-cli reported a failure after "
          "saving it; see its output."},
         "1"},
        {"exit code 0 without saving", "", {"setup"}, true, true, "0", false, false, "MCU-B", {failed, designUnchanged},
         "0"},
        {"exit code 2", "", {"setup"}, true, true, "2", false, true, "MCU-B",
         {"WARNING:Run setupdesk and fix all of the discrepancies between the old and new MCUs."}},
        {"no configurator enabled", "", {}, true, true, "1", false, true, "", {}},
        {"command line absent", "", {"setup"}, false, true, "0", false, false, "",
         {"ERROR:Unable to change devices because \"setupdesk-cli\" was not found"}},
        {"command line cannot start", "", {"setup"}, true, false, "0", false, false, "", {failed, designUnchanged}},
        {"command line hangs until the time-out", "", {"setup"}, true, true, "0", true, false, "MCU-B",
         {failed, designUnchanged}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own tools folder, environment and model, since the cases differ in
        // the tool description and one of them deletes a program.
        ASSERT_NO_FATAL_FAILURE(makeEnvironment(c.withCommandLine));
        QDir(appDir().path()).removeRecursively();
        ASSERT_NO_FATAL_FAILURE(createAndLoad());
        // Prepares the change of capabilities below: from old, beta, old both "old" go, then zeta,
        // alpha and beta come in, and the sorted result is alpha, beta, beta, zeta. Duplicates are
        // kept, not merged.
        ASSERT_TRUE(model->writeCapabilities({"old", "beta", "old"}));
        // Creation does not make this file, but it is among the board files of both families. Its
        // text differs from the template's, so a successful change has to save it first.
        writeTextFile(package().filePath("src/board.c"), "edited");
        if (!c.commandLineRuns) {
            ASSERT_TRUE(QFile::remove(toolDir() + "/cli"));
        }
        home.environment().set("LVX_RECORDER_EXIT", c.exitCode);
        home.environment().set("LVX_RECORDER_SAVE", c.saves);
        if (c.hang) {
            home.environment().set("LVX_RECORDER_HANG", "1");
            // Short, so that the case of the hanging program ends quickly; the next model starts
            // with its own default again.
            model->setDeviceChangeTimeout(std::chrono::milliseconds(300));
        } else {
            home.environment().unset("LVX_RECORDER_HANG");
        }
        // A record from an earlier case would otherwise pass for a run in a case where nothing may
        // be started.
        QFile::remove(home.filePath("record.txt"));
        const QByteArray makefileBefore = templateModelBytes(package().filePath("bsp.mk"));
        QSignalSpy output(model.get(), &BSPDataModel::standardOutReady);
        QSignalSpy finished(model.get(), &BSPDataModel::runnerFinished);

        // The lists after the short names are the capabilities to take away and those to add. The
        // last argument, false, has the old device's template files taken into account; another
        // test passes true.
        EXPECT_EQ(model->changeDevice("MCU-B", c.additional, {{"DEVICE", {"MCU-B"}}}, c.shortNames, {"old"},
                                      {"zeta", "alpha", "beta"}, false),
                  c.ok);
        QStringList expected = c.errors;
        // The edited board file is backed up once the change has gone through.
        if (c.ok)
            expected << boardBackupWarning;
        EXPECT_EQ(takeErrors(), expected);
        // The names are kept even when the change fails, so this check stands outside the branch
        // on the result.
        EXPECT_EQ(model->configuratorShortNames(), c.shortNames);
        EXPECT_FALSE(model->isBusy());
        // The change runs to its end within the call. No finished signal is sent for it and the
        // model is free again on return, whether it worked or not.
        EXPECT_EQ(finished.size(), 0);
        // A hung command line is killed at its short time-out, which on a
        // loaded machine may come before it has recorded its arguments (the
        // same as those of "one device").
        if (!c.hang) {
            EXPECT_EQ(recorded(), c.devices.isEmpty() ? QByteArray("<missing>")
                                                      : ("--build\n" + design + "\n--set-device\n" + c.devices
                                                         + "\n--force\n--\n")
                                                            .toUtf8());
        }
        if (!c.devices.isEmpty() && !c.hang) {
            EXPECT_GE(output.size(), 1);
        }
        if (c.ok) {
            // Just DEVICE was given in the map, so bsp.mk names MCU-B alone even in the case where
            // COP-1 went to the command line as well.
            EXPECT_EQ(templateModelBytes(package().filePath("bsp.mk")), "# caf\xe9\nDEVICE:=MCU-B\n");
            EXPECT_EQ(templateModelBytes(package().filePath("src/board.c")), "board B MCU-B\n");
            EXPECT_EQ(templateModelBytes(package().filePath("src/board.c.bak")), "edited");
            EXPECT_TRUE(packageProps(package()).contains(R"("capabilities":["alpha","beta","beta","zeta"])"))
                << packageProps(package()).toStdString();
        } else {
            // bsp.mk back byte for byte; nothing else changed.
            EXPECT_EQ(templateModelBytes(package().filePath("bsp.mk")), makefileBefore);
            // The model has to agree with the restored file; a device left at MCU-B in memory
            // would find its way into the next write.
            EXPECT_EQ(model->device(), "MCU-A");
            EXPECT_EQ(templateModelBytes(package().filePath("src/board.c")), "edited");
            EXPECT_TRUE(packageProps(package()).contains(R"("capabilities":["old","beta","old"])"))
                << packageProps(package()).toStdString();
        }
        takeErrors();
    }
}

// Without a tools database the change stops once bsp.mk has been rewritten:
// the file goes back byte for byte and the cause is reported.
TEST_F(BspTemplateModelTest, DeviceChangeWithoutToolsRestoresTheMakefile)
{
    ASSERT_NO_FATAL_FAILURE(createAndLoad());
    const QByteArray makefile = templateModelBytes(package().filePath("bsp.mk"));
    static_cast<LumivexEnv &>(*env).setToolDb(nullptr);
    EXPECT_FALSE(model->changeDevice("MCU-B", {}, {{"DEVICE", {"MCU-B"}}}, {"setup"}, {}, {}, false));
    EXPECT_EQ(takeErrors(), QStringList{"ERROR:The tools database was not loaded successfully"});
    EXPECT_EQ(templateModelBytes(package().filePath("bsp.mk")), makefile);
    EXPECT_EQ(model->device(), "MCU-A");
    EXPECT_FALSE(model->isBusy());
    // The home folder is new for this test, so the absent record proves that no program was
    // started.
    EXPECT_EQ(recorded(), QByteArray("<missing>"));
}

// With true as the last argument the old device's template files are not consulted, so nothing can
// be counted as no longer wanted. No configurator is enabled, so the change goes through without
// the command line.
TEST_F(BspTemplateModelTest, DeviceChangeWithoutTheOldTemplateFilesAndRefusals)
{
    ASSERT_NO_FATAL_FAILURE(createAndLoad());
    writeTextFile(package().filePath("src/board.c"), "edited");
    writeTextFile(package().filePath("include/board.h"), "edited too");
    // Not among the board files of family B, so this file must stay as it is and get no backup.
    writeTextFile(package().filePath("src/radio.c"), "radio of my own");
    ASSERT_TRUE(model->changeDevice("MCU-B", {}, {{"DEVICE", {"MCU-B"}}}, {}, {}, {}, true))
        << takeErrors().join('\n').toStdString();
    // Without the old device's files nothing is deleted, but the new files
    // are copied only once each edited file they replace is saved beside it.
    EXPECT_EQ(templateModelBytes(package().filePath("src/board.c")), "board B MCU-B\n");
    EXPECT_EQ(templateModelBytes(package().filePath("src/board.c.bak")), "edited");
    EXPECT_EQ(templateModelBytes(package().filePath("include/board.h")), "board\n");
    EXPECT_EQ(templateModelBytes(package().filePath("include/board.h.bak")), "edited too");
    EXPECT_EQ(templateModelBytes(package().filePath("src/radio.c")), "radio of my own");
    EXPECT_FALSE(QFileInfo::exists(package().filePath("src/radio.c.bak")));
    const auto backupWarning = [this](const char *file) {
        const QString path = package().filePath(file);
        return "WARNING:Due to a manual edit or a template update since the BSP was created, '" + path
               + "' does not match the version found in the template. A backup was placed in " + path + ".bak.";
    };
    // Sorted on both sides: which of the two files is handled first is not part of what is tested.
    EXPECT_EQ(sortedLines(takeErrors()), sortedLines({backupWarning("include/board.h"), backupWarning("src/board.c")}));

    // A device the template does not know changes nothing.
    const QByteArray makefile = templateModelBytes(package().filePath("bsp.mk"));
    EXPECT_FALSE(model->changeDevice("MCU-X", {}, {{"DEVICE", {"MCU-X"}}}, {}, {}, {}, false));
    EXPECT_EQ(takeErrors(), QStringList{"ERROR:Device did not contain parameter family"});
    EXPECT_EQ(templateModelBytes(package().filePath("bsp.mk")), makefile);

    BSPDataModel unloaded(&errors, env.get());
    EXPECT_FALSE(unloaded.changeDevice("MCU-B", {}, {}, {}, {}, {}, false));
    EXPECT_EQ(takeErrors(), QStringList{"ERROR:The BSP must be loaded first."});
}

// Runs the whole chain in the order an application would: create, load, answer, change the device,
// then replace the dependencies. The final comparison covers the complete package, so a stray or
// lost file shows up too.
TEST_F(BspTemplateModelTest, EndToEnd)
{
    ASSERT_TRUE(configure());
    ASSERT_TRUE(create("MCU-A")) << takeErrors().join('\n').toStdString();
    ASSERT_TRUE(model->loadBsp(package(), {}, {})) << takeErrors().join('\n').toStdString();
    ASSERT_TRUE(configure()) << takeErrors().join('\n').toStdString();
    QList<ComponentDefineQuestion> questions;
    ASSERT_TRUE(model->componentDefineQuestions(model->mpnList(), questions));
    // One answer for two questions: the clock stays unanswered, so the result has neither a
    // BSP_DEFINES line nor include/clk.h.
    ASSERT_TRUE(model->applyAnswers(questions, {"RADIO_A"}));
    EXPECT_EQ(takeErrors(), QStringList());
    writeTextFile(package().filePath("src/board.c"), "edited");

    ASSERT_TRUE(model->changeDevice("MCU-B", "", {{"DEVICE", {"MCU-B"}}}, {"setup"}, {}, {"radio"}, false))
        << takeErrors().join('\n').toStdString();
    // changeDevice leaves the deps folder alone. The dependencies of the new device are worked out
    // and written in this separate step.
    const auto dependencies = model->dependenciesForDeviceChange({"MCU-A"}, {"MCU-B"}, model->dependencies());
    ASSERT_TRUE(model->replaceDependencies(dependencies)) << takeErrors().join('\n').toStdString();

    const QString design = package().absoluteFilePath("config/design.norda");
    EXPECT_EQ(recorded(), ("--build\n" + design + "\n--set-device\nMCU-B\n--force\n--\n").toUtf8());
    const QString props = QString::fromLatin1(templateModelBytes(package().filePath("props.json")));
    // src/main.c still names MCU-A, because initial files are filled in at creation and a device
    // change does not rewrite them. The board files are replaced, the edited one is saved beside
    // its successor, and the radio chosen by the answer stays.
    EXPECT_EQ(templateModelTree(package()),
              sortedLines({QString::fromLatin1("bsp.mk=# caf\xe9\nDEVICE:=MCU-B\nBSP_COMPONENTS:=RADIO_A\n"),
                           // Saved by the command line, naming the new device.
                           "config/design.norda=<design formatVersion=\"1\"><devices><device id=\"d1\" "
                           "mpn=\"MCU-B\"/></devices></design>",
                           "deps/lib.lvxx=https://h/lib#release-v2.5.0#$$ASSET_REPO$$/lib/release-v2.5.0\n",
                           "deps/other.lvxx=https://h/other#release-v1.0.0#$$ASSET_REPO$$/other/release-v1.0.0\n",
                           "include/board.h=board\n", "props.json=" + props, "src/board.c=board B MCU-B\n",
                           "src/board.c.bak=edited", "src/main.c=int main() { /* MCU-A */ }\n",
                           "src/radio.c=radio A\n"}));
    // The id and version of the template and the tools version come from the creation and have to
    // survive the later writes of capabilities and dependencies.
    EXPECT_EQ(packageProps(package()),
              R"({"capabilities":["radio"],"dependencies":{"lib":"release-v2.5.0","other":"release-v1.0.0"},)"
              R"("min_tools":"5.50.0","template":{"id":"tmpl-id","version":"1.0"}})");
}
