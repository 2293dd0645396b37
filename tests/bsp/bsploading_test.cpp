// Loading a board support folder: the name, props.json, the make file with
// its device fix-up, the design files and the MPN list the binding reads.
#include "bsp/bspdatamodel.h"
#include "queryapi/queryapierror.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/filesizelimit.h"
#include "support/queryapi/toolsfolder.h"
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

using FileList = QList<QPair<QString, QByteArray>>;

// Lays out `<root>/<folder>` with the files given relative to it.
QDir makeBspFolder(const QString &root, const QString &folder, const FileList &files)
{
    // The folder is made before its files, so it exists even for an empty list. Subfolders such as
    // sub/ in sub/design.cfgx are not made here; writeTextFile is relied on to make them.
    QDir(root).mkpath(folder);
    for (const auto &[path, text] : files)
        writeTextFile(root + "/" + folder + "/" + path, text);
    return QDir(root + "/" + folder);
}

// Returns the marker text when the file cannot be opened, so a comparison shows an absent file as
// a different value and does not confuse it with an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Holds exactly one DEVICE value, which lets the loader accept the file without an MPN_LIST. The
// resulting MPN list is the main device followed by the additional one: MCU-1, COP-2.
const QByteArray goodMakefile = "# board\nDEVICE:=MCU-1\nADDITIONAL_DEVICES:=COP-2\n";

} // namespace

