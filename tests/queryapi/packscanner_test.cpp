// Pack registry files: which give a pack, an ignored early-access pack, a
// tools root or exactly which reports.
#include "queryapi/tools/packscanner.h"

#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"
#include "queryapi/settings/settings.h"
#include "queryapi/settings/standardsettings.h"
#include "queryapi/tools/lumivexpackdb.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// A valid content pack whose folder is "<registry>/<guid>"; `changes` are
// set over it, and a null value removes the key.
QByteArray contentPack(const QString &guid, const QString &featureId, const QJsonObject &changes = {})
{
    // The path equals the guid and is relative, so a test must create a folder of that name beside
    // the registry file for the pack to be accepted.
    QJsonObject pack{{"type", "content-pack"}, {"featureId", featureId}, {"guid", guid},  {"path", guid},
                     {"title", "Title " + guid}, {"version", "1.2.3"}, {"versionNumeric", 123},
                     {"tags", "t"},   {"description", "d"},  {"exePath", "e"}, {"toolImage", "i"},
                     {"uninstallPath", "u"}, {"help", "h"}, {"licenses", "l"}, {"release", "r"}};
    // Removing a key and giving it a wrong value are different cases for the scanner, which
    // reports the first as missing and the second by its type.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().isNull())
            pack.remove(it.key());
        else
            pack.insert(it.key(), it.value());
    }
    return QJsonDocument(pack).toJson();
}

// The attribute that marks a pack as early access; laid over contentPack, it sends the pack
// through the check against the setting.
const QJsonObject earlyAccess{{"attributes", QJsonObject{{"pack-type", "early-access-pack"}}}};

// Keys of b win over those of a. The merge is shallow: an "attributes" object in b would replace
// the one in a as a whole.
QJsonObject merged(QJsonObject a, const QJsonObject &b)
{
    for (auto it = b.begin(); it != b.end(); ++it)
        a.insert(it.key(), it.value());
    return a;
}

// Each test gets a new fixture, with its own home folder, database and lists. Within one test
// these last across calls of scan, which lets a test scan two folders into one database.
class PackScannerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works without a
        // valid home folder.
        ASSERT_TRUE(home.isValid());
        home.useSettingsFile();
    }

    // Scans the registry folder `folder` with the setting `enabled`.
    void scan(const QString &folder, const QString &enabled = QString())
    {
        // An empty value stands for "not set": the variable is removed, so a value from an earlier
        // scan cannot linger.
        if (enabled.isEmpty())
            home.environment().unset("LVX_ENABLE_EARLY_ACCESS");
        else
            home.environment().set("LVX_ENABLE_EARLY_ACCESS", enabled);
        // Created anew for each scan and after the environment was changed, so the settings cannot
        // hold on to an earlier value. They point at the fixture's error list and logger, which
        // outlive them.
        auto settings = std::make_shared<Settings>(&errors, &logger);
        registerStandardSettings(*settings);
        PackScanner scanner(logger, errors, db, roots);
        // Scanning counts as successful even for a missing folder or a broken file; such troubles
        // show only in the error list.
        EXPECT_TRUE(scanner.scan(QDir(home.filePath(folder)), settings));
    }

    void write(const QString &relative, const QByteArray &text) const
    {
        lvxtest::writeTextFile(home.filePath(relative), text);
    }

    // Lists the packs in database order and marks early-access ones with "*", so one comparison
    // covers presence, order and the flag.
    QStringList featureIds() const
    {
        QStringList ids;
        for (const auto &pack : db->packs())
            ids << pack->featureId() + (pack->earlyAccess() ? "*" : "");
        return ids;
    }

    lvxtest::TemporaryHome home;
    Logger logger;
    QueryAPIErrorList errors;
    // Shared with the scanner, and replaced by a test that wants to start again from an empty
    // database.
    std::shared_ptr<LumivexPackDb> db = std::make_shared<LumivexPackDb>();
    // The scanner adds the tools roots it finds to this list, so it gathers them over several
    // scans.
    QStringList roots;
};

} // namespace

