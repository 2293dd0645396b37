/*
 * Pins down how one versioned file or folder is chosen from a directory by the numbers in its
 * name. A pattern test covers which names count as versioned; the file and folder tables then lay
 * out names in a fresh temporary tree, run the search and compare the path found, or the error
 * text. File and folder searches share the limit rules but differ when everything lies above the
 * limit: files fall back on their own, folders only when asked to. The last test covers the
 * optional listing cache, which answers later searches of the same directory without reading it
 * again.
 */
#include "foundation/versionedpaths.h"
#include "tests/support/foundation/printers.h"
#include "tests/support/foundation/temptree.h"

#include <gtest/gtest.h>

using namespace norda::config_toolkit;

namespace {

// Passed as the limit where any version may win: under it both version-1.10.xml and udd_0.1 are
// accepted.
const ZvVersion kNoLimit{};

} // namespace

TEST(VersionedNamePattern, MatchesTwoToFourNumbersAndEscapes)
{
    // The name is full of characters a plain pattern would misread: an unescaped dot matches any
    // character, a plus repeats the b before it, and %2 is a place marker to QString::arg.
    const QRegularExpression pattern =
        versionedNamePattern(QStringLiteral("a.b+%2"), QStringLiteral("-"), QStringLiteral(".xml"));
    struct Case
    {
        QString name;
        bool matches;
    };
    // One number is too few and five are too many. The pattern has to cover the whole name, so a
    // suffix such as .bak or a leading x rules a name out, and case counts.
    const Case cases[] = {
        {QStringLiteral("a.b+%2-1.2.xml"), true},       {QStringLiteral("a.b+%2-1.2.3.4.xml"), true},
        {QStringLiteral("a.b+%2-1.xml"), false},        {QStringLiteral("a.b+%2-1.2.3.4.5.xml"), false},
        {QStringLiteral("aXb+%2-1.2.xml"), false},      {QStringLiteral("A.b+%2-1.2.xml"), false},
        {QStringLiteral("a.b+%2-1.2.xml.bak"), false},  {QStringLiteral("xa.b+%2-1.2.xml"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(pattern.match(c.name).hasMatch(), c.matches);
    }
}

TEST(FindVersionedFile, PicksNewestWithinLimit)
{
    struct Case
    {
        const char *name;
        QStringList files;
        QString fileName;
        ZvVersion limit;
        QString expected; // empty: fails
    };
    // Parts compare as numbers, so 1.10 beats 1.2 although it sorts lower as text. The plain name
    // wins only when no versioned one is found. A limit of {1, -1, -1, -1} fixes the first number
    // alone: 1.0 passes and 2.0 does not. If every version is above the limit, the newest is taken
    // all the same, here 3.0.
    const Case cases[] = {
        {"numeric parts",
         {"version.xml", "version-1.2.xml", "version-1.10.xml", "version-1.xml", "version-1.2.3.4.5.xml"},
         QStringLiteral("version.xml"), kNoLimit, QStringLiteral("version-1.10.xml")},
        {"plain only", {"version.xml", "other-3.0.xml"}, QStringLiteral("version.xml"), kNoLimit,
         QStringLiteral("version.xml")},
        {"limit", {"props.json", "props-1.0.json", "props-2.0.json"}, QStringLiteral("props.json"), {1, -1, -1, -1},
         QStringLiteral("props-1.0.json")},
        {"all above limit falls back", {"props-3.0.json", "props-2.0.json"}, QStringLiteral("props.json"),
         {1, -1, -1, -1}, QStringLiteral("props-3.0.json")},
        {"other extension", {"version-2.0.txt", "version.xml"}, QStringLiteral("version.xml"), kNoLimit,
         QStringLiteral("version.xml")},
        {"number beyond 32 bits skipped", {"version-9999999999.0.xml", "version-1.0.xml"},
         QStringLiteral("version.xml"), kNoLimit, QStringLiteral("version-1.0.xml")},
        {"nothing", {"unrelated.xml"}, QStringLiteral("version.xml"), kNoLimit, QString()},
        {"case matters", {"Version-2.0.xml", "VERSION.xml"}, QStringLiteral("version.xml"), kNoLimit, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A tree for each case, since files left from the case before would be candidates too.
        lvx_test::TempTree tree;
        for (const QString &file : c.files)
            tree.writeFile(file);
        // A folder with a matching name is no candidate.
        tree.makeDir(QStringLiteral("version-9.0.xml"));
        const QString &fileName = c.fileName;
        const ZvResultOrError<QFileInfo> result = findVersionedFile(tree.root(), fileName, QLatin1Char('-'), c.limit);
        if (c.expected.isEmpty()) {
            ASSERT_FALSE(result.hasValue());
            EXPECT_EQ(result.status().message(),
                      QStringLiteral("Did not find a supported version of '%1' under '%2'.").arg(fileName, tree.path()));
        } else {
            ASSERT_TRUE(result.hasValue()) << result.status().message().toStdString();
            EXPECT_EQ(result.value().absoluteFilePath(), tree.path(c.expected));
        }
    }
}

TEST(FindVersionedFolder, PicksNewestWithinLimit)
{
    struct Case
    {
        const char *name;
        QStringList folders;
        QString folderName;
        ZvVersion limit;
        bool fallback;
        QString expected; // empty: fails
    };
    // Only the numbers given in the limit are compared: 4.2 lets 4.2.7 in and keeps 4.3 out, and
    // 14 accepts 14.3.1. The plain name counts as 0.0, so udd_0.1 beats it. 4.00 and 4.0 are the
    // same version, and the tie goes to the name that sorts first, udd_4.0.
    const Case cases[] = {
        {"limit 14", {"personalities_13.0", "personalities_14.1", "personalities_15.0"}, QStringLiteral("personalities"), {14, -1, -1, -1}, false,
         QStringLiteral("personalities_14.1")},
        {"limit 14 accepts 14.3.1", {"personalities_9.0", "personalities_14.3.1"}, QStringLiteral("personalities"), {14, -1, -1, -1}, false,
         QStringLiteral("personalities_14.3.1")},
        {"above limit, no fallback", {"personalities_15.0"}, QStringLiteral("personalities"), {14, -1, -1, -1}, false, QString()},
        {"above limit, fallback", {"personalities_15.0"}, QStringLiteral("personalities"), {14, -1, -1, -1}, true, QStringLiteral("personalities_15.0")},
        {"limit 4.2", {"udd_4.3", "udd_4.2.7"}, QStringLiteral("udd"), {4, 2, -1, -1}, false, QStringLiteral("udd_4.2.7")},
        {"equal versions: first by name", {"udd_4.00", "udd_4.0"}, QStringLiteral("udd"), kNoLimit, false, QStringLiteral("udd_4.0")},
        {"plain name is 0.0", {"udd", "udd_0.1"}, QStringLiteral("udd"), kNoLimit, false, QStringLiteral("udd_0.1")},
        {"plain name alone", {"udd", "udd2", "udd_x", "Udd_1.0"}, QStringLiteral("udd"), kNoLimit, false, QStringLiteral("udd")},
        {"nothing", {"other_1.0", "ud_1.0"}, QStringLiteral("udd"), kNoLimit, true, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvx_test::TempTree tree;
        for (const QString &folder : c.folders)
            tree.makeDir(folder);
        // A file with a matching name is no candidate.
        tree.writeFile(c.folderName + QStringLiteral("_99.0"));
        const QString &folderName = c.folderName;
        const ZvResultOrError<QDir> result =
            findVersionedFolder(tree.root(), folderName, QLatin1Char('_'), c.limit, c.fallback);
        // An empty expectation stands for failure, and the message has to name both the folder
        // asked for and the directory searched.
        if (c.expected.isEmpty()) {
            ASSERT_FALSE(result.hasValue());
            EXPECT_EQ(result.status().code(), -1);
            EXPECT_EQ(result.status().message(),
                      QStringLiteral("Did not find a supported version of '%1' under '%2'.").arg(folderName, tree.path()));
        } else {
            ASSERT_TRUE(result.hasValue()) << result.status().message().toStdString();
            EXPECT_EQ(result.value().absolutePath(), tree.path(c.expected));
        }
    }
}

TEST(FindVersionedFolder, CacheKeepsTheFirstListing)
{
    lvx_test::TempTree tree;
    tree.makeDir(QStringLiteral("db_1.0"));
    ZvFolderListingCache cache;
    // The first search stores the listing under the path of the directory.
    ASSERT_TRUE(findVersionedFolder(tree.root(), QStringLiteral("db"), QLatin1Char('_'), kNoLimit, false, &cache)
                    .hasValue());
    ASSERT_TRUE(cache.contains(tree.path()));

    // Made after the listing was stored, so the search with the cache still answers db_1.0. A
    // cache must therefore not outlive changes to the folders that its user needs to see.
    tree.makeDir(QStringLiteral("db_2.0"));
    EXPECT_EQ(findVersionedFolder(tree.root(), QStringLiteral("db"), QLatin1Char('_'), kNoLimit, false, &cache)
                  .value()
                  .dirName(),
              QStringLiteral("db_1.0"));
    // Without the cache the directory is read anew, which shows that db_2.0 really is there to be
    // found.
    EXPECT_EQ(findVersionedFolder(tree.root(), QStringLiteral("db"), QLatin1Char('_'), kNoLimit, false)
                  .value()
                  .dirName(),
              QStringLiteral("db_2.0"));
}