// Runs a row through its own temporary folder, error list and model, so no state passes from one
// row to the next. The result of loadBsp, the name and the reported errors are compared in rows
// that fail as well as in rows that load; the MPN list is compared only after a successful load.
TEST(BspLoading, LoadsTargetFolders)
{
    struct Case
    {
        const char *name;
        QString folder;
        FileList files;
        bool loaded;
        // The part of the folder name after TARGET_. It is expected even in rows that fail later,
        // such as "old" for the folder without props.json, so the name is set before the files are
        // judged. A folder whose prefix does not match leaves it empty.
        QString bspName;
        QStringList mpns;
        QStringList errors; // %1 the folder's absolute path
    };
    // The bare prefix row expects this line three times although loadBsp returns true. The errors
    // are compared before the test calls mpnList, so the three lines come from loadBsp itself;
    // three is also the number that one mpnList call adds on an unloaded model in
    // ReadersNeedALoadedModel.
    const QString loadedFirst = "ERROR:The BSP must be loaded first.";
    const Case cases[] = {
        {"good", "TARGET_board", {{"props.json", "{}"}, {"bsp.mk", goodMakefile}}, true, "board",
         {"MCU-1", "COP-2"}, {}},
        {"MPN_LIST only", "TARGET_list", {{"props.json", "{}"}, {"bsp.mk", "MPN_LIST:=A B C\n"}}, true, "list",
         {"A", "B", "C"}, {}},
        {"lower-case name", "target_board", {{"props.json", "{}"}, {"bsp.mk", goodMakefile}}, false, "", {},
         {"ERROR:BSP directory name target_board did not begin with TARGET_"}},
        {"no props.json", "TARGET_old", {{"bsp.mk", goodMakefile}}, false, "old", {},
         {"ERROR:This BSP appears to be in an unsupported older format."}},
        {"no make file", "TARGET_nomk", {{"props.json", "{}"}}, false, "nomk", {},
         {"ERROR:BSP directory %1 did not contain a file named bsp.mk."}},
        {"no device", "TARGET_nodev", {{"props.json", "{}"}, {"bsp.mk", "ADDITIONAL_DEVICES:=B\n"}}, false, "nodev",
         {}, {"ERROR:The BSP makefile must either contain MPN_LIST or have only one value for DEVICE"}},
        {"two devices", "TARGET_two", {{"props.json", "{}"}, {"bsp.mk", "DEVICE:=A B\n"}}, false, "two", {},
         {"ERROR:The BSP makefile must either contain MPN_LIST or have only one value for DEVICE"}},
        {"unbalanced", "TARGET_if", {{"props.json", "{}"}, {"bsp.mk", "ifeq (a,b)\nDEVICE:=A\n"}}, false, "if",
         {}, {"ERROR:The BSP makefile did not have a matching number of if/endif statements"}},
        {"bare prefix", "TARGET_", {{"props.json", "{}"}, {"bsp.mk", goodMakefile}}, true, "", {},
         {loadedFirst, loadedFirst, loadedFirst}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QDir folder = makeBspFolder(root.path(), c.folder, c.files);
        // The model keeps a pointer to this list. Declaring the list first means it is destroyed
        // last, so the pointer stays valid for the model's whole life.
        QueryAPIErrorList errors;
        BSPDataModel model(&errors);
        // The two empty strings are the asset arguments; with them no asset is looked up, and the
        // load depends on the folder alone.
        EXPECT_EQ(model.loadBsp(folder, {}, {}), c.loaded);
        EXPECT_EQ(model.bspName(), c.bspName);
        QStringList expected;
        // Only lines holding %1 go through arg(), because QString::arg prints a warning when the
        // text has no place marker to fill.
        for (const QString &line : c.errors)
            expected << (line.contains("%1") ? line.arg(folder.absolutePath()) : line);
        // This comparison has to come before mpnList below, since that reader can add errors of
        // its own to the same list.
        EXPECT_EQ(errorLines(errors), expected);
        if (c.loaded) {
            EXPECT_EQ(model.mpnList(), c.mpns);
        }
    }
}

// Loads the same folder contents once with writing and once in memory only. The model must give
// the same device, additional devices and MPN list both times; the bytes of bsp.mk are the one
// thing allowed to differ.
TEST(BspLoading, DeviceFixupRewritesTheMakeFileUnlessTheCallerOnlyReads)
{
    // There is no DEVICE line, so the model has to derive one from MPN_LIST: the first entry, A,
    // becomes the device and B C the additional devices. The CRLF endings are there to show that
    // appended lines take over the file's own line ending.
    const QByteArray listOnly = "# board\r\nMPN_LIST:=A B C\r\n";
    for (const BspMakefileFixup fixup : {BspMakefileFixup::Write, BspMakefileFixup::InMemoryOnly}) {
        SCOPED_TRACE(int(fixup));
        QTemporaryDir root;
        const QDir folder = makeBspFolder(root.path(), "TARGET_b", {{"props.json", "{}"}, {"bsp.mk", listOnly}});
        QueryAPIErrorList errors;
        BSPDataModel model(&errors);
        // An ASSERT and not an EXPECT, because the readers below report errors of their own on a
        // model that did not load, and those would hide the real failure.
        ASSERT_TRUE(model.loadBsp(folder, {}, {}, fixup));
        EXPECT_EQ(model.mpnList(), (QStringList{"A", "B", "C"}));
        EXPECT_EQ(model.deviceValue(), "A");
        EXPECT_EQ(model.additionalDevices(), (QStringList{"B", "C"}));
        // When writing, the two derived lines go after the existing text and MPN_LIST stays in
        // place. When only reading, the bytes must be untouched, comment line and CRLF included.
        EXPECT_EQ(fileBytes(folder.filePath("bsp.mk")),
                  fixup == BspMakefileFixup::Write
                      ? QByteArray("# board\r\nMPN_LIST:=A B C\r\nDEVICE:=A\r\nADDITIONAL_DEVICES:=B C\r\n")
                      : listOnly);
        EXPECT_TRUE(errors.isEmpty()) << errorLines(errors).join("\n").toStdString();
    }
}

// As the environment binding reads a design's devices: a fresh model and
// error list, nothing written, no tools environment.
TEST(BspLoading, MpnListAsTheBindingReadsIt)
{
    QTemporaryDir root;
    const QByteArray makefile = "MPN_LIST:=MCU-1 COP-2\n";
    // bsp.mk has an MPN_LIST and no DEVICE, the same shape that makes the model append lines when
    // it may write. The comparison of the bytes at the end therefore tests the in-memory mode and
    // does not pass merely because there was nothing to add.
    const QDir folder = makeBspFolder(root.path(), "TARGET_kit",
                                      {{"props.json", "{}"}, {"bsp.mk", makefile}, {"design.norda", "<design/>"}});
    QueryAPIErrorList errors;
    // Declared outside the block so that the list is still there after the model is gone. If the
    // load fails it stays empty, and the comparison below reports that.
    QStringList mpns;
    {
        BSPDataModel model(&errors);
        if (model.loadBsp(folder, QString(), QString(), BspMakefileFixup::InMemoryOnly))
            mpns = model.mpnList();
    }
    EXPECT_EQ(mpns, (QStringList{"MCU-1", "COP-2"}));
    EXPECT_EQ(fileBytes(folder.filePath("bsp.mk")), makefile);
}

// Calls the readers on a model that never loaded a folder. They must return empty results and
// report why, and the running totals pin down how many errors one call adds.
TEST(BspLoading, ReadersNeedALoadedModel)
{
    QueryAPIErrorList errors;
    BSPDataModel model(&errors);
    EXPECT_TRUE(model.mpnList().isEmpty());
    // A single mpnList call reports three errors, not one.
    EXPECT_EQ(errors.size(), 3);
    EXPECT_TRUE(model.mainMpn().isEmpty());
    EXPECT_TRUE(model.bspDefines().isEmpty());
    EXPECT_TRUE(model.bspComponents().isEmpty());
    // The main MPN, the defines and the components add one error apiece, which brings the total to
    // 3 + 1 + 1 + 1 = 6.
    EXPECT_EQ(errors.size(), 3 + 1 + 1 + 1);
    for (const QueryAPIError &error : errors) {
        EXPECT_EQ(QString(error.what()), "The BSP must be loaded first.");
    }
}

// Places different design files beside an otherwise loadable board and checks which programs are
// attached to them, in which of the two maps, and with which file. The programs are the same for
// all rows, so the differences come from the files alone.
TEST(BspLoading, DesignFiles)
{
    struct Case
    {
        const char *name;
        FileList designFiles;
        // The result expected from findDesignFiles, not from loadBsp, which has to succeed in all
        // rows. Finding no design.norda still counts as success with nothing attached; the row
        // with two design.cfgx files is the one that fails.
        bool loaded;
        QStringList designConfigurators; // "name:extension:relative file"
        QStringList bspConfigurators;
        QString designDir; // relative
        QStringList errors;
    };
    // The expected entries follow from the programs added below. With sub/design.norda present,
    // setup takes that file, cfg takes design.cfgx, and boardcfg, which finds no design.brd, is
    // given the path where one would lie: sub/design.brd, next to design.norda. When design.brd
    // does exist, boardcfg moves to the design map and the other map stays empty.
    const Case cases[] = {
        {"no design.norda", {{"design.cfgx", "x"}}, true, {}, {}, "", {}},
        {"design.NORDA does not count", {{"design.NORDA", "x"}, {"design.cfgx", "x"}}, true, {}, {}, "", {}},
        {"design in a subfolder",
         {{"sub/design.norda", "x"}, {"sub/design.cfgx", "x"}},
         true,
         {"cfg:cfgx:sub/design.cfgx", "setup:norda:sub/design.norda"},
         {"boardcfg:brd:sub/design.brd"},
         "sub",
         {}},
        {"extension matched in any case",
         {{"design.norda", "x"}, {"design.CFGX", "x"}},
         true,
         {"cfg:cfgx:design.CFGX", "setup:norda:design.norda"},
         {"boardcfg:brd:design.brd"},
         "",
         {}},
        {"two files of one extension",
         {{"design.norda", "x"}, {"a/design.cfgx", "x"}, {"b/design.cfgx", "x"}},
         false,
         {},
         {},
         "",
         {"ERROR:The BSP contained multiple files named "}},
        {"two files of an extension nobody opens",
         {{"design.norda", "x"}, {"a/design.other", "x"}, {"b/design.other", "x"}},
         true,
         {"setup:norda:design.norda"},
         {"boardcfg:brd:design.brd"},
         "",
         {}},
        {"a bsp configurator that opens a found file gets no second entry",
         {{"design.norda", "x"}, {"design.brd", "x"}},
         true,
         {"boardcfg:brd:design.brd", "setup:norda:design.norda"},
         {},
         "",
         {}},
    };
    lvxtest::BspTestServices services;
    services.addProgram("setup", "project", {"norda"}, {}, "$$FINDFILE:design.norda:x:y$$");
    services.addProgram("cfg", "all", {}, {"cfgx"});
    services.addProgram("boardcfg", "bsp", {"brd"}, {"brd"}, "open", "new");
    // This program and the next are in the database but not among the names passed to
    // setConfiguratorNames, so they must not show up in a result, even though notallowed lists
    // norda as an extension.
    services.addProgram("nameless", "bsp", {"nl"}, {});
    services.addProgram("notallowed", "bsp", {"zz"}, {"zz", "norda"});
    // Has to come before the first search, because the programs reach the database only here.
    services.publish();

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        // The minimum that loadBsp accepts; the row's design files are added to it.
        FileList files{{"props.json", "{}"}, {"bsp.mk", goodMakefile}};
        files += c.designFiles;
        const QDir folder = makeBspFolder(root.path(), "TARGET_b", files);
        QueryAPIErrorList errors;
        BSPDataModel model(&errors);
        ASSERT_TRUE(model.loadBsp(folder, {}, {}));
        // The names are set after the load, so the explicit findDesignFiles call on the next line
        // is the search that works with them.
        model.setConfiguratorNames({"setup", "cfg", "boardcfg"});
        EXPECT_EQ(model.findDesignFiles(model.mpnList()), c.loaded);
        // Turns a map into comparable text such as "cfg:cfgx:sub/design.cfgx". Nothing is sorted
        // here: the expected lists are in ascending key order, and the map's iteration has to
        // deliver them that way.
        const auto describe = [&](const BSPConfiguratorMap &map) {
            QStringList entries;
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                entries << it.key() + ":" + it.value()->extension + ":"
                               + folder.relativeFilePath(it.value()->designFile);
                // The map key and the short name of the attached program must agree, since the
                // text above shows only the key.
                EXPECT_EQ(it.value()->program->shortName, it.key());
            }
            return entries;
        };
        EXPECT_EQ(describe(model.designConfigurators()), c.designConfigurators);
        EXPECT_EQ(describe(model.bspConfigurators()), c.bspConfigurators);
        // The design folder is compared only where a design file was attached. An empty designDir
        // in the table stands for the board folder itself.
        if (c.loaded && !c.designConfigurators.isEmpty()) {
            EXPECT_EQ(model.designDir(), QDir(folder.filePath(c.designDir)));
        }
        QStringList errorStarts;
        // Cuts a line just after "named ", which is six characters long, so the file details
        // behind it are not compared. A line without that word is kept whole.
        for (const QString &line : errorLines(errors))
            errorStarts << line.left(line.indexOf("named ") < 0 ? line.size() : line.indexOf("named ") + 6);
        EXPECT_EQ(errorStarts, c.errors);
    }
}

