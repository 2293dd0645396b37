/*
 * Support libraries are written to a temporary folder tree, and the paths of their description
 * files are given to ZvLibraryInfo, either directly or inside a ZvPathUtils. The tests then
 * compare what was read from disk: the content entries of each kind, the lines logged while
 * reading, the results of the older and newer content checks, the sorted labels, and the files
 * visited under an entry's folder. Folders and version files have to exist before the info object
 * is built, because the expected entries and log lines depend on them. Most of the layout rules
 * are held as rows of one table, each row with its own tree.
 */
#include "foundation/libraryinfo.h"
#include "foundation/pathutils.h"
#include "tests/support/foundation/librarytree.h"
#include "tests/support/foundation/printers.h"
#include "tests/support/foundation/temptree.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace norda::config_toolkit;

namespace {

// Compared as whole text, so a change of wording in the checks has to be repeated here. %1 takes
// the library's name and version, such as "Kit 3.0", and %2 its root folder.
const QString newerContentMessage = QStringLiteral(
    "The referenced 'configurator support library' contains newer content than is supported. Either downgrade the "
    "version of the 'configurator support library' referenced or upgrade the version of tools being used.\n\n"
    "Current library:\n%1\nLocation:\n%2");
const QString olderContentMessage = QStringLiteral(
    "The referenced 'configurator support library' contains older content than is supported. Either upgrade the "
    "version of the 'configurator support library' referenced or downgrade the version of tools being used.\n\n"
    "Current library:\n%1\nLocation:\n%2");

struct ExpectedEntry
{
    // One of the ZvLibraryInfo kinds, held as an int because entriesOfKind is also called with
    // plain numbers.
    int kind;
    QString folder; // relative to the library root
    // Parts that the version does not give are -1: "14.2" is {14, 2, -1, -1} and "4.3.7" is {4, 3,
    // 7, -1}.
    ZvVersion folderVersion;
};

struct VersionedFolder
{
    QString folder;  // relative to the library root
    QString version; // empty: no version.xml
};

// Names the one check that has to fail. The other must still succeed, and with Passes both must.
enum class Check { Passes, Older, Newer };

} // namespace

