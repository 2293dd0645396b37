/*
 * Checks the manifest writer by writing whole databases into temporary folders and looking at the
 * files that come out. The databases are built in memory, one by hand and one generated by a loop.
 * Their output is compared byte for byte with stored files, with the output of the same database
 * under an SDK filter, or, after parsing it again, with the database it came from. Other tests
 * cover the empty database, a target that cannot be created and writes that fail part way. Each
 * test works in its own temporary folder, and writing problems are collected in an error list
 * instead of being thrown.
 */
#include "queryapi/manifests/manifestwriter.h"

#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/manifests/capabilitiesmanifest.h"
#include "queryapi/manifests/manifestparser.h"
#include "queryapi/queryapierror.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/filesizelimit.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/manifestdump.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// The order matters: the test for an unwritable target expects error i to name entry i, so this
// list has to follow the order in which the writer handles its files. Directory listings are
// sorted by name and therefore need a separate list.
const QStringList manifestSetFiles{
    "app-manifest.xml",          "board-manifest.xml",         "middleware-manifest.xml",
    "dependencies-manifest.xml", "capabilities-manifest.json", "super-manifest-fv2.xml",
};

// A file that cannot be opened gives a marker text instead of an empty array, so a missing file
// and an empty one look different in a failed comparison.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// WriteOnly truncates an existing file, so the bytes given become its whole content. A short write
// counts as failure too, because the number of bytes accepted must equal the size asked for.
bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Callers pass the token first, but the struct is filled with the name first; swapping the two
// would still compile. definition("wifi", "Wi-Fi") gives the name "Wi-Fi", the token "wifi" and
// the description "About wifi".
CapabilityDefinition definition(const char *token, const char *name)
{
    return {QString::fromUtf8(name), QString::fromUtf8(token), QStringLiteral("Radio"),
            QStringLiteral("About ") + token, {QStringLiteral("board"), QStringLiteral("lib")}};
}

ManifestSource source(const char *location, int kind)
{
    return {QString::fromUtf8(location), kind};
}