// The program has a priority extension but an empty extension list. The file name proposed for it
// is then "design." with nothing after the dot, unlike boardcfg in DesignFiles, which has brd in
// both lists and gets design.brd.
TEST(BspLoading, NamelessBspConfiguratorGetsADesignFileEndingInADot)
{
    lvxtest::BspTestServices services;
    services.addProgram("nameless", "bsp", {"nl"}, {});
    services.publish();
    QTemporaryDir root;
    const QDir folder = makeBspFolder(root.path(), "TARGET_b",
                                      {{"props.json", "{}"}, {"bsp.mk", goodMakefile}, {"design.norda", "x"}});
    QueryAPIErrorList errors;
    BSPDataModel model(&errors);
    ASSERT_TRUE(model.loadBsp(folder, {}, {}));
    model.setConfiguratorNames({"nameless"});
    ASSERT_TRUE(model.findDesignFiles(model.mpnList()));
    // Must be an ASSERT, because first() below may not be called on an empty map.
    ASSERT_EQ(model.bspConfigurators().size(), 1);
    EXPECT_EQ(model.bspConfigurators().first()->designFile, folder.absoluteFilePath("design."));
}

// Tries the removal twice on one model: first with a path that does not exist, which must change
// nothing, then with the attached file, which must drop its entry and announce the change.
TEST(BspLoading, RemoveDesignFile)
{
    QTemporaryDir root;
    const QDir folder = makeBspFolder(root.path(), "TARGET_b",
                                      {{"props.json", "{}"}, {"bsp.mk", goodMakefile}, {"design.norda", "x"}});
    lvxtest::BspTestServices services;
    services.addProgram("setup", "project", {"norda"}, {});
    services.publish();
    QueryAPIErrorList errors;
    BSPDataModel model(&errors);
    ASSERT_TRUE(model.loadBsp(folder, {}, {}));
    model.setConfiguratorNames({"setup"});
    ASSERT_TRUE(model.findDesignFiles(model.mpnList()));
    ASSERT_EQ(model.designConfigurators().size(), 1);

    // Created after findDesignFiles, so signals sent during the search are not counted and the
    // total starts at zero.
    QSignalSpy changed(&model, &BSPDataModel::designFilesChanged);
    const QString missing = folder.filePath("design.other");
    // A failed removal reports the path, keeps the configurator entry and stays silent towards
    // listeners.
    EXPECT_FALSE(model.removeDesignFile(missing));
    EXPECT_EQ(errorLines(errors), QStringList{"ERROR:File " + missing + " did not exist."});
    EXPECT_EQ(model.designConfigurators().size(), 1);
    EXPECT_EQ(changed.count(), 0);

    // The successful removal empties the design map and sends the signal exactly once.
    EXPECT_TRUE(model.removeDesignFile(folder.filePath("design.norda")));
    EXPECT_TRUE(model.designConfigurators().isEmpty());
    EXPECT_EQ(changed.count(), 1);
}

