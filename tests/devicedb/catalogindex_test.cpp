/*
 * Checks how the catalog turns library folders into its index of names and its set of known
 * folders. The entries come either from a props.json in the folder above devices and modules or,
 * where that gives no usable list, from a walk in which each info.xml tells families from parts.
 * The catalog cases write their files first, since the index is built once on first use and then
 * kept. The info.xml reader is also called alone, on good, broken and hostile input.
 */
#include "catalogtestlibrary.h"
#include "devicedbfixtures.h"

#include "devicedb/catalog/dccatalog.h"
#include "devicedb/catalog/dcdevice.h"
#include "foundation/jsonchecks.h"
#include "tests/support/toolkit/outsidefiles.h"

#include <QFile>

#include <gtest/gtest.h>

#include <set>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::devicedb;
using devicedbtest::CatalogTestLibrary;

namespace {

// Takes folders relative to the library root, in the order of the constructor. Since udd comes
// before devices, a part present in both is taken from udd.
ZvDcCatalog deviceCatalog(const CatalogTestLibrary &library, const QStringList &udd, const QStringList &devices,
                          const QStringList &supplemental = {}, const QStringList &modules = {})
{
    const auto dirs = [&](const QStringList &relative) {
        QList<QDir> folders;
        for (const QString &folder : relative)
            folders.append(QDir(library.path(folder)));
        return folders;
    };
    return ZvDcCatalog(dirs(udd), dirs(devices), dirs(supplemental), dirs(modules));
}

// Builds the index if that has not happened yet. Loading a part removes its entry, so call this
// before a successful lookup if its key is to be seen.
std::set<QString> indexKeys(ZvDcCatalog &catalog)
{
    std::set<QString> keys;
    for (const auto &[key, entry] : catalog.ensureIndex())
        keys.insert(key);
    return keys;
}

// The entries are the bare JSON objects, separated by commas; the brackets are added here. Their
// paths are relative to the folder that holds the props.json.
void writeProps(const CatalogTestLibrary &library, const QString &folder, const QByteArray &entries)
{
    library.tree().writeFile(folder + QStringLiteral("/props.json"),
                             "{\"devicedb\": true, \"opt\": {\"devicedb-index\": [" + entries + "]}}");
}

} // namespace

TEST(CatalogIndex, WalksFamilyAndPartFoldersOnly)
{
    CatalogTestLibrary library;
    library.family(QStringLiteral("lib/devices/F"));
    library.partInfo(QStringLiteral("lib/devices/F/D"));
    // Below a part folder and below a folder without info.xml nothing counts.
    library.partInfo(QStringLiteral("lib/devices/F/D/INNER"));
    // G itself gets no info.xml, so the walk stops there and never reaches HIDDEN.
    library.partInfo(QStringLiteral("lib/devices/G/HIDDEN"));
    ZvDcCatalog catalog = deviceCatalog(library, {}, {QStringLiteral("lib/devices")});

    const QString libraryFolder = library.path(QStringLiteral("lib/devices"));
    const ZvDcCatalog::Index &index = catalog.ensureIndex();
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index.at(QStringLiteral("D")),
              (ZvDcCatalogEntry{libraryFolder, libraryFolder + QStringLiteral("/F/D"), QStringLiteral("D"), {}}));
    // A family folder is known although it has no index entry. The devices folder is missing from
    // the set because it has no info.xml.
    EXPECT_EQ(catalog.knownFolders(),
              (std::set<QString>{libraryFolder + QStringLiteral("/F"), libraryFolder + QStringLiteral("/F/D")}));
}

TEST(CatalogIndex, EarlierFolderKindsWin)
{
    CatalogTestLibrary library;
    library.device(QStringLiteral("udd/devices/P1"));
    library.device(QStringLiteral("old/devices/P1"));
    library.device(QStringLiteral("old/devices/P2"));
    ZvDcCatalog catalog =
        deviceCatalog(library, {QStringLiteral("udd/devices")}, {QStringLiteral("old/devices")});

    // Read before findPart, which takes the entry out of the index once the part is loaded.
    EXPECT_EQ(catalog.ensureIndex().at(QStringLiteral("P1")).path, library.path(QStringLiteral("udd/devices/P1")));
    ASSERT_NE(catalog.findPart(QStringLiteral("P1")), nullptr);
    EXPECT_EQ(catalog.findPart(QStringLiteral("P1"))->dir().absolutePath(),
              library.path(QStringLiteral("udd/devices/P1")));
}

