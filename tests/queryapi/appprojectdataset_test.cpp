/*
 * Tests a set of named build variables that is taken from make's printed output, completed with
 * defaults and kept between loads in a cache file of NAME=value lines. Legacy names are mapped to
 * current ones on the way in, and the type questions, the lists of missing names and the cache all
 * work on the resulting map. Whole maps are compared in many places, so an extra variable fails a
 * test just as a wrong value does. The cache tests rest on one rule: a cache counts as valid only
 * at the path recorded inside it.
 */
#include "queryapi/app/appprojectdataset.h"
#include "queryapi/contentlocations.h"
#include "queryapi/wholefileread.h"
#include "queryapi/wholefilewrite.h"

#include "support/queryapi/filesizelimit.h"
#include "support/queryapi/qtprinters.h"
#include "support/queryapi/refusedfiles.h"
#include "support/queryapi/temporaryhome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace varentek::lvx::lvxqueryapi;

namespace {

using Variables = QMap<QString, QString>;

// The order counts, since QStringList compares by position and missingProjectVariables() reports
// the names in this order. None of them gets a default, so all nine are still missing after
// applyDefaults().
const QStringList requiredProjectNames{"LVX_DEVICE", "LVX_SEARCH",          "LVX_TARGET",
                                       "LVX_APP_NAME", "LVX_LIBS",          "LVX_DEPS",
                                       "LVX_WKS_SHARED_NAME", "LVX_WKS_SHARED_DIR", "LVX_TOOLS_DIR"};

AppProjectDataSet dataSetOf(const Variables &variables)
{
    AppProjectDataSet set;
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        set.setVariable(it.key(), it.value());
    return set;
}

QByteArray readCacheBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Returns void because ASSERT_TRUE leaves the function with a plain return; a failure ends this
// helper but not the calling test. The file is closed on return, so callers can read the path at
// once.
void writeCacheBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class AppProjectDataSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // applyDefaults() takes LVX_CONFIG from CONFIG, so a value in the developer's shell would
        // replace the "Debug" that the defaults test expects.
        home.environment().unset("CONFIG");
    }

    lvxtest::TemporaryHome home;
};

} // namespace