// A small database of every kind: coded values, tools bounds 0.0 and 0.1,
// flow versions (2, 1), a board version whose location repeats the board's,
// dependencies, and capability definitions in two groups.
std::shared_ptr<ManifestDbMaker> smallDatabase()
{
    auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("5.0")));

    // The spaces in the URI and the documentation URL are deliberate data: the stored files fix
    // how they are written, and the filter test names this board "board a" as in the URI, not
    // "board-a" as in its id.
    auto boardA = lvxtest::makeBspGroup(lvxtest::GroupSpec()
                                            .withId("board-a")
                                            .withName("Board A")
                                            .withUri("https://example.com/repos/board a.git")
                                            .withProvidedCapabilities("wifi ble")
                                            .withDocumentationUrl("https://example.com/docs/board a")
                                            .withDefinitions({definition("wifi", "Wi-Fi")}));
    lvxtest::ItemSpec first;
    first.commit = "release-v1.0.0";
    first.num = "1.0.0";
    first.flowVersions = {2, 1};
    first.toolsMin = "0.1";
    first.prefix = "TARGET_";
    first.versionDescription = "First board";
    first.providedPerVersion = "ble5";
    first.versionDefaultLocation = 2;
    first.notForLocking = true;
    first.source = source("pack-guid", ManifestSource::Pack);
    lvxtest::addBspItem(boardA, first);
    lvxtest::ItemSpec second;
    second.commit = "release-v2.0.0";
    second.num = "2.0.0";
    // An explicit 0.0 and an absent bound count as equal in the round trip, so only the stored
    // files can show how each of them is written.
    second.toolsMin = "0.0";
    second.toolsMax = "3.4";
    second.versionDefaultLocation = 1;
    second.precedence = 1;
    second.source = source("eap-guid", ManifestSource::EarlyAccessPack);
    lvxtest::addBspItem(boardA, second);
    db->addGroup(boardA, 1);

    // This board covers the empty values: empty category, summary, description and documentation
    // URL, and an empty entry in the chip list after a real one.
    auto boardB = lvxtest::makeBspGroup(lvxtest::GroupSpec()
                                            .withId("board-b")
                                            .withName("Board B")
                                            .withUri("https://example.com/repos/board-b")
                                            .withCategory("")
                                            .withSummary("")
                                            .withDescription("")
                                            .withChips({"MCU-2", ""})
                                            .withDocumentationUrl("")
                                            .withDefaultLocation(2)
                                            .withPrecedence(1));
    // The commit and the version number are both the branch name "main", so the number is not
    // always made of digits and dots.
    lvxtest::ItemSpec inactive = lvxtest::commitSpec("main");
    inactive.num = "main";
    inactive.source = source("inactive-guid", ManifestSource::InactivePack);
    lvxtest::addBspItem(boardB, inactive);
    db->addGroup(boardB, 1);

    // This library defines "wifi" a second time, with another name than board-a does. Which of the
    // two definitions gets written therefore depends on whether the writer sees both groups, and
    // the filter test builds on that.
    auto libA = lvxtest::makeLibGroup(lvxtest::GroupSpec()
                                          .withId("lib-a")
                                          .withName("Library A")
                                          .withUri("https://example.com/repos/lib-a.git")
                                          .withDescription("A library & more")
                                          .withMutexGroup("stacks")
                                          .withRequiredCapabilities("wifi")
                                          .withRequiredCapabilitiesV2("[wifi,ble]")
                                          .withProvidedCapabilities("stack")
                                          .withLibType(1)
                                          .withDefaultLocation(2)
                                          .withHidden(true)
                                          .withDefinitions({definition("stack", "Stack"),
                                                            definition("wifi", "Wi-Fi again")}));
    for (const char *commit : {"release-v0.9.0", "release-v1.0.0"}) {
        lvxtest::ItemSpec spec = lvxtest::commitSpec(commit, {1, 2});
        // "release-v" has nine characters, so mid(9) leaves the bare number: "release-v0.9.0"
        // becomes "0.9.0". A commit with another prefix would be cut in the wrong place.
        spec.num = QString::fromUtf8(commit).mid(9);
        spec.prefix = "LIB_";
        spec.versionDescription = "Library version";
        spec.toolsMax = "0.0";
        spec.requiredPerVersion = "wifi";
        spec.requiredPerVersionV2 = "wifi2";
        spec.providedPerVersion = "stack1";
        // True for 0.9.0 and false for 1.0.0, so one library holds both values of the flag.
        spec.notForLocking = QByteArray(commit).endsWith("9.0");
        spec.source = source("/home/user/manifests", ManifestSource::User);
        lvxtest::addLibItem(libA, spec);
    }
    db->addGroup(libA, 1);

    auto libB = lvxtest::makeLibGroup(lvxtest::GroupSpec()
                                          .withId("lib-b")
                                          .withName("Library B")
                                          .withUri("https://example.com/repos/lib-b.git")
                                          .withCategory("")
                                          .withLibType(2)
                                          .withPrecedence(2));
    lvxtest::ItemSpec libBVersion = lvxtest::commitSpec("release-v3.1.0");
    libBVersion.num = "3.1.0";
    lvxtest::addLibItem(libB, libBVersion);
    db->addGroup(libB, 1);

    auto appA = lvxtest::makeAppGroup(lvxtest::GroupSpec()
                                          .withId("app-a")
                                          .withName("Application A")
                                          .withUri("https://example.com/repos/app-a.git")
                                          .withRequiredCapabilities("wifi")
                                          .withRequiredCapabilitiesV2("ble")
                                          .withKeywords({"blinky", "led"})
                                          .withPrecedence(2));
    lvxtest::ItemSpec appVersion = lvxtest::commitSpec("release-v1.2.0");
    appVersion.num = "1.2.0";
    appVersion.versionDescription = "A group";
    appVersion.toolsMin = "1.2";
    appVersion.requiredPerVersion = "ble";
    appVersion.requiredPerVersionV2 = "[ble,wifi]";
    appVersion.source = source("https://example.com/super.xml", ManifestSource::System);
    lvxtest::addAppItem(appA, appVersion);
    db->addGroup(appA, 1);

    const ItemKeyPair app("app-a", "release-v1.2.0");
    // The dependees are added out of order on purpose: two versions of lib-a with a board between
    // them. The stored files fix the order in which they are written, while the round trip sorts
    // both sides first. Further down, two board versions share one dependee.
    db->addDependency(app, {"lib-a", "release-v1.0.0"});
    db->addDependency(app, {"board-a", "release-v2.0.0"});
    db->addDependency(app, {"lib-a", "release-v0.9.0"});
    db->addDependency({"board-a", "release-v1.0.0"}, {"lib-b", "release-v3.1.0"});
    db->addDependency({"board-a", "release-v2.0.0"}, {"lib-b", "release-v3.1.0"});
    return db;
}

