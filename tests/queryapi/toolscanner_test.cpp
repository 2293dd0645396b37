// The tools scanner over folder trees: which description files it reads,
// what a bad one costs, and the list files of tools-root folders.
#include "queryapi/tools/toolscanner.h"

#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/tool.h"
#include "queryapi/tools/tooldb.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::coreOnlyProps;
using lvxtest::writeTextFile;
using lvxtest::writeToolFolder;

namespace {

// scan() runs a new scanner on a folder below `dir` and leaves the tools it found in `db`. The
// errors gather over all scans of a test until it clears them.
class ToolScannerTest : public ::testing::Test
{
protected:
    // The ids in the database, sorted: listing order is the file system's.
    QStringList scan(const QString &folder, ToolScanMode mode, bool addPartial = true, bool expected = true)
    {
        // Replaced for each scan, so the ids returned come from this scan alone.
        db = std::make_shared<ToolDb>();
        ToolScanner scanner(logger, errors, db, QString());
        // `expected` is the scanner's own result, not whether tools were found: a bad description
        // makes it false even when good tools beside it were added.
        EXPECT_EQ(scanner.scan(QDir(dir.filePath(folder)), ToolOrigin{}, addPartial, mode), expected);
        QStringList ids;
        for (const std::shared_ptr<Tool> &tool : db->tools())
            ids << tool->id();
        ids.sort();
        return ids;
    }

    QTemporaryDir dir;
    Logger logger;
    QueryAPIErrorList errors;
    std::shared_ptr<ToolDb> db;
};

} // namespace

TEST_F(ToolScannerTest, ToolsDirectoryReadsImmediateVisibleSubfolders)
{
    const QString tools = dir.filePath("tools");
    writeToolFolder(tools, "a", coreOnlyProps("a"));
    writeToolFolder(tools, "b", coreOnlyProps("b"));
    writeToolFolder(tools, ".hidden", coreOnlyProps("hidden"));
    // Two levels down, and "group" has no description of its own, so neither gives a tool or a
    // report.
    writeToolFolder(tools, "group/nested", coreOnlyProps("nested"));
    // The directory's own description is not read in the two modes tested here; in ToolsRoot mode
    // it is.
    writeTextFile(tools + "/props.json", coreOnlyProps("own"));
    QDir().mkpath(tools + "/empty");

    for (ToolScanMode mode : {ToolScanMode::ToolsDirectory, ToolScanMode::PackTools}) {
        SCOPED_TRACE(int(mode));
        errors.clear();
        EXPECT_EQ(scan("tools", mode), (QStringList{"a", "b"}));
        EXPECT_TRUE(errors.isEmpty());
    }
}

TEST_F(ToolScannerTest, ABadFolderAmongGoodOnes)
{
    const QString tools = dir.filePath("tools");
    writeToolFolder(tools, "a", coreOnlyProps("a"));
    const QString bad = writeToolFolder(tools, "bad", R"({"opt": {}})");
    writeToolFolder(tools, "c", coreOnlyProps("c"));

    // With addPartial the good folders on both sides of the bad one are kept, though the scan as a
    // whole returns false.
    EXPECT_EQ(scan("tools", ToolScanMode::ToolsDirectory, true, false), (QStringList{"a", "c"}));
    // Compared before the second scan, which adds to the same list.
    EXPECT_EQ(lvxtest::errorLines(errors),
              QStringList{"ERROR:ToolsScanner: props file '" + bad
                          + "' error -- does not contain a 'core' section or it is not a JSON object"});
    // The same folders without addPartial: one bad description keeps "a" and "c" out of the
    // database too.
    EXPECT_EQ(scan("tools", ToolScanMode::ToolsDirectory, false, false), QStringList());
}

