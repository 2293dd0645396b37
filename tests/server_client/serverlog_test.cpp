#include "server_client/serverlog.h"
#include "tests/support/server_client/serverclientfixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace norda::config_hw::client {
namespace {

namespace fs = std::filesystem;
using lvxtest::server_client::ScopedEnv;

TEST(ServerLogTest, LiesInTheUsersCacheFolder)
{
    ScopedEnv home("HOME", "/home/u");
    {
        ScopedEnv cache("XDG_CACHE_HOME", "/cache");
        EXPECT_EQ(serverLogPath(), fs::path("/cache/lvx/tesserad.log"));
    }
    for (const std::optional<std::string>& cacheValue :
         {std::optional<std::string>(), std::optional<std::string>("rel")}) {
        ScopedEnv cache("XDG_CACHE_HOME", cacheValue);
        EXPECT_EQ(serverLogPath(), fs::path("/home/u/.cache/lvx/tesserad.log"));
        // Without a home, no folder at the root or in the current folder.
        for (const std::optional<std::string>& homeValue :
             {std::optional<std::string>(), std::optional<std::string>("rel")}) {
            ScopedEnv noHome("HOME", homeValue);
            EXPECT_EQ(serverLogPath(), fs::path());
        }
    }
}

// Only the lines of the process asked about, written past the offset and
// whole, are its words.
TEST(ServerLogTest, TheLastWholeLineOfOneProcessAfterTheOffset)
{
    QTemporaryDir tmp;
    const fs::path log = fs::path(tmp.path().toStdString()) / "tesserad.log";
    const std::string before = serverLogLine("t0", 42, "said before the start") + "\n";
    const std::string after = serverLogLine("t1", 42, "first") + "\n" + serverLogLine("t2", 7, "another's") + "\n"
                              + serverLogLine("t3", 42, "Cannot listen [x]: too long") + "\n"
                              + serverLogLine("t4", 420, "a longer id") + "\n";
    lvxtest::server_client::writeTextFile(log, before + after + serverLogLine("t5", 42, "half writ"));
    struct Case {
        const char* name;
        std::uint64_t offset;
        std::uint32_t pid;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"the last of its lines", before.size(), 42, "Cannot listen [x]: too long"},
        {"another process", before.size(), 7, "another's"},
        {"a process that wrote nothing after the offset", before.size(), 4, std::nullopt},
        {"everything read", 0, 42, "Cannot listen [x]: too long"},
        // Shorter than at the offset: the server rotated the log, and its
        // lines are in the new one from the start.
        {"a log rotated since the offset", before.size() + after.size() + 100, 42, "Cannot listen [x]: too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lastServerLogText(log, c.offset, c.pid), c.text);
    }
    // Only before the offset: not this start's.
    lvxtest::server_client::writeTextFile(log, before);
    EXPECT_EQ(lastServerLogText(log, before.size(), 42), std::nullopt);
    EXPECT_EQ(lastServerLogText(fs::path(tmp.path().toStdString()) / "none.log", 0, 42), std::nullopt);
    EXPECT_EQ(serverLogSize(fs::path(tmp.path().toStdString()) / "none.log"), 0u);
}

} // namespace
} // namespace norda::config_hw::client