// "stack" is also defined by lib-a, and there the database's definition has to win; "zeta" is
// known only to the caller and has to be added. With an empty database both are written as given
// here.
const CapabilityDefinitions callerDefinitions{definition("stack", "Stack of the caller"),
                                              definition("zeta", "Zeta")};

class ManifestWriterTest : public testing::Test
{
protected:
    // Creates the folder before returning its path, so the writer finds an existing target. Names
    // have to differ within a test when both outputs are needed, since a second write goes over
    // the first.
    QString target(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // Googletest makes a new fixture object for each test, so each one starts with an empty
    // folder, which is removed together with the object.
    QTemporaryDir m_dir;
};

// The folder name serves three purposes: the output folder, the subfolder of expected files and
// the suffix of the test name. Googletest accepts only letters, digits and underscores in that
// suffix, so a folder name with a hyphen would not do.
struct GoldenCase
{
    int mode;
    const char *folder;
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second testing::Test
// base next to the one that the fixture already has.
class ManifestWriterGolden : public ManifestWriterTest, public testing::WithParamInterface<GoldenCase>
{
};

TEST_P(ManifestWriterGolden, WritesTheExpectedFilesByteForByte)
{
    const GoldenCase &c = GetParam();
    const QString out = target(c.folder);
    QueryAPIErrorList errors;
    ManifestWriter(c.mode).writeManifests(smallDatabase(), callerDefinitions, QDir(out), errors);
    EXPECT_TRUE(errors.isEmpty()) << lvxtest::errorLines(errors).join('\n').toStdString();

    // Set LVX_WRITE_EXPECTED_MANIFESTS to a folder to look at (and take over)
    // what this writer writes now.
    if (const QByteArray copyTo = qgetenv("LVX_WRITE_EXPECTED_MANIFESTS"); !copyTo.isEmpty()) {
        // The copy is made before the expected files are read. If the variable names the expected
        // folder itself, the comparisons below already run against the fresh copies, so the result
        // of such a run says nothing about the earlier files.
        const QDir folder(QString::fromLocal8Bit(copyTo) + '/' + c.folder);
        QDir().mkpath(folder.path());
        for (const QString &name : manifestSetFiles)
            putFile(folder.filePath(name), fileBytes(QDir(out).filePath(name)));
    }

    // The macro has to expand to a string literal, because it is joined with "/" by literal
    // concatenation inside QStringLiteral.
    const QDir expected(QStringLiteral(LVX_MANIFESTWRITER_EXPECTED_DIR "/") + c.folder);
    // The exact listing catches a surplus file as well as a missing one; the loop below looks only
    // at the names it knows.
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name),
              (QStringList{"app-manifest.xml", "board-manifest.xml", "capabilities-manifest.json",
                           "dependencies-manifest.xml", "middleware-manifest.xml",
                           "super-manifest-fv2.xml"}));
    for (const QString &name : manifestSetFiles) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(fileBytes(QDir(out).filePath(name)).toStdString(),
                  fileBytes(expected.filePath(name)).toStdString());
    }
    const QByteArray boards = fileBytes(QDir(out).filePath("board-manifest.xml"));
    // The sources are written per version: board-a has two and board-b has one, which makes 3. In
    // plain mode the sources set in the database must not appear at all.
    EXPECT_EQ(boards.count("<source"), c.mode == ManifestWriter::SourceMode ? 3 : 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, ManifestWriterGolden,
                         testing::Values(GoldenCase{ManifestWriter::PlainMode, "plain"},
                                         GoldenCase{ManifestWriter::SourceMode, "source"}),
                         [](const testing::TestParamInfo<GoldenCase> &info) {
                             return std::string(info.param.folder);
                         });