TEST_F(PackScannerTest, RegistryFiles)
{
    struct Case
    {
        const char *name;
        QByteArray json;
        QString enabled;
        QStringList packs;
        QStringList ignored;
        QStringList reports;
    };
    // The placeholder takes the key's name, so rows about missing keys differ only in that.
    const QString missing = "WARNING:error parsing file 'p.json' - missing required property '%1'";
    // Reading goes on after a missing key, which is why two of them give two reports. The
    // early-access gate comes after the guid but before keys such as version and tags: a pack
    // stopped there is listed as ignored and reports nothing about those, while one without a guid
    // is listed under an empty one and reported.
    const Case cases[] = {
        {"a content pack", contentPack("g", "f"), "", {"f"}, {}, {}},
        {"the empty object", "{}", "", {}, {}, {"WARNING:error parsing file 'p.json' - no error occurred"}},
        {"an array", "[1]", "", {}, {}, {"WARNING:error parsing file 'p.json' - file does not contain a JSON object"}},
        {"guid and title missing: one report each",
         contentPack("g", "f", {{"guid", QJsonValue::Null}, {"title", QJsonValue::Null}}), "", {}, {},
         {missing.arg("guid"), missing.arg("title")}},
        {"versionNumeric as text", contentPack("g", "f", {{"versionNumeric", "12"}}), "", {}, {},
         {"WARNING:error parsing file 'p.json' - required property 'versionNumeric' is not an integer"}},
        {"a string of the wrong type", contentPack("g", "f", {{"tags", 1}}), "", {}, {},
         {"WARNING:error parsing file 'p.json' - required property 'tags' is not a string"}},
        {"attributes no object", contentPack("g", "f", {{"attributes", 1}}), "", {}, {},
         {"WARNING:error parsing file 'p.json' - required property 'attributes' is not a JSON object value"}},
        {"documentation no array", contentPack("g", "f", {{"documentation", 1}}), "", {}, {},
         {"WARNING:error parsing file 'p.json' - required property 'documentation' is not a JSON array"}},
        {"five version components", contentPack("g", "f", {{"version", "1.2.3.4.5"}}), "", {}, {},
         {"WARNING:error parsing file 'p.json' - the version property value '1.2.3.4.5' is not a valid version "
          "value - Invalid version"}},
        {"path missing on disk", contentPack("gone", "f"), "", {}, {},
         {"WARNING:error parsing file 'p.json': the path '%R/gone' does not exist"}},
        {"early access enabled, other letter case", contentPack("g", "eap", earlyAccess), "EAP", {"eap*"}, {}, {}},
        {"early access with the setting empty", contentPack("g", "eap", earlyAccess), "", {}, {"g"}, {}},
        {"an ignored pack's later keys are never read",
         contentPack("g", "eap", merged(earlyAccess, {{"version", QJsonValue::Null}, {"tags", 1}})), "other", {},
         {"g"}, {}},
        {"a missing guid is read before the gate",
         contentPack("g", "eap", merged(earlyAccess, {{"guid", QJsonValue::Null}})), "", {}, {""},
         {missing.arg("guid")}},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new registry folder per row (r1, r2 and so on), as a p.json left by an earlier row
        // would otherwise be scanned again.
        const QString registry = QString("r%1").arg(++round);
        // Creates the folder that the packs named "g" point to. The row about a path missing on
        // disk names "gone" instead, which is not created.
        QDir().mkpath(home.filePath(registry + "/g"));
        write(registry + "/p.json", c.json);
        // The database and the reports are emptied before each scan, so a row sees only its own
        // results.
        db = std::make_shared<LumivexPackDb>();
        errors.clear();
        scan(registry, c.enabled);
        EXPECT_EQ(featureIds(), c.packs);
        EXPECT_EQ(db->ignoredEarlyAccessPackGuids(), c.ignored);
        // %R stands for the registry's full path, which is not known when the table is written.
        // The list is copied first because replaceInStrings changes it in place and the row is
        // const.
        EXPECT_EQ(lvxtest::errorLines(errors), QStringList(c.reports).replaceInStrings("%R", home.filePath(registry)));
    }
}