// Each row describes one library on disk and the complete outcome expected from it: entries, log
// lines and both checks.
TEST(LibraryInfo, LayoutTable)
{
    using Info = ZvPathUtils::LibraryInfo;
    struct Case
    {
        const char *name;
        QString libraryVersion; // empty: the library has no description file
        std::vector<VersionedFolder> versioned;
        // Made as bare directories after the versioned ones, with no version.xml of their own.
        QStringList folders;
        // The full list, at most one per kind. An entry found beyond these fails the row through
        // the count.
        std::vector<ExpectedEntry> entries;
        Check check;
        QStringList logged; // %1: the library root
    };
    // In the first row personalities 14.2 is picked although 15.0 lies beside it, while udd_5.0,
    // the sole candidate in its row, is picked and then fails the newer check. A udd folder rules
    // out the root's devices even when it is itself skipped: both skipped-udd rows have a devices
    // folder and expect no entry. A skipped personalities folder has no such effect, so that row
    // keeps its LegacyDevices entry with the library's version, 3.0.
    const Case cases[] = {
        {"device-info rules out udd, devices and modules",
         "3.0",
         {{"device-info/personalities_14.2", "14.2"},
          {"device-info/personalities_15.0", "15.0"},
          {"device-info/device-db-supplemental_4.1", "4.1"},
          {"udd_4.0", "4.0"},
          {"personalities_2.0", "2.0"}},
         {"udd_4.0/devices", "devices", "modules"},
         {{Info::Personalities, "device-info/personalities_14.2", {14, 2, -1, -1}},
          {Info::DeviceDbSupplemental, "device-info/device-db-supplemental_4.1", {4, 1, -1, -1}}},
         Check::Passes,
         {}},
        {"udd rules out the root's devices",
         "3.0",
         {{"udd_4.0", "4.0"}, {"udd_3.2", "3.2"}},
         {"udd_4.0/devices", "udd_3.2/devices", "devices", "modules"},
         {{Info::UddDevices, "udd_4.0/devices", {4, 0, -1, -1}}},
         Check::Passes,
         {}},
        {"root devices and modules carry the library's version",
         "2.0",
         {{"personalities_3.1", "3.1"}},
         {"devices", "modules"},
         {{Info::Personalities, "personalities_3.1", {3, 1, -1, -1}},
          {Info::LegacyDevices, "devices", {2, 0, -1, -1}},
          {Info::LegacyModules, "modules", {2, 0, -1, -1}}},
         Check::Passes,
         {}},
        {"udd above the limit is still used, and is newer content",
         "3.0",
         {{"udd_5.0", "5.0"}},
         {"udd_5.0/devices"},
         {{Info::UddDevices, "udd_5.0/devices", {5, 0, -1, -1}}},
         Check::Newer,
         {}},
        {"the check reads version.xml, not the folder's name",
         "3.0",
         {{"udd_5.0", "3.0"}},
         {"udd_5.0/devices"},
         {{Info::UddDevices, "udd_5.0/devices", {3, 0, -1, -1}}},
         Check::Passes,
         {}},
        {"versions are masked to the limit's shape",
         "3.0",
         {{"udd_4.3", "4.3.7"}, {"personalities_14.9", "14.9"}},
         {"udd_4.3/devices"},
         {{Info::Personalities, "personalities_14.9", {14, 9, -1, -1}},
          {Info::UddDevices, "udd_4.3/devices", {4, 3, 7, -1}}},
         Check::Passes,
         {}},
        {"old personalities",
         "3.0",
         {{"personalities_0.9", "0.9"}},
         {},
         {{Info::Personalities, "personalities_0.9", {0, 9, -1, -1}}},
         Check::Older,
         {}},
        {"old udd", "3.0", {{"udd_1.1", "1.1.1"}}, {"udd_1.1/devices"},
         {{Info::UddDevices, "udd_1.1/devices", {1, 1, 1, -1}}}, Check::Older, {}},
        {"old legacy library", "1.0", {}, {"devices"}, {{Info::LegacyDevices, "devices", {1, 0, -1, -1}}},
         Check::Older, {}},
        {"new legacy library", "5.0", {}, {"devices", "modules"},
         {{Info::LegacyDevices, "devices", {5, 0, -1, -1}}, {Info::LegacyModules, "modules", {5, 0, -1, -1}}},
         Check::Newer, {}},
        {"udd without devices is skipped",
         "3.0",
         {{"udd_4.0", "4.0"}},
         {"devices"},
         {},
         Check::Passes,
         {"Illegal udd library. Missing devices folder. %1/udd_4.0"}},
        {"udd without version.xml is skipped",
         "3.0",
         {{"udd_4.0", ""}},
         {"udd_4.0/devices", "devices"},
         {},
         Check::Passes,
         {"Illegal library. Missing version.xml file. %1/udd_4.0"}},
        {"content without version.xml is skipped",
         "3.0",
         {{"personalities_2.0", ""}},
         {"devices"},
         {{Info::LegacyDevices, "devices", {3, 0, -1, -1}}},
         Check::Passes,
         {"Illegal library. Missing version.xml file. %1/personalities_2.0"}},
        {"a library that does not validate is skipped",
         "",
         {{"personalities_2.0", "2.0"}},
         {"devices"},
         {},
         Check::Passes,
         {"Illegal asset. No 'devicesupport.xml' or 'props.json' file found. %1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each row, so that folders of one layout cannot show up in the next.
        lvx_test::TempTree tree;
        const QString root = tree.makeDir("lib");
        // With no library version the path is formed but no file is written there, which is what
        // makes the library fail to validate.
        const QString path = c.libraryVersion.isEmpty()
                                 ? tree.path("lib/props.json")
                                 : lvx_test::writePropsLibrary(tree, "lib", "Kit", c.libraryVersion);
        for (const VersionedFolder &folder : c.versioned) {
            tree.makeDir("lib/" + folder.folder);
            if (!folder.version.isEmpty())
                lvx_test::writeVersionXml(tree, "lib/" + folder.folder, folder.version);
        }
        for (const QString &folder : c.folders)
            tree.makeDir("lib/" + folder);

        // Has to exist before the paths object: the expected lines are logged while the library is
        // read, and they are compared before an entry is asked for.
        lvx_test::DevelopmentLogRecorder log;
        const ZvPathUtils paths(Info(0, {path}));
        QStringList logged;
        // Messages name absolute folders, which differ from run to run, so the root is filled in
        // here.
        for (const QString &line : c.logged)
            logged.append(line.arg(root));
        EXPECT_EQ(log.lines(), logged);

        // Adding up the kinds catches entries of a kind the row does not mention. If the first row
        // also gave LegacyDevices, the sum would be 3 against 2 expected. The bound has to grow
        // with the kinds, as a value above 6 would go uncounted.
        int entryCount = 0;
        for (int kind = 0; kind <= 6; ++kind)
            entryCount += paths.entriesOfKind(kind).size();
        EXPECT_EQ(entryCount, int(c.entries.size()));
        for (const ExpectedEntry &expected : c.entries) {
            SCOPED_TRACE(expected.folder.toStdString());
            const ZvLibraryInfo::EntryList &entries = paths.entriesOfKind(expected.kind);
            // A fatal check, because entries[0] below needs an element. It ends the whole test, so
            // later rows do not run.
            ASSERT_EQ(entries.size(), 1);
            const ZvLibraryInfo::Entry &entry = entries[0];
            EXPECT_EQ(entry.kind, expected.kind);
            EXPECT_EQ(entry.folder.absolutePath(), root + "/" + expected.folder);
            EXPECT_EQ(entry.folderVersion, expected.folderVersion);
            EXPECT_EQ(entry.libraryRoot.absolutePath(), root);
            EXPECT_EQ(entry.libraryName, "Kit");
            // value() needs a version that parses. The row with an empty library version expects
            // no entries and so does not get here.
            EXPECT_EQ(entry.libraryVersion, parseVersion(c.libraryVersion).value());
        }

        // The messages name the library's own version, not that of the failing folder: udd_5.0
        // inside library 3.0 is reported as "Kit 3.0".
        const QString label = "Kit " + c.libraryVersion;
        const ZvStatus older = paths.checkOlderContent();
        const ZvStatus newer = paths.checkNewerContent();
        // Success has a text and a code of its own, "Success!" and 0, so both are compared in
        // either outcome. A failed check has code -1.
        EXPECT_EQ(older.message(), c.check == Check::Older ? olderContentMessage.arg(label, root) : "Success!");
        EXPECT_EQ(older.code(), c.check == Check::Older ? -1 : 0);
        EXPECT_EQ(newer.message(), c.check == Check::Newer ? newerContentMessage.arg(label, root) : "Success!");
        EXPECT_EQ(newer.code(), c.check == Check::Newer ? -1 : 0);
    }
}

// Version 9.0 is well above the 5.0 that already fails as newer content for a devices folder, yet
// the same library with nothing but modules succeeds in both directions.
TEST(LibraryInfo, ModuleFoldersTakeNoPartInTheChecks)
{
    lvx_test::TempTree tree;
    const QString path = lvx_test::writePropsLibrary(tree, "lib", "Kit", "9.0");
    tree.makeDir("lib/modules");
    const ZvLibraryInfo info(0, {path});
    // Without this the two checks could succeed merely because there was no entry to look at.
    ASSERT_EQ(info.find(ZvLibraryInfo::LegacyModules).size(), 1);
    EXPECT_TRUE(info.findNewerContent({ZvLibraryInfo::LegacyModules}).isSuccess());
    EXPECT_TRUE(info.findOlderContent({ZvLibraryInfo::LegacyModules}).isSuccess());
    // An empty version stands for "no limit" here, in both directions.
    EXPECT_EQ(maxSupportedVersion(ZvLibraryInfo::LegacyModules), ZvVersion{});
    EXPECT_EQ(minSupportedVersion(ZvLibraryInfo::LegacyModules), ZvVersion{});
}

// Both libraries hold content that is too new: the first through its own version 5.0, the second
// through udd_6.0. The kinds are given in two orders while the library paths stay the same, so a
// change in the reported library can come from the order of kinds alone.
TEST(LibraryInfo, FirstFailingEntryInKindOrderIsReported)
{
    lvx_test::TempTree tree;
    const QString first = lvx_test::writePropsLibrary(tree, "first", "First", "5.0");
    tree.makeDir("first/devices");
    const QString second = lvx_test::writePropsLibrary(tree, "second", "Second", "3.0");
    // The udd folder is what fails, while the message is expected to show the library's version,
    // 3.0.
    lvx_test::writeVersionXml(tree, "second/udd_6.0", "6.0");
    tree.makeDir("second/udd_6.0/devices");
    const ZvLibraryInfo info(0, {first, second});
    // The udd kind comes first, so Second is reported although its path stands after that of
    // First.
    EXPECT_EQ(info.findNewerContent({ZvLibraryInfo::UddDevices, ZvLibraryInfo::LegacyDevices}).message(),
              newerContentMessage.arg("Second 3.0", tree.path("second")));
    EXPECT_EQ(info.findNewerContent({ZvLibraryInfo::LegacyDevices, ZvLibraryInfo::UddDevices}).message(),
              newerContentMessage.arg("First 5.0", tree.path("first")));
}

// Entries and labels count differently. Entries follow the given paths, so a library named twice
// gives two, while labels are merged without regard to case and sorted.
TEST(LibraryInfo, LabelTable)
{
    struct Library
    {
        QString folder;
        QString name;
        QString version;
    };
    struct Case
    {
        const char *name;
        std::vector<Library> libraries;
        QStringList paths; // description files relative to the tree
        // One for each path that leads to a valid library, repeats included.
        int legacyEntries;
        QStringList labels;
    };
    // Plain text order would put "Kit 10.0" before "Kit 9.0", as '1' is below '9'. The natural
    // order row holds the numeric order instead. In the case row the label of the first path, "kit
    // 9.0", is the one that stays.
    const Case cases[] = {
        {"one library named twice", {{"a", "Kit", "2.0"}}, {"a/props.json", "a/props.json"}, 2, {"Kit 2.0"}},
        {"natural order",
         {{"a", "Kit", "10.0"}, {"b", "Kit", "9.0"}, {"c", "Board", "1.0.3"}},
         {"a/props.json", "b/props.json", "c/props.json"},
         3,
         {"Board 1.0.3", "Kit 9.0", "Kit 10.0"}},
        {"labels equal but for case are held once, the first",
         {{"a", "kit", "9.0"}, {"b", "Kit", "9.0"}},
         {"a/props.json", "b/props.json"},
         2,
         {"kit 9.0"}},
        {"libraries that do not validate give no label", {{"a", "Kit", "1.0"}}, {"a/props.json", "none/props.json"},
         1, {"Kit 1.0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvx_test::TempTree tree;
        for (const Library &library : c.libraries) {
            lvx_test::writePropsLibrary(tree, library.folder, library.name, library.version);
            // Gives each library exactly one legacy entry, which makes the entry count a count of
            // valid paths.
            tree.makeDir(library.folder + "/devices");
        }
        QStringList paths;
        for (const QString &path : c.paths)
            paths.append(tree.path(path));
        // The 1 is expected back from pathsAreDefault below. The other tests pass 0.
        const ZvPathUtils utils(ZvLibraryInfo(1, paths));
        EXPECT_EQ(utils.entriesOfKind(ZvLibraryInfo::LegacyDevices).size(), c.legacyEntries);
        EXPECT_EQ(utils.libraryLabels(), c.labels);
        // The paths come back as given, with repeats and with those that led to no library.
        EXPECT_EQ(utils.libraryPaths(), paths);
        EXPECT_EQ(utils.pathsAreDefault(), 1);
    }
}

// Two libraries with files that differ in extension, depth and hidden state, so that one walk
// shows which of them are visited. SetUp writes them for each test anew; a test then builds its
// own info object from first, or from both.
class ForEachFileOfKind : public ::testing::Test
{
protected:
    void SetUp() override
    {
        first = lvx_test::writePropsLibrary(tree, "one", "One", "2.0");
        second = lvx_test::writePropsLibrary(tree, "two", "Two", "2.0");
        // Hidden files, a hidden folder, a subfolder and a name without extension each have an
        // entry. The file under modules belongs to another kind and must stay out of the devices
        // results.
        for (const char *file : {"one/devices/a.xml", "one/devices/b.txt", "one/devices/.hidden.xml",
                                 "one/devices/sub/c.xml", "one/devices/.hiddendir/d.xml", "one/devices/noext",
                                 "one/modules/m.xml", "two/devices/e.xml"}) {
            tree.writeFile(file);
        }
    }

    // Gathers the visited files as paths relative to the tree, sorted so that the order of the
    // walk does not matter. Expected lists must therefore be in plain text order:
    // "one/devices/.hidden.xml" comes before "one/devices/.hiddendir/d.xml", as '.' is below 'd'.
    QStringList filesOfKind(const ZvPathUtils &utils, int kind, const QStringList &extensions) const
    {
        QStringList files;
        utils.forEachFileOfKind(kind, extensions, [&](const QFileInfo &file) {
            files.append(QDir(tree.path()).relativeFilePath(file.absoluteFilePath()));
        });
        files.sort();
        return files;
    }

    lvx_test::TempTree tree;
    // Path of the description file, not of the library folder.
    QString first;
    QString second;
};

TEST_F(ForEachFileOfKind, ExtensionTable)
{
    const ZvPathUtils utils(ZvLibraryInfo(0, {first, second}));
    struct Case
    {
        const char *name;
        QStringList extensions;
        QStringList files;
    };
    // An empty list of extensions means no filter, but an empty string inside a list adds nothing:
    // with {"xml", ""} the file noext is still left out.
    const Case cases[] = {
        {"xml and an empty extension",
         {"xml", ""},
         {"one/devices/.hidden.xml", "one/devices/.hiddendir/d.xml", "one/devices/a.xml", "one/devices/sub/c.xml",
          "two/devices/e.xml"}},
        {"no extension: every file",
         {},
         {"one/devices/.hidden.xml", "one/devices/.hiddendir/d.xml", "one/devices/a.xml", "one/devices/b.txt",
          "one/devices/noext", "one/devices/sub/c.xml", "two/devices/e.xml"}},
        {"two extensions", {"txt", "xml"},
         {"one/devices/.hidden.xml", "one/devices/.hiddendir/d.xml", "one/devices/a.xml", "one/devices/b.txt",
          "one/devices/sub/c.xml", "two/devices/e.xml"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(filesOfKind(utils, ZvLibraryInfo::LegacyDevices, c.extensions), c.files);
    }
    EXPECT_EQ(filesOfKind(utils, ZvLibraryInfo::LegacyModules, {"xml"}), QStringList{"one/modules/m.xml"});
    // Neither library has udd content, so the function is not called, even with no filter on
    // extensions.
    EXPECT_TRUE(filesOfKind(utils, ZvLibraryInfo::UddDevices, {}).isEmpty());
}

// One link leads back to the folder the walk starts from, the other to the library root above it.
// The walk has to end and report each file once under its direct path. Followed without a guard,
// "up" would also bring in modules/m.xml.
TEST_F(ForEachFileOfKind, SymlinkLoopEnds)
{
    // QFile::link takes the target first and the name of the new link second.
    ASSERT_TRUE(QFile::link(tree.path("one/devices"), tree.path("one/devices/sub/loop")));
    ASSERT_TRUE(QFile::link(tree.path("one"), tree.path("one/devices/up")));
    const ZvPathUtils utils(ZvLibraryInfo(0, {first}));
    EXPECT_EQ(filesOfKind(utils, ZvLibraryInfo::LegacyDevices, {"xml"}),
              (QStringList{"one/devices/.hidden.xml", "one/devices/.hiddendir/d.xml", "one/devices/a.xml",
                           "one/devices/sub/c.xml"}));
}

// Calling an empty std::function throws std::bad_function_call. With no udd entries there is no
// file to call it for, so the first walk returns normally, and the devices walk throws when it
// reaches a file.
TEST_F(ForEachFileOfKind, EmptyFunctionThrowsAtTheFirstFile)
{
    const ZvLibraryInfo info(0, {first});
    EXPECT_NO_THROW(info.forEachFileOfKind(ZvLibraryInfo::UddDevices, {}, {}));
    EXPECT_THROW(info.forEachFileOfKind(ZvLibraryInfo::LegacyDevices, {}, {}), std::bad_function_call);
}