// A database whose SDK view is current is written whole: every group and
// version, and the definitions of exactly those groups, byte for byte what
// the same database writes without a filter.
TEST_F(ManifestWriterTest, FilteredViewIsWrittenWhole)
{
    // The reference set comes from a database without a filter. It has to be free of errors before
    // anything is compared with it, hence the ASSERT.
    const QString whole = target("whole");
    QueryAPIErrorList errors;
    ManifestWriter(ManifestWriter::SourceMode).writeManifests(smallDatabase(), callerDefinitions, QDir(whole), errors);
    ASSERT_TRUE(errors.isEmpty()) << lvxtest::errorLines(errors).join('\n').toStdString();

    struct Case
    {
        const char *name;
        QList<ItemKeyPair> assets;
        QStringList visibleGroups; // what the SDK view shows
    };
    const Case cases[] = {
        // lib-a alone redefines "wifi": a writer reading the view would
        // write that second definition.
        {"one library version", {{"lib-a", "release-v1.0.0"}}, {"lib-a"}},
        {"a board and the application",
         {{"board a", "release-v2.0.0"}, {"app-a", "release-v1.2.0"}},
         {"app-a", "board-a"}},
        {"nothing of the database", {{"elsewhere", "main"}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new database for each case, because the filter is applied to the database object
        // itself and would otherwise carry over into the next case.
        const std::shared_ptr<ManifestDbMaker> db = smallDatabase();
        QList<ItemKeyPtr> assets;
        for (const ItemKeyPair &asset : c.assets)
            assets.append(std::make_shared<const ItemKey>(asset.first, asset.second));
        db->applySdkFilter(std::make_shared<const SdkItem>(QStringLiteral("sdk"), Version(u"1.0"), QString(),
                                                           assets, 0, SdkOrigin()));
        // Proves that the filter really hides groups before the output is compared. Without this
        // check a filter that matched wrongly and left all groups visible would let the test pass
        // without testing anything.
        QStringList visible;
        for (const auto &group : std::as_const(*db).allGroups())
            visible.append(group->id());
        ASSERT_EQ(visible, c.visibleGroups);

        // c refers to an element of the array, so the pointer difference is its index and the
        // folders are filtered-0, filtered-1 and filtered-2. Iterating over copies would break
        // this.
        const QString out = target(QStringLiteral("filtered-%1").arg(&c - cases));
        QueryAPIErrorList filteredErrors;
        ManifestWriter(ManifestWriter::SourceMode).writeManifests(db, callerDefinitions, QDir(out), filteredErrors);
        EXPECT_TRUE(filteredErrors.isEmpty()) << lvxtest::errorLines(filteredErrors).join('\n').toStdString();
        for (const QString &name : manifestSetFiles) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(fileBytes(QDir(out).filePath(name)).toStdString(),
                      fileBytes(QDir(whole).filePath(name)).toStdString());
        }
        // The writer has to get at the hidden groups without removing the filter, since the caller
        // goes on using the same database.
        EXPECT_TRUE(db->hasSdkFilter());
    }
}

TEST_F(ManifestWriterTest, SuperManifestIsAFixedTextOfEighteenLines)
{
    const QByteArray text = ManifestWriter::superManifestText();
    // The size and the line count pin the text down without repeating it. As the text ends in a
    // newline, 18 newlines mean 18 lines. The size also matters to the test with the 700 byte
    // limit, where 748 bytes do not fit.
    EXPECT_EQ(text.size(), 748);
    EXPECT_EQ(text.count('\n'), 18);
    EXPECT_TRUE(text.endsWith("</super-manifest>\n"));
    EXPECT_FALSE(text.contains('\r'));
    EXPECT_FALSE(text.contains(" \n"));
}

TEST_F(ManifestWriterTest, EmptyDatabaseGivesSixFiles)
{
    const QString out = target("empty");
    QueryAPIErrorList errors;
    ManifestWriter().writeManifests(std::make_shared<ManifestDbMaker>(Version(QStringLiteral("5.0"))),
                                    {}, QDir(out), errors);
    EXPECT_TRUE(errors.isEmpty());
    // Even with no groups each XML file has a declaration and a root element, so a reader finds a
    // well-formed document and not an empty file. The capabilities file keeps its array brackets
    // on separate lines when there is nothing between them.
    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    struct Expected
    {
        const char *file;
        QByteArray text;
    } expected[] = {
        {"app-manifest.xml", declaration + "<apps version=\"2.0\"/>\n"},
        {"board-manifest.xml", declaration + "<boards version=\"2.0\"/>\n"},
        {"middleware-manifest.xml", declaration + "<middleware version=\"2.0\"/>\n"},
        {"dependencies-manifest.xml", declaration + "<dependencies version=\"2.0\"/>\n"},
        {"capabilities-manifest.json", "{\n    \"capabilities\": [\n    ]\n}\n"},
        {"super-manifest-fv2.xml", ManifestWriter::superManifestText()},
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.file);
        EXPECT_EQ(fileBytes(QDir(out).filePath(e.file)).toStdString(), e.text.toStdString());
    }

    // The second run writes into the same folder and so also shows that existing files are
    // replaced. The list read back is compared in order, not just by content.
    QueryAPIErrorList withCallers;
    ManifestWriter().writeManifests(std::make_shared<ManifestDbMaker>(Version(QStringLiteral("5.0"))),
                                    callerDefinitions, QDir(out), withCallers);
    QueryAPIErrorList readErrors;
    EXPECT_EQ(parseCapabilitiesManifest(fileBytes(QDir(out).filePath("capabilities-manifest.json")),
                                        "caps", readErrors),
              callerDefinitions);
}