TEST_F(PackScannerTest, PackFieldsAndOrder)
{
    QDir().mkpath(home.filePath("reg/g1"));
    QDir().mkpath(home.filePath("reg/g2"));
    // Two values here are dropped without a report: the fraction 2.5 becomes 0, and the
    // documentation entry that has only a type is left out, so one entry of two remains.
    write("reg/b.json",
          contentPack("g2", "second",
                      {{"versionNumeric", 2.5},
                       {"documentation", QJsonArray{QJsonObject{{"type", "help"}, {"title", "H"}, {"location", "h.html"},
                                                                {"path", QJsonArray()}},
                                                    QJsonObject{{"type", "help"}}}}}));
    // Written after b.json but expected first, so the order comes from the file names and not from
    // the time of writing. Attributes without a pack-type leave it an ordinary pack.
    write("reg/A.json", contentPack("g1", "first", {{"versionNumeric", 1e300}, {"attributes", QJsonObject{{"k", 1}}}}));
    // Neither a hidden file nor one with another extension is read, although both hold valid
    // packs; reading either would add a featureId to the list.
    write("reg/.hidden.json", contentPack("g1", "hidden"));
    write("reg/notes.txt", contentPack("g1", "text"));
    scan("reg");
    EXPECT_EQ(featureIds(), (QStringList{"first", "second"}));
    EXPECT_TRUE(errors.isEmpty()) << lvxtest::errorLines(errors).join('\n').toStdString();

    const auto first = db->findPackByFeatureId("first");
    EXPECT_EQ(first->path().absolutePath(), home.filePath("reg/g1"));
    EXPECT_EQ(first->version().toString(), "1.2.3");
    EXPECT_EQ(first->versionNumeric(), 0);
    EXPECT_EQ(first->attributes().value("k").toInt(), 1);
    // Compared as one list, so swapped fields are caught: each of the nine values is different.
    EXPECT_EQ((QStringList{first->title(), first->tags(), first->description(), first->exePath(), first->toolImage(),
                           first->uninstallPath(), first->help(), first->licenses(), first->release()}),
              (QStringList{"Title g1", "t", "d", "e", "i", "u", "h", "l", "r"}));
    const auto second = db->findPackByFeatureId("second");
    EXPECT_EQ(second->versionNumeric(), 0);
    ASSERT_EQ(second->documentation().size(), 1);
    // Relative to the registry folder, not the pack's.
    EXPECT_EQ(second->documentation().first().location(), home.filePath("reg/h.html"));
}