// Names pass through a filter: legacy ones are renamed, current ones kept and unknown ones
// dropped, as is LVX_CACHE_FULLPATH, which belongs to the cache file. Values aren't changed, so
// empty ones and surrounding blanks survive.
TEST_F(AppProjectDataSetTest, StoresKnownNamesUnderTheirCurrentNames)
{
    struct Case
    {
        const char *name;
        Variables printed;
        Variables stored;
    };
    // The winner is fixed per pair and doesn't follow from the map's key order. LVX_DEVICE sorts
    // before TARGET_DEVICE and ends as "old", which would fit a rule that the last key wins; that
    // rule would also give LVX_LIBS the "old" of ZV_GETLIBS_PATH, yet "new" must stay.
    const Case cases[] = {
        {"legacy name renamed", {{"TARGET_DEVICE", "d"}}, {{"LVX_DEVICE", "d"}}},
        {"current name kept", {{"LVX_DEVICE", "d"}}, {{"LVX_DEVICE", "d"}}},
        {"unknown name dropped", {{"NOT_A_NAME", "x"}, {"LVX_CACHE_FULLPATH", "/p"}}, {}},
        {"disable without D", {{"DISABLE_COMPONENTS", "a b"}}, {{"LVX_DISABLED_COMPONENTS", "a b"}}},
        {"empty value stored", {{"LVX_TOOLS_MAKE", ""}}, {{"LVX_TOOLS_MAKE", ""}}},
        {"value not trimmed", {{"LVX_LIBS", " x "}}, {{"LVX_LIBS", " x "}}},
        // When make prints both names, the row decides which value stays.
        {"legacy wins for the device",
         {{"LVX_DEVICE", "new"}, {"TARGET_DEVICE", "old"}},
         {{"LVX_DEVICE", "old"}}},
        {"legacy wins for search", {{"LVX_SEARCH", "new"}, {"SEARCH", "old"}}, {{"LVX_SEARCH", "old"}}},
        {"legacy wins for the target", {{"LVX_TARGET", "new"}, {"TARGET", "old"}}, {{"LVX_TARGET", "old"}}},
        {"legacy wins for the toolchain",
         {{"LVX_TOOLCHAIN", "new"}, {"TOOLCHAIN", "old"}},
         {{"LVX_TOOLCHAIN", "old"}}},
        {"current wins for the libraries",
         {{"LVX_LIBS", "new"}, {"ZV_GETLIBS_PATH", "old"}},
         {{"LVX_LIBS", "new"}}},
        {"current wins for the tools folder",
         {{"LVX_TOOLS_DIR", "new"}, {"ZV_TOOLS_PATH", "old"}},
         {{"LVX_TOOLS_DIR", "new"}}},
        {"current wins for the components",
         {{"LVX_COMPONENTS", "new"}, {"COMPONENTS", "old"}},
         {{"LVX_COMPONENTS", "new"}}},
        {"current wins for disabled components",
         {{"LVX_DISABLED_COMPONENTS", "new"}, {"DISABLE_COMPONENTS", "old"}},
         {{"LVX_DISABLED_COMPONENTS", "new"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppProjectDataSet::fromMakeOutput(c.printed).variables(), c.stored);
    }
}

// A set without LVX_TYPE has no type but still counts as valid, while a type that is present must
// match exactly: "application" and the empty string both fail. COMBINED answers as a project.
TEST_F(AppProjectDataSetTest, TypeQuestions)
{
    struct Case
    {
        const char *name;
        Variables variables;
        bool hasType, isApplication, isProject, isTypeValid, componentsEnabled;
    };
    // With a type, componentsEnabled() goes by the text of LVX_TOOLS_MAKE: "" and "0" turn it off,
    // but "false", "False" and "F" turn it on. Without a type, LVX_COMPONENTS only has to be
    // present, even if empty.
    const Case cases[] = {
        {"empty", {}, false, false, false, true, false},
        {"application", {{"LVX_TYPE", "APPLICATION"}}, true, true, false, true, false},
        {"project", {{"LVX_TYPE", "PROJECT"}}, true, false, true, true, false},
        {"combined", {{"LVX_TYPE", "COMBINED"}}, true, false, true, true, false},
        {"lower case type", {{"LVX_TYPE", "application"}}, true, false, false, false, false},
        {"empty type", {{"LVX_TYPE", ""}}, true, false, false, false, false},
        {"tools make empty", {{"LVX_TYPE", "PROJECT"}, {"LVX_TOOLS_MAKE", ""}}, true, false, true, true, false},
        {"tools make false", {{"LVX_TYPE", "PROJECT"}, {"LVX_TOOLS_MAKE", "false"}}, true, false, true, true, true},
        {"tools make False", {{"LVX_TYPE", "PROJECT"}, {"LVX_TOOLS_MAKE", "False"}}, true, false, true, true, true},
        {"tools make F", {{"LVX_TYPE", "PROJECT"}, {"LVX_TOOLS_MAKE", "F"}}, true, false, true, true, true},
        {"tools make 0", {{"LVX_TYPE", "PROJECT"}, {"LVX_TOOLS_MAKE", "0"}}, true, false, true, true, false},
        {"typed, components only", {{"LVX_TYPE", "PROJECT"}, {"LVX_COMPONENTS", ""}}, true, false, true, true, false},
        {"untyped with empty components", {{"LVX_COMPONENTS", ""}}, false, false, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AppProjectDataSet set = dataSetOf(c.variables);
        EXPECT_EQ(set.hasType(), c.hasType);
        EXPECT_EQ(set.isApplication(), c.isApplication);
        EXPECT_EQ(set.isProject(), c.isProject);
        EXPECT_EQ(set.isTypeValid(), c.isTypeValid);
        EXPECT_EQ(set.componentsEnabled(), c.componentsEnabled);
    }
}

TEST_F(AppProjectDataSetTest, DefaultsAndMissingNames)
{
    AppProjectDataSet set;
    // LVX_BUILD_SUPPORT is missing only until applyDefaults() fills in "UNKNOWN", so this check
    // expects five names and the one after the defaults expects four.
    EXPECT_EQ(set.missingApplicationVariables(),
              (QStringList{"LVX_TYPE", "LVX_PROJECTS", "LVX_QUERY", "LVX_TOOLS_DIR", "LVX_BUILD_SUPPORT"}));
    set.setVariable("LVX_CORE_NAME", "");
    set.applyDefaults();
    EXPECT_TRUE(set.defaultsApplied());
    // This is the complete map, so a variable that gains a default has to be added here.
    // LVX_CONFIG is "Debug" because SetUp() cleared CONFIG.
    const Variables expected{
        {"LVX_BUILD_SUPPORT", "UNKNOWN"}, {"LVX_TOOLS_MAKE", "FALSE"}, {"LVX_ADDITIONAL_DEVICES", ""},
        {"LVX_FLOW_VERSION", "1"},        {"LVX_IGNORE_EARLY_ACCESS_PACKS", "FALSE"},
        {"LVX_CORE_TYPE", ""},            {"LVX_CORE_NAME", ""},
        {"LVX_CORE_CONFIG", ""},          {"LVX_GLOBAL_DIR", ""},
        {"LVX_APP_PATH", ""},             {"LVX_DEVICE_PROGRAM_IDS", ""},
        {"LVX_CONFIG", "Debug"},
    };
    EXPECT_EQ(set.variables(), expected);
    EXPECT_EQ(set.missingProjectVariables(), requiredProjectNames);
    EXPECT_EQ(set.missingApplicationVariables(),
              (QStringList{"LVX_TYPE", "LVX_PROJECTS", "LVX_QUERY", "LVX_TOOLS_DIR"}));

    // Present values, even empty ones, are kept; the build configuration
    // comes from CONFIG when it is set.
    home.environment().set("CONFIG", "Release");
    AppProjectDataSet kept = dataSetOf({{"LVX_TOOLS_MAKE", ""}, {"LVX_FLOW_VERSION", "2"}});
    kept.applyDefaults();
    EXPECT_EQ(kept.value("LVX_TOOLS_MAKE"), "");
    EXPECT_EQ(kept.value("LVX_FLOW_VERSION"), "2");
    EXPECT_EQ(kept.value("LVX_CONFIG"), "Release");
    // CONFIG is still "Release" here, so "Mine" shows that a value in the set beats the
    // environment.
    AppProjectDataSet configured = dataSetOf({{"LVX_CONFIG", "Mine"}});
    configured.applyDefaults();
    EXPECT_EQ(configured.value("LVX_CONFIG"), "Mine");
}

// An absent variable fails in the same way as text that isn't a number. "1.0" is refused although
// its value is whole, so the text itself must be written as an integer.
TEST_F(AppProjectDataSetTest, IntegerValues)
{
    struct Case
    {
        const char *value;
        bool ok;
        int number;
    };
    const Case cases[] = {{"2", true, 2}, {"1.0", false, 0}, {"one", false, 0}, {nullptr, false, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "absent");
        AppProjectDataSet set;
        if (c.value)
            set.setVariable("LVX_QUERY", c.value);
        int number = -1;
        EXPECT_EQ(set.intValue("LVX_QUERY", number), c.ok);
        if (c.ok) {
            EXPECT_EQ(number, c.number);
        }
    }
}

TEST_F(AppProjectDataSetTest, ApplicationSets)
{
    // Type APPLICATION and query 1 come from the constructor, the other three values from its
    // arguments.
    const AppProjectDataSet made("a b", "/tools", "yes");
    const Variables expected{{"LVX_TYPE", "APPLICATION"},
                             {"LVX_PROJECTS", "a b"},
                             {"LVX_QUERY", "1"},
                             {"LVX_TOOLS_DIR", "/tools"},
                             {"LVX_BUILD_SUPPORT", "yes"}};
    EXPECT_EQ(made.variables(), expected);
    EXPECT_FALSE(made.defaultsApplied());
    // Raw values only: legacy names are not consulted.
    const AppProjectDataSet raw =
        AppProjectDataSet::fromRawVariables({{"LVX_PROJECTS", "a b"}, {"ZV_TOOLS_PATH", "/old"}, {"LVX_TYPE", "X"}});
    // The given type "X" is replaced by APPLICATION, and the tools folder stays empty instead of
    // taking "/old" from ZV_TOOLS_PATH.
    EXPECT_EQ(raw.variables(), (Variables{{"LVX_TYPE", "APPLICATION"},
                                          {"LVX_PROJECTS", "a b"},
                                          {"LVX_QUERY", "1"},
                                          {"LVX_TOOLS_DIR", ""},
                                          {"LVX_BUILD_SUPPORT", ""}}));
    // The tables are made once; asking again changes nothing.
    const QMap<QString, QString> before = AppProjectDataSet::legacyNames();
    AppProjectDataSet::appInfoKeyTable();
    EXPECT_EQ(AppProjectDataSet::legacyNames(), before);
    // Adding or removing a legacy name changes this count. DISABLE_COMPONENTS is checked by itself
    // because its current name gains a D, so merely prefixing LVX_ would be wrong.
    EXPECT_EQ(before.size(), 19);
    EXPECT_EQ(before.value("DISABLE_COMPONENTS"), "LVX_DISABLED_COMPONENTS");
}

TEST_F(AppProjectDataSetTest, CacheFileRoundTrip)
{
    const QString path = home.filePath("app/.lvxqueryapi");
    QDir().mkpath(home.filePath("app"));
    const AppProjectDataSet written = dataSetOf({{"LVX_DEVICE", "dev"}, {"LVX_SEARCH", "a=b=c"}, {"LVX_TARGET", ""}});
    ASSERT_TRUE(written.writeCache(path).ok());
    // The path line comes first, then the variables in name order. Only the first '=' of a line
    // separates name and value: LVX_SEARCH=a=b=c reads back as "a=b=c", and LVX_TARGET= as a
    // variable that is present but empty.
    EXPECT_EQ(readCacheBytes(path), "LVX_CACHE_FULLPATH=" + path.toUtf8() +
                                   "\nLVX_DEVICE=dev\nLVX_SEARCH=a=b=c\nLVX_TARGET=\n");
    AppProjectDataSet read;
    // True means that the recorded path equals the path being read. The path line serves this
    // check only and doesn't become a variable, so both maps stay equal.
    EXPECT_TRUE(read.readCache(path));
    EXPECT_EQ(read.variables(), written.variables());

    // Moved with its folder: foreign, though the variables are read.
    ASSERT_TRUE(QDir().rename(home.filePath("app"), home.filePath("moved")));
    AppProjectDataSet moved;
    EXPECT_FALSE(moved.readCache(home.filePath("moved/.lvxqueryapi")));
    EXPECT_EQ(moved.variables(), written.variables());

    AppProjectDataSet missing;
    // A missing file gives the same false as a foreign cache; here the variables stay empty too.
    EXPECT_FALSE(missing.readCache(home.filePath("none/.lvxqueryapi")));
    EXPECT_TRUE(missing.variables().isEmpty());
}

TEST_F(AppProjectDataSetTest, CacheFileLines)
{
    const QString path = home.filePath(".lvxqueryapi");
    struct Case
    {
        const char *name;
        QByteArray text;
        bool own;
        Variables variables;
    };
    const QByteArray own = "LVX_CACHE_FULLPATH=" + path.toUtf8() + "\n";
    // With two path lines the order decides the answer, since the later one replaces the earlier.
    // The CR of a CRLF line end must go before the comparison, or the path would never match.
    // Lines without '=' or without a name are skipped and don't spoil the rest of the file.
    const Case cases[] = {
        {"two path lines, the last counts", own + "LVX_CACHE_FULLPATH=/elsewhere\nLVX_LIBS=l\n", false,
         {{"LVX_LIBS", "l"}}},
        {"two path lines, own last", "LVX_CACHE_FULLPATH=/elsewhere\n" + own, true, {}},
        {"no path line", "LVX_LIBS=l\n", false, {{"LVX_LIBS", "l"}}},
        {"legacy names and junk", own + "no equals\nZV_GETLIBS_PATH=old\n=\nUNKNOWN=x\n", true,
         {{"LVX_LIBS", "old"}}},
        {"CRLF lines", "LVX_CACHE_FULLPATH=" + path.toUtf8() + "\r\nLVX_DEPS=d\r\n", true, {{"LVX_DEPS", "d"}}},
        {"other case in the path", "LVX_CACHE_FULLPATH=" + path.toUpper().toUtf8() + "\n", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeCacheBytes(path, c.text);
        AppProjectDataSet set;
        EXPECT_EQ(set.readCache(path), c.own);
        EXPECT_EQ(set.variables(), c.variables);
    }
}

// A cache that is not a regular file, or is too large, is none: it is made
// again rather than read without end.
TEST_F(AppProjectDataSetTest, RefusedCacheFilesCountAsNone)
{
    const QString path = home.filePath(".lvxqueryapi");
    // These bytes are accepted at this path when they lie in a regular file, as the end of the
    // test confirms, so each refusal above comes from the file and not from its text.
    const QByteArray valid = "LVX_CACHE_FULLPATH=" + path.toUtf8() + "\nLVX_DEPS=d\n";
    for (const lvxtest::RefusedFile &refused : lvxtest::refusedFiles) {
        SCOPED_TRACE(refused.name);
        ASSERT_TRUE(refused.place(path, readcaps::stateFile, valid));
        AppProjectDataSet set;
        EXPECT_FALSE(set.readCache(path));
        EXPECT_TRUE(set.variables().isEmpty());
    }
    QFile::remove(path);
    writeCacheBytes(path, valid);
    AppProjectDataSet set;
    EXPECT_TRUE(set.readCache(path));
    EXPECT_EQ(set.variables(), (Variables{{"LVX_DEPS", "d"}}));
}

// A write stopped part-way must neither report success nor leave a cut file,
// which would still carry its path line and count as valid.
TEST_F(AppProjectDataSetTest, FailedCacheWriteKeepsThePreviousFile)
{
    const QString path = home.filePath(".lvxqueryapi");
    const AppProjectDataSet previous = dataSetOf({{"LVX_DEVICE", "before"}});
    ASSERT_TRUE(previous.writeCache(path).ok());
    const QByteArray before = readCacheBytes(path);

    // The 8000 characters can't fit under the 1024-byte limit set below, so this write fails where
    // the short earlier one succeeded.
    const AppProjectDataSet big = dataSetOf({{"LVX_DEVICE", "after"}, {"LVX_LIBS", QString(8000, QLatin1Char('x'))}});
    {
        // The inner block ends the limit before the last write of the test, whose failure must
        // come from the missing folder alone.
        lvxtest::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.isSet());
        EXPECT_FALSE(big.writeCache(path).ok());
    }
    EXPECT_EQ(readCacheBytes(path), before);
    // Hidden is needed because the cache's name starts with a dot. Listing the whole folder also
    // reveals a partly written temporary file left beside the cache.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), QStringList{".lvxqueryapi"});
    EXPECT_FALSE(big.writeCache(home.filePath("no/such/folder/.lvxqueryapi")).ok());
}

// A cache is written only as large as readCache() reads it back; past that
// it is refused naming the file and the cap, and the old one stays (a cache
// refused on reading would be made again at every load).
TEST_F(AppProjectDataSetTest, CacheIsWrittenNoLargerThanItIsReadBack)
{
    const QString path = home.filePath(".lvxqueryapi");
    const QByteArray old = dataSetOf({{"LVX_DEVICE", "old"}}).cacheText(path);
    // Bytes the file needs besides the LVX_LIBS value: the path line, the name, '=' and the line
    // ends. A value of cap + past - overhead one-byte letters gives a file of exactly cap + past
    // bytes, so past = 1 is one byte too many.
    const qsizetype overhead = dataSetOf({{"LVX_LIBS", ""}}).cacheText(path).size();
    for (const qint64 past : {qint64(-1), qint64(0), qint64(1)}) {
        SCOPED_TRACE(past);
        // Put back on every round, because the first two rounds overwrite it and the third must
        // find it unchanged.
        writeCacheBytes(path, old);
        const AppProjectDataSet set =
            dataSetOf({{"LVX_LIBS", QString(readcaps::stateFile + past - overhead, QLatin1Char('l'))}});
        const WholeFileResult written = set.writeCache(path);
        if (past <= 0) {
            ASSERT_TRUE(written.ok()) << written.cause.toStdString();
            EXPECT_EQ(QFileInfo(path).size(), readcaps::stateFile + past);
            AppProjectDataSet read;
            EXPECT_TRUE(read.readCache(path));
            EXPECT_EQ(read.variables(), set.variables());
        } else {
            EXPECT_EQ(written.failedStep, WholeFileStep::Refused);
            EXPECT_EQ(AppProjectDataSet::cacheNotWrittenText(path, written),
                      QStringLiteral("could not write the cache file '%1' (it would hold %2 bytes, more than the %3 "
                                     "bytes it is read back with; the file is left as it was); the next load makes "
                                     "it again")
                          .arg(path, QString::number(readcaps::stateFile + 1), QString::number(readcaps::stateFile)));
            EXPECT_EQ(readCacheBytes(path), old);
            EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), QStringList{".lvxqueryapi"});
        }
    }
}

TEST_F(AppProjectDataSetTest, WritesToAnOpenDevice)
{
    QFile file(home.filePath("open.cache"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The path to record is passed separately from the device, so open.cache ends up carrying
    // /named/path.
    EXPECT_TRUE(dataSetOf({{"LVX_DEPS", "d"}}).writeTo("/named/path", file));
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(readCacheBytes(file.fileName()), "LVX_CACHE_FULLPATH=/named/path\nLVX_DEPS=d\n");
}

// Older build systems read the legacy names from the environment: a value
// set there that differs from the cache means make would print otherwise.
TEST_F(AppProjectDataSetTest, LegacyVariablesInTheEnvironmentInvalidateTheCache)
{
    const QString path = home.filePath(".lvxqueryapi");
    ASSERT_TRUE(dataSetOf({{"LVX_TARGET", "board"}, {"LVX_DEVICE", ""}}).writeCache(path).ok());
    struct Case
    {
        const char *name;
        const char *variable;
        const char *value;
        bool invalid;
    };
    // A legacy variable counts only if it isn't empty and differs from the cached value of its
    // current name. TARGET=other against LVX_TARGET=board makes the cache invalid; TARGET=board or
    // an empty TARGET doesn't. The switch invalidates it even though no value differs.
    const Case cases[] = {
        {"nothing set", nullptr, nullptr, false},
        {"same target", "TARGET", "board", false},
        {"other target", "TARGET", "other", true},
        {"empty target", "TARGET", "", false},
        {"device the cache lacks", "TARGET_DEVICE", "dev", true},
        {"a current name is not compared", "LVX_TARGET", "other", false},
        {"the switch", "LVX__GAI_CACHE_INVALID", "1", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::ScopedEnvironment environment;
        // Cleared for every row, so that a variable in the developer's own shell can't decide the
        // answer.
        for (const char *name : {"TARGET", "TARGET_DEVICE", "LVX_TARGET", "LVX__GAI_CACHE_INVALID"})
            environment.unset(name);
        if (c.variable)
            environment.set(c.variable, c.value);
        EXPECT_EQ(isGetAppInfoCacheInvalid(path), c.invalid);
    }
    lvxtest::ScopedEnvironment environment;
    environment.set("TARGET", "other");
    // Without a cache there is nothing to compare, so even a differing TARGET gives false;
    // readCache() is what reports a missing file.
    EXPECT_FALSE(isGetAppInfoCacheInvalid(home.filePath("missing/.lvxqueryapi")));
}