TEST_F(ManifestWriterTest, UnwritableTargetGivesOneErrorPerFile)
{
    // A regular file stands where a parent folder would be needed, so nothing can be created below
    // it. Unlike taking away write permission, this also works when the tests run as root.
    const QString blocker = m_dir.filePath("blocker");
    ASSERT_TRUE(putFile(blocker, "a regular file"));
    const QString out = blocker + "/manifests";
    QueryAPIErrorList errors;
    ManifestWriter(ManifestWriter::SourceMode).writeManifests(smallDatabase(), {}, QDir(out), errors);
    // An ASSERT, because the loop below uses the error index to look up a name in a list of six.
    // The count also shows that the writer goes on after a failure instead of stopping at the
    // first file.
    ASSERT_EQ(errors.size(), 6) << lvxtest::errorLines(errors).join('\n').toStdString();
    for (qsizetype i = 0; i < errors.size(); ++i) {
        EXPECT_EQ(errors[i].level(), LoggingLevels::ERROR);
        EXPECT_TRUE(QString::fromUtf8(errors[i].what()).startsWith(out + '/' + manifestSetFiles[i] + ": "))
            << errors[i].what();
    }
    EXPECT_EQ(fileBytes(blocker), "a regular file");
}

TEST_F(ManifestWriterTest, WriteThatFailsPartWayKeepsTheOldFiles)
{
    // A set written without a limit supplies both the full size of each file, which decides what
    // should fail later, and the content expected of the files that fit.
    const QString fresh = target("fresh");
    QueryAPIErrorList errors;
    ManifestWriter().writeManifests(smallDatabase(), {}, QDir(fresh), errors);
    ASSERT_TRUE(errors.isEmpty());

    const QString out = target("existing");
    for (const QString &name : manifestSetFiles)
        ASSERT_TRUE(putFile(QDir(out).filePath(name), "old " + name.toUtf8()));
    // Above the application manifest, below the others.
    constexpr qsizetype limitBytes = 700;
    // Filled from the sizes actually found, so the test does not name the files that must fail and
    // stays valid when a manifest grows a little.
    QStringList tooLarge;
    {
        // The block ends the lifetime of the limit right after the write, so the checks that
        // follow do not run under it. If the limit could not be set, the writes would succeed and
        // the test would prove nothing, hence the ASSERT.
        lvxtest::FileSizeLimit limit(limitBytes);
        ASSERT_TRUE(limit.isSet());
        ManifestWriter().writeManifests(smallDatabase(), {}, QDir(out), errors);
    }
    for (const QString &name : manifestSetFiles) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray written = fileBytes(QDir(fresh).filePath(name));
        if (written.size() > limitBytes) {
            tooLarge.append(name);
            // The old text must still be there in full. A writer that opened the target directly
            // would have truncated it before the limit was reached.
            EXPECT_EQ(fileBytes(QDir(out).filePath(name)), "old " + name.toUtf8());
        } else {
            EXPECT_EQ(fileBytes(QDir(out).filePath(name)), written);
        }
    }
    // Keeps both branches of the loop in use: at least three files have to fail and at least one
    // has to be written. If the sizes move out of that range, the limit needs a new value.
    EXPECT_GE(tooLarge.size(), 3);
    EXPECT_LT(tooLarge.size(), 6);
    // The list was empty after the first write, so it now holds only the errors of the limited
    // one: one for each file that was too large.
    EXPECT_EQ(errors.size(), tooLarge.size()) << lvxtest::errorLines(errors).join('\n').toStdString();
    // Hidden files are listed too, so a temporary file left behind by a failed write would raise
    // the count above six.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 6);
}

// ---- Round trip ---------------------------------------------------------