TEST_F(ToolScannerTest, MissingFolderIsNoFailure)
{
    // The scans must also return true, which is what scan() expects by default.
    EXPECT_EQ(scan("nowhere", ToolScanMode::ToolsDirectory), QStringList());
    EXPECT_EQ(scan("nowhere", ToolScanMode::ToolsRoot), QStringList());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ToolScannerTest, ToolsRootFolders)
{
    struct Case
    {
        const char *name;
        // A key may start with "../" and so place a file beside the root instead of in it.
        QMap<QString, QByteArray> files; // relative to the root
        QStringList ids;
        bool result;
    };
    // The mere presence of lvxprops.json decides: even an unusable list keeps the folder's
    // props.json from being read, and gives no tools with the result true. A listed file that does
    // not exist is no failure either; one that exists but is malformed makes the result false, and
    // the other listed files are still read.
    const Case cases[] = {
        {"own props.json without a list", {{"props.json", coreOnlyProps("own")}}, {"own"}, true},
        {"the list wins over its folder's props.json",
         {{"props.json", coreOnlyProps("own")},
          {"lvxprops.json", R"({"prop_files": ["x/one.json", "../elsewhere/props.json"]})"},
          {"x/one.json", coreOnlyProps("one")},
          {"../elsewhere/props.json", coreOnlyProps("far")}},
         {"far", "one"}, true},
        {"the list may name the folder's own file",
         {{"props.json", coreOnlyProps("own")}, {"lvxprops.json", R"({"prop_files": ["props.json"]})"}}, {"own"}, true},
        {"a listed file that does not exist", {{"lvxprops.json", R"({"prop_files": ["gone/props.json"]})"}}, {}, true},
        {"an unusable list", {{"props.json", coreOnlyProps("own")}, {"lvxprops.json", "{}"}}, {}, true},
        {"a bad listed file",
         {{"lvxprops.json", R"({"prop_files": ["a.json", "b.json"]})"}, {"a.json", "{\"core\": 1}"},
          {"b.json", coreOnlyProps("b")}},
         {"b"}, false},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A root for each case, one level down, so that "../elsewhere" stays within the case's own
        // folder.
        const QString root = QString("case%1/root").arg(++round);
        // The map goes through its keys in order, so "../elsewhere/props.json" is written while
        // the root does not exist yet. cleanPath() turns case2/root/../elsewhere into
        // case2/elsewhere, a path that does not lead through the root.
        for (auto it = c.files.cbegin(); it != c.files.cend(); ++it)
            writeTextFile(QDir::cleanPath(dir.filePath(root) + "/" + it.key()), it.value());
        EXPECT_EQ(scan(root, ToolScanMode::ToolsRoot, true, c.result), c.ids);
    }
}

TEST(ToolScannerLog, ScanAndSkipLines)
{
    lvxtest::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    const QString logPath = home.filePath("query.log");
    // The log variables are set before the logger below is made.
    home.environment().set("LVX_QUERY_API_LOG_FILE", logPath);
    home.environment().set("LVX_QUERY_API_LOG_LEVEL", "0");
    const QString tools = home.filePath("tools");
    writeToolFolder(tools, "a", coreOnlyProps("a"));
    {
        // The logger lives in a block of its own and is gone before the log file is read.
        Logger logger;
        QueryAPIErrorList errors;
        ToolScanner scanner(logger, errors, std::make_shared<ToolDb>(), QString());
        EXPECT_TRUE(scanner.scan(QDir(tools), ToolOrigin{}, true, ToolScanMode::ToolsDirectory));
        // The folder "root" is not created. The scan still succeeds and leaves the line about a
        // skipped folder, the last one looked for below.
        EXPECT_TRUE(scanner.scan(QDir(home.filePath("root")), ToolOrigin{}, true, ToolScanMode::ToolsRoot));
    }
    QFile file(logPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    // Each line is looked for anywhere in the log, so other lines and their order do not matter.
    for (const QString &line :
         {"INFO    : ToolScanner: scanning tools directory '" + tools + "'",
          "DEBUG   : ToolScanner: processTool: directory '" + tools + "/a' - found props.json file",
          "INFO    : ToolsScanner: directory '" + home.filePath("root")
              + "' does not contain a 'props.json' file. It is not a tool and has been skipped."}) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_TRUE(log.contains(line)) << log.toStdString();
    }
}