TEST(CatalogIndex, DevicedbIndexEntries)
{
    struct Case
    {
        const char *name;
        QByteArray entries;
        std::set<QString> keys;
        // Relative to the library root.
        std::set<QString> knownFolders;
    };
    // Entries with part false give known folders but no keys. In the second case C's only name is
    // already taken, so it gets no key, yet its folder is known all the same.
    const Case cases[] = {
        {"parts false only", R"({"path": "devices/F", "part": false}, {"path": "devices/G", "part": false})", {},
         {"devices/F", "devices/G"}},
        {"altname and name",
         R"({"path": "devices/A", "part": true, "name": "A", "altname": "ALT"},
            {"path": "devices/B", "part": true, "name": "B", "altname": "A"},
            {"path": "devices/C", "part": true, "name": "ALT"})",
         {"A", "ALT", "B"},
         {"devices/A", "devices/B", "devices/C"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CatalogTestLibrary library;
        writeProps(library, QStringLiteral("lib"), c.entries);
        // Not read: the library has an index.
        library.device(QStringLiteral("lib/devices/WALKED"));
        ZvDcCatalog catalog = deviceCatalog(library, {}, {QStringLiteral("lib/devices")});
        // WALKED must be absent even in the first case, where the list gives no key at all: a list
        // with entries replaces the walk whether or not it names a part.
        EXPECT_EQ(indexKeys(catalog), c.keys);
        std::set<QString> known;
        for (const QString &folder : c.knownFolders)
            known.insert(library.path(QStringLiteral("lib/") + folder));
        EXPECT_EQ(catalog.knownFolders(), known);
    }

    // The altname is registered first: B's altname A loses to A, C's name
    // ALT to A's altname.
    CatalogTestLibrary library;
    writeProps(library, QStringLiteral("lib"), cases[1].entries);
    ZvDcCatalog catalog = deviceCatalog(library, {}, {QStringLiteral("lib/devices")});
    const ZvDcCatalog::Index &index = catalog.ensureIndex();
    EXPECT_EQ(index.at(QStringLiteral("A")).name, QStringLiteral("A"));
    EXPECT_EQ(index.at(QStringLiteral("ALT")).name, QStringLiteral("A"));
    // Both keys lead to the same record, whose name is A, so a caller can tell an altname from the
    // real name.
    EXPECT_EQ(index.at(QStringLiteral("ALT")).altname, QStringLiteral("ALT"));
    EXPECT_EQ(index.at(QStringLiteral("B")).path, library.path(QStringLiteral("lib/devices/B")));
}

TEST(CatalogIndex, OnePropsAboveDevicesAndModules)
{
    CatalogTestLibrary library;
    writeProps(library, QStringLiteral("lib"), R"({"path": "devices/A", "part": true, "name": "A"})");
    // Would be found by a walk. It stays out because the one props.json covers the modules folder
    // too and does not list it.
    library.device(QStringLiteral("lib/modules/M"));
    ZvDcCatalog catalog = deviceCatalog(library, {}, {QStringLiteral("lib/devices")}, {},
                                        {QStringLiteral("lib/modules")});
    const ZvDcCatalog::Index &index = catalog.ensureIndex();
    ASSERT_EQ(index.size(), 1u);
    // The entry is credited to the devices folder, although the same props.json also lies above
    // modules.
    EXPECT_EQ(index.at(QStringLiteral("A")).libraryFolder, library.path(QStringLiteral("lib/devices")));
}

TEST(CatalogIndex, EmptyOrUnusablePropsFallBackToInfoXml)
{
    // An empty list, a flag given as text, a list given as an object and plain garbage all lead to
    // the walk without an exception. A wrong type inside a single entry is treated differently and
    // throws, as the next test shows.
    const QByteArray files[] = {
        R"({"devicedb": true, "opt": {"devicedb-index": []}})",
        R"({"devicedb": "true", "opt": {"devicedb-index": [{"path": "devices/A", "part": true, "name": "A"}]}})",
        R"({"devicedb": true, "opt": {"devicedb-index": {"path": "x"}}})",
        "not json",
    };
    for (const QByteArray &file : files) {
        SCOPED_TRACE(file.toStdString());
        CatalogTestLibrary library;
        library.tree().writeFile(QStringLiteral("lib/props.json"), file);
        library.device(QStringLiteral("lib/devices/WALKED"));
        ZvDcCatalog catalog = deviceCatalog(library, {}, {QStringLiteral("lib/devices")});
        EXPECT_EQ(indexKeys(catalog), std::set<QString>{QStringLiteral("WALKED")});
    }
}

TEST(CatalogIndex, WronglyTypedEntryThrowsAndLeavesThePartialIndex)
{
    CatalogTestLibrary library;
    writeProps(library, QStringLiteral("lib"),
               R"({"path": "devices/A", "part": true, "name": "A"}, {"path": "devices/B", "part": "true"})");
    // The folder is really there, so the lookup at the end can load A from the entry that
    // survived.
    library.device(QStringLiteral("lib/devices/A"));
    ZvDcCatalog catalog = deviceCatalog(library, {}, {QStringLiteral("lib/devices")});
    try {
        catalog.findPart(QStringLiteral("A"));
        FAIL() << "a string part flag must throw";
    } catch (const ZvJsonException &exception) {
        // The position counts from zero, so "1" is the second entry, the one with the text flag.
        EXPECT_STREQ(exception.what(), R"(opt.devicedb-index["1"].part: expected bool but found string)");
    }
    // Never rebuilt: what was registered before the fault stays.
    EXPECT_EQ(indexKeys(catalog), std::set<QString>{QStringLiteral("A")});
    // The same lookup that threw before now succeeds, because the props.json is not read again.
    EXPECT_NE(catalog.findDevice(QStringLiteral("A")), nullptr);
}

TEST(CatalogIndex, InfoXmlPartFlag)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        bool isPart;
    };
    // The flag counts directly under the root or inside info, in upper or lower case, but not
    // after info has closed. The cut-off document reads true up to its end and still marks no
    // part, so the value holds only if the markup does.
    const Case cases[] = {
        {"TRUE at the root", "<device><part>TRUE</part></device>", true},
        {"inside info", "<root><info><x/><part>true</part></info></root>", true},
        {"after the end of info", "<root><info></info><part>true</part></root>", false},
        {"inside another element", "<root><other><part>true</part></other></root>", false},
        {"false", "<info><part>false</part></info>", false},
        {"no part", "<info/>", false},
        {"not well formed", "<info><part>true", false},
        {"empty", "", false},
    };
    lvx_test::TempTree tree;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is rewritten for each case, so the answer has to come from the file's
        // present text.
        EXPECT_EQ(ZvDcCatalog::readInfoXml(tree.writeFile(QStringLiteral("info.xml"), c.text)), c.isPart);
    }

    devicedbtest::DevelopmentLog log;
    // A missing file is logged and counts as no part; it does not throw.
    EXPECT_FALSE(ZvDcCatalog::readInfoXml(tree.path(QStringLiteral("missing/info.xml"))));
    EXPECT_EQ(log.texts(),
              QStringList{QStringLiteral("Cannot open file '%1'.").arg(tree.path(QStringLiteral("missing/info.xml")))});
}