// A database of `count` groups of each kind with every field the formats
// carry, in values that the readers give back unchanged.
std::shared_ptr<ManifestDbMaker> generatedDatabase(int count)
{
    auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("5.0")));
    // The index is (i + v) % 6, so the versions of one group get neighbouring kinds, and six
    // groups in a row take each version number through the whole array.
    const int kinds[] = {ManifestSource::System, ManifestSource::Pack, ManifestSource::EarlyAccessPack,
                         ManifestSource::User, ManifestSource::InactivePack, ManifestSource::Other};
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        const QString token = "cap_" + n;
        // Version 0 leaves most optional fields empty, version 1 fills them and version 2 fills
        // some. For i = 3 and v = 1 this gives commit release-v3.1.0, number 3.1.0, tools bounds
        // 0.1 to 5.5, flow versions 2 and 1, and source origin-3 of kind InactivePack, as (3 + 1)
        // % 6 is 4.
        auto versionSpec = [&](int v) {
            lvxtest::ItemSpec spec = lvxtest::commitSpec(QStringLiteral("release-v%1.%2.0").arg(i).arg(v),
                                                         v % 2 ? QList<qint32>{2, 1} : QList<qint32>{2});
            spec.num = QStringLiteral("%1.%2.0").arg(i).arg(v);
            spec.prefix = v ? "P" + n : QString();
            spec.versionDescription = "Version " + n;
            spec.toolsMin = v ? QStringLiteral("0.%1").arg(v) : QString();
            spec.toolsMax = v % 2 ? QStringLiteral("%1.5").arg(v + 4) : QString();
            spec.requiredPerVersion = v ? "req" + n : QString();
            spec.requiredPerVersionV2 = v % 2 ? "[req" + n + ",more]" : QString();
            spec.providedPerVersion = v ? "prov" + n : QString();
            spec.notForLocking = v == 2;
            spec.source = ManifestSource{"origin-" + n, kinds[(i + v) % 6]};
            return spec;
        };
        auto board = lvxtest::makeBspGroup(lvxtest::GroupSpec()
                                               .withId("board-" + n)
                                               .withName("Board " + n)
                                               .withUri("https://example.com/boards/board-" + n + ".git")
                                               .withCategory(i % 2 ? "Kits" : "")
                                               .withSummary(i % 3 ? "Summary " + n : "")
                                               .withProvidedCapabilities(token)
                                               .withChips({"MCU-" + n, i % 2 ? "RADIO-" + n : ""})
                                               .withDocumentationUrl(i % 2 ? "https://example.com/d/" + n : "")
                                               .withDefaultLocation(1 + i % 2)
                                               .withDefinitions({{"Capability " + n, token, "", "", {}}}));
        for (int v = 0; v < 3; ++v) {
            lvxtest::ItemSpec spec = versionSpec(v);
            // Version 1 gets the location that the board does not have: for even i the board has 1
            // and the version 2, for odd i the other way round. A location equal to the board's
            // would read back as not given.
            spec.versionDefaultLocation = v == 1 ? 2 - i % 2 : 0;
            lvxtest::addBspItem(board, spec);
        }
        db->addGroup(board, 1);

        auto lib = lvxtest::makeLibGroup(lvxtest::GroupSpec()
                                             .withId("lib-" + n)
                                             .withName("Library " + n)
                                             .withUri("https://example.com/libs/lib-" + n)
                                             .withDescription(i % 2 ? "Library " + n : "")
                                             .withCategory(i % 3 ? "Stacks" : "")
                                             .withMutexGroup(i % 2 ? "mutex" + n : "")
                                             .withRequiredCapabilities(token)
                                             .withRequiredCapabilitiesV2(i % 2 ? token : "")
                                             .withProvidedCapabilities("lib_" + n)
                                             .withLibType(i % 3)
                                             .withDefaultLocation(1 + i % 2)
                                             .withHidden(i % 2)
                                             .withPrecedence(i % 3));
        for (int v = 0; v < 3; ++v)
            lvxtest::addLibItem(lib, versionSpec(v));
        db->addGroup(lib, 1);

        auto app = lvxtest::makeAppGroup(lvxtest::GroupSpec()
                                             .withId("app-" + n)
                                             .withName("Application " + n)
                                             .withUri("https://example.com/apps/app " + n + ".git")
                                             .withDescription("Application " + n)
                                             .withCategory(i % 2 ? "Demos" : "")
                                             .withRequiredCapabilities(i % 2 ? token : "")
                                             .withRequiredCapabilitiesV2("lib_" + n)
                                             .withKeywords({"kw" + n, "demo"}));
        for (int v = 0; v < 2; ++v) {
            lvxtest::ItemSpec spec = versionSpec(v);
            // Replaces the "Version n" set by versionSpec, so that the version has the same
            // description as its application group.
            spec.versionDescription = "Application " + n;
            lvxtest::addAppItem(app, spec);
        }
        db->addGroup(app, 1);

        // For i = 3, version 3.1.0 of app-3 depends on lib-3 at 3.2.0 and on board-3 at 3.0.0.
        // These commits have to match the ones versionSpec builds, and applications only have
        // versions 0 and 1.
        const ItemKeyPair appKey("app-" + n, QStringLiteral("release-v%1.1.0").arg(i));
        db->addDependency(appKey, {"lib-" + n, QStringLiteral("release-v%1.2.0").arg(i)});
        db->addDependency(appKey, {"board-" + n, QStringLiteral("release-v%1.0.0").arg(i)});
        // Later libraries all point at one version of lib-0, which gives a dependee with many
        // dependers. Group 0 is left out because lib-0 would then depend on itself.
        if (i > 0)
            db->addDependency({"lib-" + n, QStringLiteral("release-v%1.0.0").arg(i)},
                              {"lib-0", "release-v0.2.0"});
    }
    return db;
}

