/*
 * Checks how the server program is located, from parsing NAME=VALUE text up to finding the
 * executable on disk. The tests that run a query tool put a shell script in its place under a
 * temporary tools folder, so the script has to be installed before the call that runs it. What the
 * tool prints becomes a map, and the server's path is read from one variable of it. Other tests
 * walk up the folders directly through scanToolsDirForServer, or resolve single program names.
 * Rows of a table share the fixture's folder unless they make one of their own, so what one row
 * leaves there is still present for the next.
 */
#include "server_client/serverlocator.h"

#include "queryapi/tools/runoutput.h"
#include "server_client/processliveness.h"
#include "support/queryapi/temporaryhome.h"
#include "support/timing/testtime.h"
#include "tests/support/server_client/serverclientfixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <iterator>
#include <regex>

namespace norda::config_hw::client {
namespace {

namespace fs = std::filesystem;
using lvxtest::server_client::installScript;
using lvxtest::server_client::writeTextFile;

TEST(ToolVariablesTest, ParsesNameValueLines)
{
    // A line is split at its first equals sign, so B gets "x=y=". The first A wins over the later
    // one, a line without an equals sign is skipped, and an empty name or an empty value is kept.
    const ToolMap lf = parseToolVariables("A=1\nB=x=y=\n\nno variable\nA=2\n=empty name\nC=\n");
    // The same text with CR LF ends must give the same map: a carriage return left behind would
    // make A "1\r" and C "\r".
    const ToolMap crlf = parseToolVariables("A=1\r\nB=x=y=\r\n\r\nno variable\r\nA=2\r\n=empty name\r\nC=\r\n");
    const ToolMap expected {{"A", "1"}, {"B", "x=y="}, {"", "empty name"}, {"C", ""}};
    EXPECT_EQ(lf, expected);
    EXPECT_EQ(crlf, expected);
    EXPECT_TRUE(parseToolVariables("").empty());
}

class ServerLocatorTest : public ::testing::Test {
protected:
    // The query tool runs as a tool run, which waits in an event loop.
    void SetUp() override { lvxtest::ensureCoreApplication(); }

    fs::path root() const { return fs::path(tmp_.path().toStdString()); }
    fs::path tools() const { return root() / "tools"; }

