/*
 * Checks how the toolkit guards the loading of boards, maps integer levels and starts the programs
 * of scanned tools. The loading tests give loadBspGuarded first loaders that return or throw, then
 * real folders, and compare the result and the error list. The mapping test calls small functions
 * through a table of lambdas. The launch test depends on order: settingsToolDb writes and scans a
 * tools folder, launchToolProgram looks names up in the resulting database, and the started script
 * leaves a marker file that the test waits for.
 */
#include "support/queryapi/eventwait.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"
#include "toolkit/toolkithelpers.h"

#include "queryapi/app/bspinstance.h"
#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/tool.h"
#include "queryapi/tools/tooldb.h"
#include "queryapi/tools/toolscanner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>

using namespace varentek::lvx::shared_toolkit;
using varentek::lvx::lvxqueryapi::LoggingLevels;
using varentek::lvx::lvxqueryapi::QueryAPIError;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;
using lvxtest::errorLines;

namespace {

// Stands for a board support instance.
struct FakeBsp
{
    QString folder;
};

} // namespace

// The rows cover the ways a loader can end: with a result, with a null it has reported itself, and
// with exceptions of four kinds. A thrown exception must turn into one more error line and a null
// pointer instead of reaching the caller.
TEST(ToolkitHelpers, LoadBspGuarded)
{
    using Loader = std::function<std::shared_ptr<FakeBsp>(QueryAPIErrorList &)>;
    struct Case
    {
        const char *name;
        Loader load;
        bool loaded;
        QStringList errors;
    } cases[] = {
        {"loads", [](QueryAPIErrorList &) { return std::make_shared<FakeBsp>(FakeBsp{"TARGET_A"}); }, true,
         {"INFO:earlier"}},
        {"reports and returns nothing",
         [](QueryAPIErrorList &errors) {
             // This loader reports its failure itself, so the guard must not add a line for the
             // null result.
             errors.append(QueryAPIError(LoggingLevels::ERROR, "no props.json"));
             return std::shared_ptr<FakeBsp>();
         },
         false, {"INFO:earlier", "ERROR:no props.json"}},
        {"runtime error",
         [](QueryAPIErrorList &) -> std::shared_ptr<FakeBsp> { throw std::runtime_error("bad bsp.mk"); }, false, {"INFO:earlier", "ERROR:Runtime error: bad bsp.mk"}},
        {"query error is a runtime error",
         [](QueryAPIErrorList &errors) -> std::shared_ptr<FakeBsp> {
             // What the loader reported before it threw is kept, ahead of the guard's own line.
             // The thrown QueryAPIError is handled as a runtime error, and its text holds
             // non-ASCII letters to show that they survive the trip through the exception.
             errors.append(QueryAPIError(LoggingLevels::WARNING, "partly read"));
             throw QueryAPIError(LoggingLevels::ERROR, "Größe");
         },
         false, {"INFO:earlier", "WARNING:partly read", "ERROR:Runtime error: Größe"}},
        {"logic error", [](QueryAPIErrorList &) -> std::shared_ptr<FakeBsp> { throw std::logic_error("bug"); }, false,
         {"INFO:earlier", "ERROR:An unknown exception occurred"}},
        {"anything else", [](QueryAPIErrorList &) -> std::shared_ptr<FakeBsp> { throw 42; }, false,
         {"INFO:earlier", "ERROR:An unknown exception occurred"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The entry made before the call shows that the guard appends to the caller's list and
        // does not clear it.
        QueryAPIErrorList errors{QueryAPIError(LoggingLevels::INFO, "earlier")};
        const std::shared_ptr<FakeBsp> bsp = loadBspGuarded(errors, c.load);
        EXPECT_EQ(bsp != nullptr, c.loaded);
        EXPECT_EQ(errorLines(errors), c.errors);
    }
}

TEST(ToolkitHelpers, LoadBspGuardedReadsABoardFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Board A has an object in props.json and an empty bsp.mk. Board B's props.json is well-formed
    // JSON, but an array where board A has an object, so loading it must fail with a report. The
    // expected name "A" is the folder name without "TARGET_".
    lvxtest::writeTextFile(dir.filePath("TARGET_A/props.json"), R"({"opt": {"props": {"capabilities": ["led"]}}})");
    lvxtest::writeTextFile(dir.filePath("TARGET_A/bsp.mk"), "");
    lvxtest::writeTextFile(dir.filePath("TARGET_B/props.json"), "[]");
    struct Case
    {
        const char *name;
        QString folder;
        QString loaded; // the board's name, empty when none
        bool reported;
    } cases[] = {
        {"board folder", "TARGET_A", "A", false},
        {"unreadable props.json", "TARGET_B", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QueryAPIErrorList errors;
        const auto bsp = loadBspGuarded(errors, QDir(dir.filePath(c.folder)));
        EXPECT_EQ(bsp ? bsp->name() : QString(), c.loaded);
        EXPECT_EQ(!errors.isEmpty(), c.reported);
        // A line in the guard's wording would mean that the reader threw. A bad props.json has to
        // arrive as an ordinary report instead.
        for (const QString &line : errorLines(errors))
            EXPECT_FALSE(line.contains("Runtime error") || line.contains("unknown exception")) << line.toStdString();
    }
}

// The mappings do not follow the order of the numbers: levelToNoticeClass gives 1 for levels 3 and
// 5 but 2 for level 4 between them, so a simple comparison could not replace it. In hasLevelIn the
// border between low and high lies between 3 and 4, and level 0 is not low.
TEST(ToolkitHelpers, IntegerPredicatesAndMappings)
{
    // Expected for the policies 3 and -1, which lie outside 0 to 2. As a bound it shuts out no
    // level, since no int is larger.
    const int largest = std::numeric_limits<int>::max();
    struct Case
    {
        const char *name;
        // Results that are bool convert to int here, so true is compared as 1 and one table serves
        // both predicates and mappings.
        std::function<int()> actual;
        int expected;
    } cases[] = {
        {"withinLevel 2 2", [] { return withinLevel(2, 2); }, true},
        {"withinLevel 3 2", [] { return withinLevel(3, 2); }, false},
        {"withinLevel -1 0", [] { return withinLevel(-1, 0); }, true},
        {"isKindAccepted 0", [] { return isKindAccepted(0, true, false); }, true},
        {"isKindAccepted 0 refused", [] { return isKindAccepted(0, false, true); }, false},
        {"isKindAccepted 1", [] { return isKindAccepted(1, false, true); }, true},
        {"isKindAccepted 2", [] { return isKindAccepted(2, true, true); }, false},
        {"isKindAccepted -1", [] { return isKindAccepted(-1, true, true); }, false},
        {"isKindOne 1", [] { return isKindOne(1); }, true},
        {"isKindOne 0", [] { return isKindOne(0); }, false},
        {"hasLevelIn 0,5 low", [] { return hasLevelIn({0, 5}, true, false); }, false},
        {"hasLevelIn 0,5 high", [] { return hasLevelIn({0, 5}, false, true); }, true},
        {"hasLevelIn 1 low", [] { return hasLevelIn({1}, true, false); }, true},
        {"hasLevelIn 3 low", [] { return hasLevelIn({3}, true, false); }, true},
        {"hasLevelIn 3 high", [] { return hasLevelIn({3}, false, true); }, false},
        {"hasLevelIn 4 high", [] { return hasLevelIn({4}, false, true); }, true},
        {"hasLevelIn empty", [] { return hasLevelIn({}, true, true); }, false},
        {"hasLevelIn neither range", [] { return hasLevelIn({2, 4}, false, false); }, false},
        {"initialLevel", [] { return initialLevel(); }, 3},
        {"levelToNoticeClass 2", [] { return levelToNoticeClass(2); }, 0},
        {"levelToNoticeClass 3", [] { return levelToNoticeClass(3); }, 1},
        {"levelToNoticeClass 5", [] { return levelToNoticeClass(5); }, 1},
        {"levelToNoticeClass 4", [] { return levelToNoticeClass(4); }, 2},
        {"levelToNoticeClass 0", [] { return levelToNoticeClass(0); }, 2},
        {"quietPolicyToLevel 0", [] { return quietPolicyToLevel(0); }, 2},
        {"quietPolicyToLevel 1", [] { return quietPolicyToLevel(1); }, 3},
        {"quietPolicyToLevel 2", [] { return quietPolicyToLevel(2); }, 5},
        {"quietPolicyToLevel 3", [] { return quietPolicyToLevel(3); }, largest},
        {"quietPolicyToLevel -1", [] { return quietPolicyToLevel(-1); }, largest},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual(), c.expected);
    }
}

namespace {

// A tools folder with the tool "lvx-settings" (id "settings-tool"): its
// program "lvx-settings" is a script that appends "started" to `marker`,
// its program "broken" names a script that is gone after the scan.
std::shared_ptr<varentek::lvx::lvxqueryapi::ToolDb> settingsToolDb(const QString &tools, const QString &marker,
                                                                     QueryAPIErrorList &errors)
{
    using namespace varentek::lvx::lvxqueryapi;
    const QString folder = QDir(tools).filePath("settings");
    // The tool's id and name differ, so the launch test can tell which of them the lookup uses.
    // The first program likewise has the id "editor" but is launched by its short name.
    lvxtest::writeToolFolder(tools, "settings", R"({
        "core": {"id": "settings-tool", "name": "lvx-settings", "version": "1.0"},
        "opt": {"programs": [
            {"id": "editor", "display-name": "Settings", "type": "none", "short-name": "lvx-settings",
             "exe": "settings.sh"},
            {"id": "broken", "display-name": "Broken", "type": "none", "short-name": "broken",
             "exe": "broken.sh"}]}})");
    for (const char *script : {"settings.sh", "broken.sh"}) {
        const QString path = QDir(folder).filePath(script);
        // Because the script appends, a second start would leave a second line in the marker file.
        // The single quotes keep a path with spaces in one piece for the shell.
        lvxtest::writeTextFile(path, "#!/bin/sh\necho started >> '" + marker.toUtf8() + "'\n");
        // The scripts are started as programs through their "#!" line, which takes the execute
        // permission.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    Logger logger;
    auto db = std::make_shared<ToolDb>();
    ToolScanner(logger, errors, db, QString()).scan(QDir(tools), ToolOrigin{}, true, ToolScanMode::ToolsDirectory);
    // This has to follow the scan: the database then knows the program while its file is gone, so
    // a launch gets past the lookup and fails at the start itself.
    QFile::remove(QDir(folder).filePath("broken.sh"));
    return db;
}

} // namespace

TEST(ToolkitHelpers, LaunchToolProgram)
{
    using varentek::lvx::lvxqueryapi::IToolDb;
    lvxtest::ensureCoreApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = dir.filePath("started");
    QueryAPIErrorList errors;
    const std::shared_ptr<IToolDb> db = settingsToolDb(dir.filePath("tools"), marker, errors);
    ASSERT_TRUE(errors.isEmpty()) << errorLines(errors).join('\n').toStdString();
    // With an empty database the rows that expect false would pass for the wrong reason, so the
    // scan's result is settled first.
    ASSERT_EQ(db->toolCount(), 1);

    struct Case
    {
        const char *name;
        QString tool;
        QString program;
        std::shared_ptr<IToolDb> db;
        bool launched;
    } cases[] = {
        {"no database", "lvx-settings", "lvx-settings", nullptr, false},
        {"missing tool", "lvx-editor", "lvx-settings", db, false},
        {"tools are found by name, not id", "settings-tool", "lvx-settings", db, false},
        {"missing program", "lvx-settings", "lvx-editor", db, false},
        {"program fails to start", "lvx-settings", "broken", db, false},
        {"starts", "lvx-settings", "lvx-settings", db, true},
    };
    // The failing rows stop at successive points: no database, no tool of that name, no such
    // program in the tool, and a program that cannot start.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(launchToolProgram(c.tool, c.program, c.db), c.launched);
    }
    // Only the one start ran the script. The shell makes the file before it
    // writes the line: wait for the line.
    const auto markerText = [&] {
        // While the file does not exist this gives empty bytes, so polling can begin before the
        // script has run.
        QFile file(marker);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The wait also keeps the temporary folder alive until the line is written, as dir removes it
    // when the test ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return markerText().endsWith('\n'); }, lvxtest::eventWaitLimitMs));
    EXPECT_EQ(markerText(), "started\n");
}