// The dump of a group as the written set gives it back: precedence, manifest
// URLs and per-group capability definitions come from the reading side,
// early-access kinds read back as unknown, an absent tools bound as 0.0, and
// a board version's location equal to the board's as not given, and flow
// versions in their written order.
QString comparableDump(const ManifestGroup &group)
{
    // Compiled once: a dump has thousands of lines.
    static const QRegularExpression rereadKind("sourceKind: [24]$");
    // Group 1 keeps the field name for the replacement, so "toolsMaxVersion: <absent>" becomes
    // "toolsMaxVersion: 0.0". The $ matches at the end of the subject, not at each line break,
    // which is why the dump is handled line by line.
    static const QRegularExpression absentTools("(tools(Min|Max)Version): <absent>$");
    static const QRegularExpression flowOrder("flowVersions: \\[2, 1\\]$");
    QStringList kept;
    for (QString line : lvxtest::dumpManifestGroup(group).split('\n')) {
        // The key is the trimmed text before the first colon, so a field is dropped at whatever
        // depth of the dump it stands. The same rules run over both databases; a field added to
        // this list is no longer checked by the round trip.
        const QString key = line.trimmed().section(':', 0, 0);
        if (key == "precedence" || key == "manifestUrl" || key == "capabilityDefinitions"
            || key == "versionDefaultLocation")
            continue;
        line.replace(rereadKind, "sourceKind: 5");
        line.replace(absentTools, "\\1: 0.0");
        // Only the exact list [2, 1] is changed. A single [2] stays as it is, and [1, 2] already
        // has the order in which it is written.
        line.replace(flowOrder, "flowVersions: [1, 2]");
        kept.append(line);
    }
    return kept.join('\n');
}

// Takes its list by value and returns the sorted copy, so the caller's list keeps its order. The
// stable sort leaves definitions with the same token in their original sequence, so a duplicate
// would still show up in a comparison.
CapabilityDefinitions sortedByToken(CapabilityDefinitions definitions)
{
    std::stable_sort(definitions.begin(), definitions.end(),
                     [](const auto &a, const auto &b) { return a.token < b.token; });
    return definitions;
}

// Reads a written set back the way the loader does in local-content mode
// from the system manifest, so versions read their own sources.
std::shared_ptr<ManifestDbMaker> readBack(const QDir &folder, QueryAPIErrorList &errors)
{
    auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("5.0")));
    // The definitions come first because each parser made below is given them.
    const CapabilityDefinitions definitions = parseCapabilitiesManifest(
        fileBytes(folder.filePath("capabilities-manifest.json")), "capabilities", errors);
    auto parserFor = [&](const QString &name) {
        const QString path = folder.filePath(name);
        return std::make_unique<ManifestParser>(lvxtest::manifestTestLogger(), QUrl::fromLocalFile(path),
                                                fileBytes(path), 0, definitions,
                                                ManifestSource{"super", ManifestSource::System},
                                                localContentMode, nullptr);
    };
    // The three files with groups are loaded before the dependencies. Errors from parsing and from
    // adding a group go into the same list, so the caller has a single list to check.
    for (const char *name : {"app-manifest.xml", "board-manifest.xml", "middleware-manifest.xml"}) {
        auto parser = parserFor(name);
        // EXPECT and not ASSERT: googletest's fatal assertions return without a value and so
        // cannot be used in a function that returns a pointer.
        EXPECT_TRUE(parser->parse()) << name;
        errors.append(parser->errors());
        for (const ManifestGroupPtr &group : parser->groups())
            errors.append(db->addGroup(group, 1));
    }
    auto dependencies = parserFor("dependencies-manifest.xml");
    EXPECT_TRUE(dependencies->parse());
    errors.append(dependencies->errors());
    for (const DependencyPair &pair : dependencies->dependencies())
        db->addDependency(pair.depender->pair(), pair.dependee->pair());
    return db;
}

