#include "server_client/serverlocator.h"
#include "tests/support/server_client/serverclientfixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace norda::config_hw::client {
namespace {

namespace fs = std::filesystem;
using lvxtest::server_client::installScript;
using lvxtest::server_client::writeTextFile;

TEST(ToolVariablesTest, ParsesNameValueLines)
{
    const ToolMap lf = parseToolVariables("A=1\nB=x=y=\n\nno variable\nA=2\n=empty name\nC=\n");
    const ToolMap crlf = parseToolVariables("A=1\r\nB=x=y=\r\n\r\nno variable\r\nA=2\r\n=empty name\r\nC=\r\n");
    const ToolMap expected {{"A", "1"}, {"B", "x=y="}, {"", "empty name"}, {"C", ""}};
    EXPECT_EQ(lf, expected);
    EXPECT_EQ(crlf, expected);
    EXPECT_TRUE(parseToolVariables("").empty());
}

class ServerLocatorTest : public ::testing::Test {
protected:
    fs::path root() const { return fs::path(tmp_.path().toStdString()); }
    fs::path tools() const { return root() / "tools"; }

    QTemporaryDir tmp_;
};

TEST_F(ServerLocatorTest, AsksTheQueryTool)
{
    struct Case {
        const char* script;
        std::optional<fs::path> server; // relative to the tools folder
        HardwareConfigClientErrc failure;
        const char* message;
    };
    const Case cases[] = {
        {"lvxquery-list.sh", fs::path("tesserad/tesserad"), {}, ""},
        {"lvxquery-exit2.sh", std::nullopt, HardwareConfigClientErrc::QUERY_TOOL_FAILED, "code 2"},
        {"lvxquery-no-server.sh", std::nullopt, HardwareConfigClientErrc::SERVER_NOT_FOUND, ""},
    };
    installScript("scripts/server-exit-1.sh", tools() / "tesserad/tesserad");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        installScript(std::string("scripts/") + c.script, tools() / "lvxquery/lvxquery");
        const auto located = locateServer(tools());
        if (c.server) {
            ASSERT_TRUE(located.has_value()) << located.error().fullText();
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
    EXPECT_NE(map.value().at(serverExeVariable), fs::path("/elsewhere/tesserad"));
    EXPECT_EQ(map.value().count("not a variable"), 0u);

    const auto output = runQueryAllTools(tools() / "lvxquery/lvxquery");
    ASSERT_TRUE(output.has_value());
    // CR LF becomes LF; a line of line-end characters alone is kept as it is.
    EXPECT_EQ(output.value().rfind("LVX_TOOLS_VERSION=3.1\n\r\nnot a variable\n", 0), 0u);
}

TEST_F(ServerLocatorTest, QueryToolThatCannotRunIsReported)
{
    writeTextFile(tools() / "lvxquery/lvxquery", "#!/bin/sh\n"); // present but not executable
    fs::permissions(tools() / "lvxquery/lvxquery", fs::perms::owner_read | fs::perms::owner_write);
    const auto located = locateServer(tools());
    ASSERT_TRUE(located.has_error());
    EXPECT_EQ(located.error().message, "failed to run lvxquery");
    EXPECT_EQ(located.error().path, (tools() / "lvxquery/lvxquery").string());
    EXPECT_NE(located.error().code.category(), hardwareConfigClientCategory());
}

TEST_F(ServerLocatorTest, QueryToolGetsNoOtherDescriptorsOfOurs)
{
    const lvxtest::server_client::InheritableDescriptor probe;
    const lvxtest::server_client::ScopedEnv probeFd("PROBE_FD", std::to_string(probe.fd()));
    installScript("scripts/child-reports-fd.sh", tools() / "lvxquery/lvxquery");
    const auto map = getToolMap(tools());
    ASSERT_TRUE(map.has_value()) << map.error().fullText();
    EXPECT_EQ(map.value().at("PROBE_FD"), fs::path("closed"));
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
        const char* candidate;
    };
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
    const fs::path previous = fs::current_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const fs::path base = tmp.path().toStdString();
        installScript("scripts/server-exit-1.sh", base / c.server);
        fs::create_directories(base / "w/t/a");
        fs::current_path(base / "w");
        const auto map = scanToolsDirForServer("t/a");
        fs::current_path(previous);
        if (c.found) {
            ASSERT_TRUE(map.has_value()) << map.error().fullText();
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
    fs::create_directories(root() / "bin/folder");

    EXPECT_EQ(resolveExecutable(root() / "bin/tool"), root() / "bin/tool");
    EXPECT_EQ(resolveExecutable(root() / "bin/plain"), root() / "bin/plain");   // unchanged
    EXPECT_EQ(resolveExecutable(root() / "bin/folder"), root() / "bin/folder"); // unchanged
    EXPECT_EQ(resolveExecutable("sh").filename(), "sh");
    EXPECT_TRUE(resolveExecutable("sh").is_absolute()); // found along PATH
    EXPECT_EQ(resolveExecutable("no-such-program-here"), fs::path("no-such-program-here"));
}

} // namespace
} // namespace norda::config_hw::client