// No BspTestServices object is made here, so the model finds no tools database.
TEST(BspLoading, WithoutToolsDatabaseNoConfiguratorIsAttached)
{
    QTemporaryDir root;
    const QDir folder = makeBspFolder(root.path(), "TARGET_b",
                                      {{"props.json", "{}"}, {"bsp.mk", goodMakefile}, {"design.norda", "x"}});
    QueryAPIErrorList errors;
    BSPDataModel model(&errors);
    // Here the names are set before loading, so loadBsp itself comes to the point of attaching
    // configurators. The lack of a database is reported as a warning and does not make the load
    // fail.
    model.setConfiguratorNames({"setup"});
    EXPECT_TRUE(model.loadBsp(folder, {}, {}));
    EXPECT_TRUE(model.designConfigurators().isEmpty());
    EXPECT_TRUE(model.bspConfigurators().isEmpty());
    EXPECT_EQ(errorLines(errors),
              QStringList{"WARNING:The tools database is not available; no configurator was attached."});
}

TEST(BspLoading, ImportingAnAssetNeedsItsManifestGroupAndALoadedModel)
{
    QTemporaryDir root;
    const QDir folder = makeBspFolder(root.path(), "TARGET_b", {{"props.json", "{}"}, {"bsp.mk", goodMakefile}});
    QueryAPIErrorList errors;
    BSPDataModel model(&errors);
    // Both asset strings are given, so the asset is looked up and its absence from the manifest
    // database fails the load, although the folder itself is complete.
    EXPECT_FALSE(model.loadBsp(folder, "board-asset", "release-v1"));
    EXPECT_EQ(errorLines(errors),
              QStringList{"ERROR:Asset 'board-asset' was not found in the manifest database."});

    // Without either string the asset is not looked at.
    errors.clear();
    // The same model is used again after the failed load, which shows that the failure does not
    // block a later one.
    EXPECT_TRUE(model.loadBsp(folder, "board-asset", ""));
    EXPECT_TRUE(errors.isEmpty());
}