struct RoundTripCase
{
    const char *name;
    // A plain function pointer, so the database is built inside the test that uses it. Only a
    // lambda without captures converts to it, which is why the group count is written into the
    // lambda itself.
    std::shared_ptr<ManifestDbMaker> (*make)();
};

class ManifestWriterRoundTrip : public ManifestWriterTest,
                                public testing::WithParamInterface<RoundTripCase>
{
};

TEST_P(ManifestWriterRoundTrip, ReadsBackAsTheSameDatabase)
{
    const std::shared_ptr<ManifestDbMaker> original = GetParam().make();
    const QString out = target("set");
    QueryAPIErrorList errors;
    // Source mode is needed here, because the dumps compared below include the kind of each
    // version's source and plain mode writes no sources.
    ManifestWriter(ManifestWriter::SourceMode).writeManifests(original, callerDefinitions, QDir(out), errors);
    ASSERT_TRUE(errors.isEmpty()) << lvxtest::errorLines(errors).join('\n').toStdString();

    QueryAPIErrorList readErrors;
    const std::shared_ptr<ManifestDbMaker> copy = readBack(QDir(out), readErrors);
    EXPECT_TRUE(readErrors.isEmpty()) << lvxtest::errorLines(readErrors).join('\n').toStdString();

    QStringList originalIds;
    QStringList copyIds;
    for (const auto &group : std::as_const(*original).allGroups())
        originalIds.append(group->id());
    for (const auto &group : std::as_const(*copy).allGroups())
        copyIds.append(group->id());
    // Has to stop the test on a difference: the loop looks up each id in the copy and dereferences
    // the result. It also checks that the groups come back in the same order.
    ASSERT_EQ(copyIds, originalIds);
    for (const QString &id : std::as_const(originalIds)) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(comparableDump(*copy->rawGroup(id)).toStdString(),
                  comparableDump(*original->rawGroup(id)).toStdString());
        for (const ManifestItemPtr &item : original->rawGroup(id)->items()) {
            const ItemKeyPair key(item->id(), item->commit());
            // The order of dependencies is not part of the comparison, so both lists are sorted.
            // In the small database the application's dependees were added unsorted.
            QList<ItemKeyPair> expected = original->dependencies(key);
            QList<ItemKeyPair> actual = copy->dependencies(key);
            std::sort(expected.begin(), expected.end());
            std::sort(actual.begin(), actual.end());
            EXPECT_EQ(actual, expected) << item->commit().toStdString();
        }
    }

    // Builds the expected result by the writer's rule: the database's definitions stay, and one
    // from the caller is added only if its token is new. In the small database "stack" therefore
    // keeps lib-a's definition and only "zeta" is added; the cap_ tokens of the generated boards
    // clash with neither.
    CapabilityDefinitions expectedDefinitions = original->allCapabilityDefinitions();
    for (const CapabilityDefinition &extra : callerDefinitions) {
        if (std::none_of(expectedDefinitions.cbegin(), expectedDefinitions.cend(),
                         [&](const auto &d) { return d.token == extra.token; }))
            expectedDefinitions.append(extra);
    }
    EXPECT_EQ(sortedByToken(copy->allCapabilityDefinitions()), sortedByToken(expectedDefinitions));
}

// Twelve groups of each kind run through the combinations of i % 2, i % 3 and the six source kinds
// twice, since all of them repeat after six.
INSTANTIATE_TEST_SUITE_P(
    Databases, ManifestWriterRoundTrip,
    testing::Values(RoundTripCase{"Small", &smallDatabase},
                    RoundTripCase{"Generated", [] { return generatedDatabase(12); }}),
    [](const testing::TestParamInfo<RoundTripCase> &info) { return std::string(info.param.name); });

} // namespace