// The range has to be checked before converting, as turning a double outside the range of int into
// an int is undefined in C++.
TEST(PackScannerNumbers, WholeNumbersWithinRangeOnly)
{
    struct Case
    {
        double value;
        int expected;
    };
    // Both ends of the int range are kept and the next whole number above, 2147483648, gives 0.
    // The lowest value is written as -2147483647 - 1 because the literal 2147483648 does not fit
    // an int. A fraction is not rounded: 2.5 gives 0, so a result of 0 may mean zero or a rejected
    // value.
    const Case cases[] = {
        {12, 12},
        {-7, -7},
        {2.5, 0},
        {1e300, 0},
        {-1e300, 0},
        {2147483647.0, 2147483647},
        {2147483648.0, 0},
        {-2147483648.0, -2147483647 - 1},
        {std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(wholeNumberOrZero(c.value), c.expected);
    }
}

// The guids differ, g and h, so it is the featureId alone that makes the second pack a duplicate.
// The order of the two scans decides which one stays.
TEST_F(PackScannerTest, SameFeatureIdInBothFoldersKeepsTheFirst)
{
    QDir().mkpath(home.filePath("user/g"));
    QDir().mkpath(home.filePath("all/g"));
    QDir().mkpath(home.filePath("all/h"));
    write("user/p.json", contentPack("g", "f"));
    write("all/p.json", contentPack("h", "f"));
    scan("user");
    scan("all");
    EXPECT_EQ(featureIds(), QStringList{"f"});
    EXPECT_EQ(db->findPackByFeatureId("f")->path().absolutePath(), home.filePath("user/g"));
    // Reported at INFO and not as a warning, with the folder of the pack that was kept.
    EXPECT_EQ(lvxtest::errorLines(errors),
              QStringList{"INFO:found pack guid='h' featureid 'f' in two locations, pack ignored, previous location '"
                          + home.filePath("user/g") + "'"});
}

TEST_F(PackScannerTest, ExternalToolsEntriesNameToolsRoots)
{
    // Both marker names are covered, lvxprops.json here and props.json below; the folder that
    // holds one is the tools root.
    write("ext/tree/lvxprops.json", "{}");
    write("ext/tree/a/b/tool.bin", "x");
    write("ext/plain/props.json", "{}");
    write("ext/plain/sub/x", "x");
    // The path names a file three levels down, and the root is found by going up from there: a/b,
    // a, then ext/tree.
    write("reg/1.json", R"({"path": "../ext/tree/a/b/tool.bin"})");
    // Without a path the exePath is used, here a folder one level below its marker file.
    write("reg/2.json", R"({"type": "other", "exePath": "../ext/plain/sub"})");
    // A declared tools-root goes before the path. It is taken relative to the registry folder and
    // listed although reg/declared does not exist.
    write("reg/3.json", R"({"attributes": {"tools-root": "declared"}, "path": "../ext/tree"})");
    // An empty tools-root adds no entry of its own, and ext/tree, already known from the first
    // file, still appears only once.
    write("reg/4.json", R"({"attributes": {"tools-root": ""}, "path": "../ext/tree"})");
    // Values of the wrong type are passed over without a report, unlike in a content pack.
    write("reg/5.json", R"({"type": 5, "path": 1})");
    scan("reg");
    EXPECT_EQ(roots, (QStringList{home.filePath("ext/tree"), home.filePath("ext/plain"), home.filePath("reg/declared")}));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(db->packCount(), 0);
}

// The fixture's scan also expects success here, so a registry folder that is absent does not count
// as a failure.
TEST_F(PackScannerTest, MissingFolderIsReportedAtDebug)
{
    scan("nowhere");
    EXPECT_EQ(lvxtest::errorLines(errors),
              QStringList{"DEBUG:directory '" + home.filePath("nowhere") + "' does not exist"});
}

TEST(PackScannerLog, LinesOfOneScan)
{
    lvxtest::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    home.useSettingsFile();
    const QString logPath = home.filePath("query.log");
    // The log file and level are set before the Logger is created, so they are in place by the
    // time it starts.
    home.environment().set("LVX_QUERY_API_LOG_FILE", logPath);
    home.environment().set("LVX_QUERY_API_LOG_LEVEL", "0");
    QDir().mkpath(home.filePath("reg/g"));
    lvxtest::writeTextFile(home.filePath("reg/a.json"), contentPack("g", "f"));
    lvxtest::writeTextFile(home.filePath("reg/b.json"), contentPack("h", "eap", earlyAccess));
    lvxtest::writeTextFile(home.filePath("reg/c.json"), R"({"attributes": {"tools-root": "t"}})");
    // The pack without a guid appears as ERROR in the log, while the error list reports the same
    // text as a WARNING, as the registry table shows.
    lvxtest::writeTextFile(home.filePath("reg/d.json"), contentPack("g", "f", {{"guid", QJsonValue::Null}}));
    {
        // The inner block destroys the scanner, settings and logger before the log is read, so
        // nothing they held back is missing from the file.
        Logger logger;
        QueryAPIErrorList errors;
        auto settings = std::make_shared<Settings>(&errors, &logger);
        registerStandardSettings(*settings);
        QStringList roots;
        PackScanner scanner(logger, errors, std::make_shared<LumivexPackDb>(), roots);
        scanner.scan(QDir(home.filePath("reg")), settings);
    }
    QFile file(logPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    // The elements of a braced list in a range-for must share one type, so the plain literals are
    // wrapped in QString to match the joined ones.
    for (const QString &line :
         {"DEBUG   : PackScanner: scanning directory '" + home.filePath("reg") + "'",
          QString("DEBUG   : PackScanner: loading json file 'a.json'"),
          "INFO    : PackScanner: a.json: added pack 'Title g' at location " + home.filePath("reg/g"),
          QString("DEBUG   : PackScanner: b.json: early access pack 'eap' does not match ENABLED_EAP setting."),
          QString("DEBUG   : PackScanner: c.json is not a content pack. It is either missing the 'type' property or "
                  "it is not equal to content_pack. Adding to the external tools list."),
          "DEBUG   : PackScanner: tool directory: " + home.filePath("reg/t"),
          QString("ERROR   : PackScanner: error parsing file 'd.json' - missing required property 'guid'")}) {
        SCOPED_TRACE(line.toStdString());
        // Looks for each line as a part of the log, so its order, other lines and any text in
        // front of it do not matter.
        EXPECT_TRUE(log.contains(line)) << log.toStdString();
    }
}