TEST(BspLoading, ResetKeepsTheFoldersAndTheLineEnding)
{
    QTemporaryDir root;
    // deps_dir is set to libs and the make file uses CRLF, so that both values checked after the
    // reset come from the files.
    const QDir folder = makeBspFolder(root.path(), "TARGET_b",
                                      {{"props.json", R"({"opt": {"props": {"deps_dir": "libs"}}})"},
                                       {"bsp.mk", "DEVICE:=A\r\n"}});
    QueryAPIErrorList errors;
    BSPDataModel model(&errors);
    ASSERT_TRUE(model.loadBsp(folder, {}, {}));
    // These setters, like the load above, fill fields that the reset must empty; without them the
    // checks for emptiness would prove nothing.
    model.setDeviceSupportLibs("lib/props.json");
    model.setConfiguratorNames({"x"});
    model.reset();
    EXPECT_FALSE(model.isLoaded());
    EXPECT_TRUE(model.makefileLines().isEmpty());
    EXPECT_TRUE(model.makeVariables().isEmpty());
    EXPECT_TRUE(model.deviceSupportLibs().isEmpty());
    EXPECT_TRUE(model.configuratorNames().isEmpty());
    // The folder, the line ending and the dependency folder must survive, while the make file
    // contents, the variables and the caller's settings are dropped.
    EXPECT_EQ(model.bspDir(), folder);
    EXPECT_EQ(model.lineEnding(), "\r\n");
    EXPECT_EQ(model.depsDir(), "libs");
}