// An info.xml from outside is read only from a regular file and checked
// before it is read: a refused one is logged and marks no part, and the
// file next to it still does.
TEST(CatalogIndex, InfoXmlThatIsNoDocumentOrGrowsWithoutBoundIsNoPart)
{
    using lvxtest::OutsideFile;
    struct Case
    {
        const char *name;
        OutsideFile kind;
        QString logged; // %1: the path
    } cases[] = {
        // The device first: read as a file, it ends in a failure, where the
        // pipe would block.
        {"a link to a device", OutsideFile::LinkToDevZero, "Cannot open file '%1'."},
        {"a named pipe", OutsideFile::NamedPipe, "Cannot open file '%1'."},
        {"declared entities", OutsideFile::DeclaredEntity, "A document type with declarations of its own is not allowed."},
        {"deep nesting", OutsideFile::DeepNesting, "Elements are nested deeper than 256 levels."},
        {"declared attributes", OutsideFile::DeclaredAttributes, "A document type with declarations of its own is not allowed."},
        {"many attributes", OutsideFile::ManyAttributes, "An element has more than 64 attributes."},
    };
    lvx_test::TempTree tree;
    // Taken, either document would mark a part.
    const QByteArray partInfo = "<info><part>true</part></info>";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = lvxtest::placeOutsideFile(
            tree.path(QString::fromLatin1(c.name) + QStringLiteral("/info.xml")), c.kind, partInfo);
        devicedbtest::DevelopmentLog log;
        EXPECT_FALSE(ZvDcCatalog::readInfoXml(path));
        // Only the texts with a place marker go through arg(), since Qt prints a warning when
        // there is nothing to replace. Comparing the whole list also requires that one refusal
        // logs exactly one message.
        EXPECT_EQ(log.texts(), QStringList{c.logged.contains(u'%') ? c.logged.arg(path) : c.logged});
    }
    EXPECT_TRUE(ZvDcCatalog::readInfoXml(tree.writeFile(QStringLiteral("next/info.xml"), partInfo)));
}

TEST(CatalogIndex, FolderLinkCycleEnds)
{
    CatalogTestLibrary library;
    library.family(QStringLiteral("lib/devices/F"));
    library.partInfo(QStringLiteral("lib/devices/F/D"));
    // The link makes the loop devices, F, up, devices. Without it the test would have nothing to
    // prove, so a failure to create it ends the test.
    ASSERT_TRUE(QFile::link(library.path(QStringLiteral("lib/devices")), library.path(QStringLiteral("lib/devices/F/up"))));
    // Makes the link's target look like a family folder. Without this file the walk would stop at
    // the link and never enter the loop.
    library.tree().writeFile(QStringLiteral("lib/devices/info.xml"), "<info><part>false</part></info>");
    ZvDcCatalog catalog = deviceCatalog(library, {}, {QStringLiteral("lib/devices")});
    EXPECT_EQ(indexKeys(catalog), std::set<QString>{QStringLiteral("D")});
    // The link leads back to a folder already walked.
    const QString devices = library.path(QStringLiteral("lib/devices"));
    // The devices folder is known here only because the link led to it, and it appears once, under
    // its real path and not as F/up.
    EXPECT_EQ(catalog.knownFolders(), (std::set<QString>{devices, devices + QStringLiteral("/F"),
                                                         devices + QStringLiteral("/F/D")}));
}