    // GoogleTest builds a new fixture for each test, so each test starts with an empty folder,
    // which is removed with the fixture.
    QTemporaryDir tmp_;
};

TEST_F(ServerLocatorTest, AsksTheQueryTool)
{
    struct Case {
        const char* script;
        std::optional<fs::path> server; // relative to the tools folder
        // Read only when server is empty; the row that succeeds leaves it at its default.
        HardwareConfigClientErrc failure;
        const char* message;
    };
    const Case cases[] = {
        {"lvxquery-list.sh", fs::path("tesserad/tesserad"), {}, ""},
        {"lvxquery-exit2.sh", std::nullopt, HardwareConfigClientErrc::QUERY_TOOL_FAILED, "code 2"},
        {"lvxquery-no-server.sh", std::nullopt, HardwareConfigClientErrc::SERVER_NOT_FOUND, ""},
    };
    // Installed once and left there for all rows. The last row therefore shows that a query tool's
    // answer without a server is final: the client does not walk the folders, although an
    // executable server lies right beside the tool.
    installScript("scripts/server-exit-1.sh", tools() / "tesserad/tesserad");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        installScript(std::string("scripts/") + c.script, tools() / "lvxquery/lvxquery");
        const auto located = locateServer(tools());
        if (c.server) {
            ASSERT_TRUE(located.has_value()) << located.error().fullText();
            // Both sides are brought to canonical form, so a different spelling of the same path,
            // through a link or dot segments, still matches.
            EXPECT_EQ(fs::weakly_canonical(located.value()), fs::weakly_canonical(tools() / *c.server));
        } else {
            ASSERT_TRUE(located.has_error());
            EXPECT_EQ(located.error().code, c.failure);
            EXPECT_EQ(located.error().message, c.message);
            if (c.failure == HardwareConfigClientErrc::QUERY_TOOL_FAILED) {
                EXPECT_EQ(located.error().path, (tools() / "lvxquery/lvxquery").string());
            }
        }
    }
}

TEST_F(ServerLocatorTest, QueryToolOutputKeepsDuplicatesFirstAndEqualsSigns)
{
    installScript("scripts/lvxquery-list.sh", tools() / "lvxquery/lvxquery");
    const auto map = getToolMap(tools());
    ASSERT_TRUE(map.has_value()) << map.error().fullText();
    EXPECT_EQ(map.value().at("LVX_TOOLS_VERSION"), fs::path("3.1"));
    EXPECT_EQ(map.value().at("ZV_TOOL_EQ_EXE_ABS"), fs::path("/a=b/c=="));
    // The entry kept must be the first one for this name, not a later one that points elsewhere.
    EXPECT_NE(map.value().at(serverExeVariable), fs::path("/elsewhere/tesserad"));
    EXPECT_EQ(map.value().count("not a variable"), 0u);

    // This is the text before parsing, so lines that the map leaves out still show. The rfind from
    // position 0 compares only the beginning of the output.
    const auto output = runQueryAllTools(tools() / "lvxquery/lvxquery");
    ASSERT_TRUE(output.has_value());
    // CR LF becomes LF; a line of line-end characters alone is kept as it is.
    EXPECT_EQ(output.value().rfind("LVX_TOOLS_VERSION=3.1\n\r\nnot a variable\n", 0), 0u);
}

TEST_F(ServerLocatorTest, QueryToolThatCannotRunIsReported)
{
    writeTextFile(tools() / "lvxquery/lvxquery", "#!/bin/sh\n"); // present but not executable
    fs::permissions(tools() / "lvxquery/lvxquery", fs::perms::owner_read | fs::perms::owner_write);
    // The tool's file exists, so failing to run it is an error of its own; a walk up the folders
    // would have ended in "failed to locate server" instead.
    const auto located = locateServer(tools());
    ASSERT_TRUE(located.has_error());
    EXPECT_EQ(located.error().message, "failed to run lvxquery");
    EXPECT_EQ(located.error().path, (tools() / "lvxquery/lvxquery").string());
    // The code comes from another category than the client's own, so callers cannot expect a
    // HardwareConfigClientErrc for each failure.
    EXPECT_NE(located.error().code.category(), hardwareConfigClientCategory());
}

TEST_F(ServerLocatorTest, QueryToolGetsNoOtherDescriptorsOfOurs)
{
    // Must stay open until the tool has run: a descriptor already closed here would be reported as
    // closed whatever the launch did.
    const lvxtest::server_client::InheritableDescriptor probe;
    const lvxtest::server_client::ScopedEnv probeFd("PROBE_FD", std::to_string(probe.fd()));
    installScript("scripts/child-reports-fd.sh", tools() / "lvxquery/lvxquery");
    const auto map = getToolMap(tools());
    ASSERT_TRUE(map.has_value()) << map.error().fullText();
    EXPECT_EQ(map.value().at("PROBE_FD"), fs::path("closed"));
}

std::string readWhole(const fs::path& path)
{
    // A missing file yields an empty string, which the sleeper check below relies on.
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// `text` as a regular expression that matches it alone.
std::string literally(const std::string& text)
{
    // In the replacement, $& stands for the matched character and the backslash before it is
    // literal, so "a.b" becomes "a\.b".
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// A query tool that floods, never ends or answers at the run's caps: what
// it keeps and how long it runs are bounded, an answer within the caps is
// read whole, and nothing it started runs on.
TEST_F(ServerLocatorTest, QueryToolRunIsBoundedInOutputAndTime)
{
    using varentek::lvx::lvxqueryapi::collectedLineCap;
    using varentek::lvx::lvxqueryapi::collectedOutputCap;
    const std::string queryTool = (tools() / "lvxquery/lvxquery").string();
    const std::string server = "ZV_TOOL_tesserad_EXE_ABS=" + (tools() / "tesserad/tesserad").string();
    const std::string printServer = "echo '" + server + "'\n";
    // Under test, so short; the sleeper's long enough for it to start.
    const std::string limit = "200";
    const std::string sleeperLimit = std::to_string(lvxtest::scaledMs(500));
    const auto timedOut = [&queryTool](const std::string& limit) {
        return literally("'" + queryTool + " --alltools' did not finish within " + limit
                         + " ms (the limit is set by LVX_QUERY_TOOL_TIMEOUT)");
    };
    const std::string tooLong = literally("'" + queryTool + " --alltools' gave an answer too long to read: ");
    // Joined into the patterns without escaping, which works because it has no character special
    // to a regular expression. The limits are spelled out here while the fillers use the cap
    // constants, so the two have to be kept in step.
    const std::string dropped = " bytes of standard output dropped, as a run keeps of each channel at most 1048576 "
                                "bytes in 65536 whole lines";
    // $! is the background sleep's process id, stored beside the script because $0 is the script's
    // path. The wait keeps the tool itself running too.
    const std::string sleeper = "sleep 600 &\necho $! > \"$0.sleeper\"\nwait\n";
    // Filler up to the line cap with the server's line, or to the byte cap.
    const std::string fillerLines = "yes A=1 | head -n " + std::to_string(collectedLineCap - 1) + "\n";
    // A full line is 2 + 97 + 1 = 100 bytes, so a megabyte takes some 10,500 lines and the byte
    // cap is met well before 65536 lines. The + 1 counts the line feed that echo adds to the
    // server's line; both together fill the cap exactly.
    const std::string fillerBytes = "yes A=" + std::string(97, 'x') + " | head -c "
                                    + std::to_string(collectedOutputCap - qsizetype(server.size() + 1)) + "\n";
    struct Case {
        const char* name;
        std::string script; // after "#!/bin/sh\n"
        std::string limit; // LVX_QUERY_TOOL_TIMEOUT; empty: unset
        std::string failure; // a regular expression on the message; empty: the server is found
    };
    // With cap - 1 filler lines the server's line is the last one kept; "B=2" takes that place in
    // the second row, so exactly the server's line, size + 1 bytes, is dropped. Lines are dropped
    // whole: the unended line of cap + 1 bytes counts in full, while elsewhere the count is left
    // open. An answer that lost anything is refused even if the server's line was kept, and so is
    // a complete answer from a tool killed by signal 9. Closing the output does not end the run;
    // the tool's own exit does.
    const Case cases[] = {
        {"the server's line the last at the line cap", fillerLines + printServer, "", ""},
        {"the server's line past the line cap", fillerLines + "echo B=2\n" + printServer, "",
         tooLong + std::to_string(server.size() + 1) + dropped},
        {"the last byte at the byte cap", printServer + fillerBytes, "", ""},
        {"a byte past the byte cap", printServer + fillerBytes + "echo\n", "", tooLong + "[1-9][0-9]*" + dropped},
        {"a flood that ends", printServer + "yes | head -c 4000000\n", "", tooLong + "[1-9][0-9]*" + dropped},
        {"a flood that never ends", printServer + "yes\n", limit, timedOut(limit) + "; [1-9][0-9]*" + dropped},
        {"a sleeper", sleeper, sleeperLimit, timedOut(sleeperLimit)},
        {"a line past the byte cap without an end, then a sleeper",
         printServer + "head -c " + std::to_string(collectedOutputCap + 1) + " /dev/zero | tr '\\0' x\n" + sleeper,
         sleeperLimit, timedOut(sleeperLimit) + "; " + std::to_string(collectedOutputCap + 1) + dropped},
        {"its output closed, then a sleeper", printServer + "exec >&-\n" + sleeper, sleeperLimit,
         timedOut(sleeperLimit)},
        // The tool's end ends the run, though a child of it holds the output.
        {"a sleeper left holding the output", "sleep 600 &\necho $! > \"$0.sleeper\"\n" + printServer,
         std::to_string(lvxtest::scaledMs(20000)), ""},
        {"an answer, then killed by a signal", printServer + "kill -KILL $$\n", "", "code 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeTextFile(queryTool, "#!/bin/sh\n" + c.script);
        fs::permissions(queryTool, fs::perms::owner_all);
        // Otherwise a row without a sleeper would read the process id left by an earlier row.
        fs::remove(queryTool + ".sleeper");
        const lvxtest::server_client::ScopedEnv limitVariable(
            "LVX_QUERY_TOOL_TIMEOUT", c.limit.empty() ? std::nullopt : std::optional<std::string>(c.limit));
        const auto located = locateServer(tools());
        if (c.failure.empty()) {
            ASSERT_TRUE(located.has_value()) << located.error().fullText();
            EXPECT_EQ(located.value(), tools() / "tesserad/tesserad");
        } else {
            ASSERT_TRUE(located.has_error());
            EXPECT_EQ(located.error().code, HardwareConfigClientErrc::QUERY_TOOL_FAILED);
            // regex_match has to cover the whole message, so an unexpected note about dropped
            // bytes fails the row as well.
            EXPECT_TRUE(std::regex_match(located.error().message, std::regex(c.failure)))
                << located.error().message;
            EXPECT_EQ(located.error().path, queryTool);
        }
        // Ended with everything it started before the answer came.
        const std::string sleeper = readWhole(queryTool + ".sleeper");
        // stoul stops at the line feed after the number. A script that mentions sleep but left no
        // id fails, since its row would otherwise pass without having checked that the child was
        // ended.
        if (!sleeper.empty())
            EXPECT_FALSE(isProcessRunning(static_cast<std::uint32_t>(std::stoul(sleeper))));
        else
            EXPECT_FALSE(c.script.find("sleep") != std::string::npos) << "the sleeper did not start";
    }
}

// Without a query tool the client walks up from the tools folder.
TEST_F(ServerLocatorTest, WalksUpToServerOrToolsMarker)
{
    struct Case {
        const char* name;
        std::vector<const char*> servers; // where executable servers lie
        std::vector<const char*> markers; // where lvxprops.json lies
        const char* start;
        const char* found; // nullptr: not found
        // The path the error names, read only when nothing is found: the server's place in the
        // folder where the walk stopped.
        const char* candidate;
    };
    // The marker in the base folder keeps a walk that goes too far from leaving the temporary
    // folder. In the third row the walk goes from t/a to t and stops at the marker there, never
    // reaching the server in the base. In the last row the readme only serves to create
    // t/tesserad: that folder alone ends the walk at t, which has no marker.
    const Case cases[] = {
        {"server beside the start", {"t/tesserad/tesserad"}, {"lvxprops.json"}, "t", "t/tesserad/tesserad", ""},
        {"server further up", {"t/tesserad/tesserad"}, {"lvxprops.json"}, "t/a/b", "t/tesserad/tesserad", ""},
        {"marker stops the walk", {"tesserad/tesserad"}, {"lvxprops.json", "t/lvxprops.json"}, "t/a", nullptr,
         "t/tesserad/tesserad"},
        {"server folder without the program", {}, {"lvxprops.json", "t/tesserad/readme"}, "t/x", nullptr,
         "t/tesserad/tesserad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each row, as a server or marker left by an earlier row would change where
        // the walk ends.
        QTemporaryDir tmp;
        const fs::path base = tmp.path().toStdString();
        for (const char* server : c.servers)
            installScript("scripts/server-exit-1.sh", base / server);
        for (const char* marker : c.markers)
            writeTextFile(base / marker, "{}");
        fs::create_directories(base / c.start);

        const auto map = scanToolsDirForServer(base / c.start);
        if (c.found) {
            ASSERT_TRUE(map.has_value()) << map.error().fullText();
            ASSERT_EQ(map.value().size(), 1u);
            EXPECT_EQ(map.value().at(serverExeVariable), base / c.found);
        } else {
            ASSERT_TRUE(map.has_error());
            EXPECT_EQ(map.error().code, HardwareConfigClientErrc::SERVER_NOT_FOUND);
            EXPECT_EQ(map.error().message, "failed to locate server");
            EXPECT_EQ(map.error().path, (base / c.candidate).string());
        }
    }
}

// A relative tools path has an empty root: the walk ends in the current
// folder and never looks above it.
TEST_F(ServerLocatorTest, WalkFromRelativePathStaysBelowCurrentFolder)
{
    struct Case {
        const char* name;
        const char* server; // relative to the temporary folder
        bool found;
    };
    const Case cases[] = {
        {"server in the current folder", "w/tesserad/tesserad", true},
        {"server above the current folder", "tesserad/tesserad", false},
    };
    // The current folder belongs to the whole process. It is put back right after the call and
    // before the assertions, since a failing ASSERT returns at once and would leave later tests in
    // a folder that is being deleted.
    const fs::path previous = fs::current_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const fs::path base = tmp.path().toStdString();
        installScript("scripts/server-exit-1.sh", base / c.server);
        fs::create_directories(base / "w/t/a");
        fs::current_path(base / "w");
        // The walk tries t/a, then t, then the empty path, which is w itself. The server in the
        // second row lies one folder above w and must stay unseen.
        const auto map = scanToolsDirForServer("t/a");
        fs::current_path(previous);
        if (c.found) {
            ASSERT_TRUE(map.has_value()) << map.error().fullText();
            // The path found stays relative, so it is valid only while the current folder is the
            // one the walk started from.
            EXPECT_EQ(map.value().at(serverExeVariable), fs::path("tesserad/tesserad"));
        } else {
            ASSERT_TRUE(map.has_error());
            EXPECT_EQ(map.error().code, HardwareConfigClientErrc::SERVER_NOT_FOUND);
            EXPECT_EQ(map.error().path, "tesserad/tesserad");
        }
    }
}

TEST_F(ServerLocatorTest, ResolvesOnlyExecutableFiles)
{
    installScript("scripts/server-exit-1.sh", root() / "bin/tool");
    writeTextFile(root() / "bin/plain", "");
    // Folders normally carry execute permission too, so testing the permission alone would accept
    // this one.
    fs::create_directories(root() / "bin/folder");

    EXPECT_EQ(resolveExecutable(root() / "bin/tool"), root() / "bin/tool");
    EXPECT_EQ(resolveExecutable(root() / "bin/plain"), root() / "bin/plain");   // unchanged
    EXPECT_EQ(resolveExecutable(root() / "bin/folder"), root() / "bin/folder"); // unchanged
    // A bare name is searched for along PATH, and only its last part is compared because the
    // folder differs between systems. A name not found comes back as given, so callers get no
    // error from here.
    EXPECT_EQ(resolveExecutable("sh").filename(), "sh");
    EXPECT_TRUE(resolveExecutable("sh").is_absolute()); // found along PATH
    EXPECT_EQ(resolveExecutable("no-such-program-here"), fs::path("no-such-program-here"));
}

} // namespace
} // namespace norda::config_hw::client
