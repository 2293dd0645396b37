#include "server_client/processliveness.h"
#include "server_client/serverlauncher.h"
#include "support/timing/testtime.h"
#include "tests/support/server_client/serverclientfixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace norda::config_hw::client {
namespace {

namespace fs = std::filesystem;
using lvxtest::server_client::installScript;
using lvxtest::server_client::ScopedEnv;
using std::chrono::milliseconds;

std::vector<std::string> readLines(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Waits are short where the outcome does not depend on them and generous
// where a fake server must get a chance to act, so nothing hinges on timing.
const LaunchWaits quickWaits {milliseconds(20), lvxtest::scaled(milliseconds(20000))};
const milliseconds generous = lvxtest::scaled(milliseconds(20000));

class ServerLauncherTest : public ::testing::Test {
protected:
    fs::path dir() const { return fs::path(tmp_.path().toStdString()); }
    fs::path design() const { return dir() / "app.norda"; }
    fs::path server(const char* script) const
    {
        const fs::path exe = dir() / "tools/tesserad" / script;
        installScript(std::string("scripts/") + script, exe);
        return exe;
    }

    QTemporaryDir tmp_;
};

TEST(ServerArgumentsTest, CreateAddsJoinedPartNumbers)
{
    struct Case {
        bool create;
        std::vector<std::string> parts;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {true, {"A", "B"}, {"--config", "/d/x.norda", "--create", "A,B"}},
        {true, {"X1"}, {"--config", "/d/x.norda", "--create", "X1"}},
        {true, {"A\xff", "\xc3\xa9"}, {"--config", "/d/x.norda", "--create", "A,\xc3\xa9"}}, // bad UTF-8 dropped
        {false, {"A", "B"}, {"--config", "/d/x.norda"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.create);
        EXPECT_EQ(serverArguments("/d/x.norda", c.create, c.parts), c.expected);
    }
}

TEST_F(ServerLauncherTest, LockWrittenLateIsJoined)
{
    const auto lock = launchServer(server("server-late-lock.sh"), design(), true, {"A", "B"}, generous, quickWaits);
    ASSERT_TRUE(lock.has_value()) << lock.error().fullText();
    EXPECT_EQ(lock.value().path, design().string() + ".lock");
    EXPECT_EQ(lock.value().pipe, "fake-" + std::to_string(lock.value().pid));
    EXPECT_EQ(readLines(design().string() + ".args"),
              (std::vector<std::string> {"--config", design().string(), "--create", "A,B"}));
    EXPECT_TRUE(isProcessRunning(lock.value().pid)); // detached, still serving
    fs::remove(design().string() + ".lock");         // lets the fake server end
    lvxtest::server_client::reapFakeServer(lock.value().pid);
}

// A lock left next to a design being created is not the new server's.
TEST_F(ServerLauncherTest, LeftoverLockIsNotTakenForTheNewServers)
{
    lvxtest::server_client::writeTextFile(design().string() + ".lock",
                                          writeLockFileText("old-host", 77, "old-pipe", {}, "old"));
    const auto lock = launchServer(server("server-late-lock.sh"), design(), true, {"A"}, generous, quickWaits);
    ASSERT_TRUE(lock.has_value()) << lock.error().fullText();
    EXPECT_NE(lock.value().pid, 77u);
    EXPECT_EQ(lock.value().username, localUserName());
    fs::remove(design().string() + ".lock");
    lvxtest::server_client::reapFakeServer(lock.value().pid);
}

// What no server can ever take as its lock is named at once, with what to
// do, instead of waiting out the time-out for a lock to appear.
TEST_F(ServerLauncherTest, ALockPathNoServerCanUseIsNamedAtOnce)
{
    const fs::path lockPath = design().string() + ".lock";
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* kind;
    };
    const Case cases[] = {
        {"dangling link", [&] { fs::create_symlink(dir() / "gone", lockPath); }, "a link that leads nowhere"},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(lockPath.c_str(), 0600), 0); }, "a FIFO"},
        {"folder", [&] { fs::create_directory(lockPath); }, "a folder"},
        {"link to a FIFO",
         [&] {
             ASSERT_EQ(::mkfifo((dir() / "fifo").c_str(), 0600), 0);
             fs::create_symlink(dir() / "fifo", lockPath);
         },
         "a link to a FIFO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(lockPath);
        fs::remove(dir() / "fifo");
        c.make();
        const auto lock = launchServer(server("server-late-lock.sh"), design(), false, {}, generous, quickWaits);
        ASSERT_TRUE(lock.has_error());
        EXPECT_EQ(lock.error().code, HardwareConfigClientErrc::LOCK_FILE_READ_FAILED);
        EXPECT_EQ(lock.error().message,
                  "\"" + lockPath.string() + "\" is " + c.kind + ", not a lock file: remove it, then try again.");
        // No server was started for it.
        EXPECT_FALSE(fs::exists(design().string() + ".args"));
    }
}

TEST_F(ServerLauncherTest, ExitCodeOtherThanThreeFailsWithoutWaiting)
{
    const auto lock = launchServer(server("server-exit-1.sh"), design(), false, {}, generous, quickWaits);
    ASSERT_TRUE(lock.has_error());
    EXPECT_EQ(lock.error().code, HardwareConfigClientErrc::SERVER_START_FAILED);
    EXPECT_EQ(lock.error().message, "code 1");
    EXPECT_EQ(lock.error().path, (dir() / "tools/tesserad/server-exit-1.sh").string());
}

// The launcher stops waiting as soon as its server has ended. How long it
// waited cannot show that without a slow suite, so the test watches it
// instead: the server leaves a lock file that is not one and exits, and the
// time-out is a day. A launcher that still opens that file twice after the
// server is seen to have ended is waiting out the time-out; it is then
// handed a lock of its own, so that the test fails rather than hangs. (Once
// ended, the server is not asked about again before at most one more read.)
TEST_F(ServerLauncherTest, ServerThatEndedIsNotWaitedFor)
{
    const fs::path lockPath = design().string() + ".lock";
    const fs::path pidFile = design().string() + ".pid";
    lvxtest::server_client::FileOpenWatch lockOpenings(lockPath);
    const fs::path serverExe = server("server-exit-leaving-bad-lock.sh");
    auto launch = std::async(std::launch::async, [&] {
        return launchServer(serverExe, design(), false, {}, std::chrono::hours(24), quickWaits);
    });

    bool ended = false;
    int openingsAfterEnd = 0;
    while (launch.wait_for(milliseconds(0)) != std::future_status::ready) {
        if (ended) {
            openingsAfterEnd += lockOpenings.takeOpenings(milliseconds(10));
            if (openingsAfterEnd >= 2) {
                lvxtest::server_client::writeTextFile(lockPath, writeLockFileText("h", 1, "p", {}, "u"));
                break;
            }
            continue;
        }
        const auto pid = readLines(pidFile);
        if (!pid.empty() && !isProcessRunning(static_cast<std::uint32_t>(std::stoul(pid[0])))) {
            ended = true;
            lockOpenings.takeOpenings(milliseconds(0)); // what was read before does not count
        } else {
            lockOpenings.takeOpenings(milliseconds(10)); // only paces the loop
        }
    }
    const auto lock = launch.get();
    ASSERT_TRUE(lock.has_error()) << "the launcher went on waiting for a server that had ended";
    EXPECT_EQ(lock.error().code, HardwareConfigClientErrc::SERVER_START_FAILED);
    EXPECT_EQ(lock.error().message, "code 1");
}

// The server starts in a process group of its own (a terminal's Ctrl+C for
// us is not for it), with its standard streams on the null device, not ours.
TEST_F(ServerLauncherTest, ServerRunsInItsOwnGroupWithNullStreams)
{
    HardwareConfigClientResult<ServerLockFile> lock = HardwareConfigClientError {};
    {
        const lvxtest::server_client::ScopedStandardStreams ourStreams(dir() / "our-streams");
        lock = launchServer(server("server-reports-start.sh"), design(), false, {}, generous, quickWaits);
    }
    ASSERT_TRUE(lock.has_error());
    EXPECT_EQ(lock.error().message, "code 1");
    const auto report = readLines(design().string() + ".start");
    ASSERT_EQ(report.size(), 5u);
    EXPECT_EQ(report[1], report[0]); // a new group is named after its first process
    EXPECT_NE(report[1], std::to_string(::getpgrp()));
    EXPECT_EQ(std::vector<std::string>(report.begin() + 2, report.end()), std::vector<std::string>(3, "/dev/null"));
}

// The other server's lock may appear only after ours has ended: the
// launcher waits for it then. (Its lock being there from the start is the
// case of ServerKilledBySignalThreeDoesNotHandOver.)
TEST_F(ServerLauncherTest, ExitCodeThreeJoinsTheOtherServer)
{
    std::thread otherServer([this] {
        const fs::path pidFile = design().string() + ".pid";
        const auto deadline = std::chrono::steady_clock::now() + generous;
        const auto ended = [&] {
            const auto pid = readLines(pidFile);
            return !pid.empty() && !isProcessRunning(static_cast<std::uint32_t>(std::stoul(pid[0])));
        };
        while (!ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(5));
        lvxtest::server_client::writeTextFile(
            design().string() + ".lock", writeLockFileText("other-server", 4242, "other-pipe", {"/libs/x"}, "someone"));
    });
    const auto lock = launchServer(server("server-exit-3.sh"), design(), false, {}, generous, quickWaits);
    otherServer.join();
    ASSERT_TRUE(lock.has_value()) << lock.error().fullText();
    EXPECT_EQ(lock.value().hostname, "other-server");
    EXPECT_EQ(lock.value().pid, 4242u);
    EXPECT_EQ(lock.value().pipe, "other-pipe");
}

// Dying of signal 3 is a crash, not the exit code 3 that hands over to the
// server named by the lock file.
TEST_F(ServerLauncherTest, ServerKilledBySignalThreeDoesNotHandOver)
{
    lvxtest::server_client::writeTextFile(design().string() + ".lock",
                                          writeLockFileText("other-server", 4242, "other-pipe", {}, "someone"));
    const auto lock = launchServer(server("server-killed-by-sigquit.sh"), design(), false, {}, generous, quickWaits);
    ASSERT_TRUE(lock.has_error());
    EXPECT_EQ(lock.error().code, HardwareConfigClientErrc::SERVER_START_FAILED);
    EXPECT_EQ(lock.error().message, "code 3");
}

TEST_F(ServerLauncherTest, ServerThatNeverWritesLockTimesOutAndKeepsRunning)
{
    const auto lock = launchServer(server("server-no-lock.sh"), design(), false, {}, milliseconds(100), quickWaits);
    ASSERT_TRUE(lock.has_error());
    EXPECT_EQ(lock.error().code, HardwareConfigClientErrc::SERVER_START_FAILED);
    EXPECT_EQ(lock.error().message, "Connection timed out");

    const fs::path pidFile = design().string() + ".pid";
    if (fs::exists(pidFile)) { // the script may not have got that far yet
        const auto pid = static_cast<std::uint32_t>(std::stoul(readLines(pidFile).at(0)));
        EXPECT_TRUE(isProcessRunning(pid));
        fs::remove(pidFile); // lets the fake server end
        lvxtest::server_client::reapFakeServer(pid);
    }
}

// Only the standard streams reach the server: a descriptor we hold (such as
// a connection to another server) must not live on in it.
TEST_F(ServerLauncherTest, ServerGetsNoOtherDescriptorsOfOurs)
{
    const lvxtest::server_client::InheritableDescriptor probe;
    const lvxtest::server_client::ScopedEnv probeFd("PROBE_FD", std::to_string(probe.fd()));
    const auto lock = launchServer(server("child-reports-fd.sh"), design(), false, {}, generous, quickWaits);
    ASSERT_TRUE(lock.has_error());
    EXPECT_EQ(lock.error().message, "code 1");
    EXPECT_EQ(readLines(design().string() + ".fd"), std::vector<std::string> {"closed"});
}

// A server's streams are the null device: why it could not start is read
// from its log, from its own lines only.
TEST_F(ServerLauncherTest, AServerThatEndsGivesTheReasonItLogged)
{
    ScopedEnv cache("XDG_CACHE_HOME", dir().string());
    lvxtest::server_client::writeTextFile(dir() / "lvx/tesserad.log",
                                          "2024-05-17T09:41:00.000Z [1] Cannot listen: an older server's line\n");
    const auto lock = launchServer(server("server-logs-reason-exit-1.sh"), design(), false, {}, generous, quickWaits);
    ASSERT_TRUE(lock.has_error());
    EXPECT_EQ(lock.error().code, HardwareConfigClientErrc::SERVER_START_FAILED);
    EXPECT_EQ(lock.error().message, "code 1: Cannot listen on \"/run/x\": No space left on device");
}

// What the client can tell before a start is named at once, and no server
// is started for it.
TEST_F(ServerLauncherTest, AStartThatCannotWorkIsRefusedWithItsReason)
{
    struct Case {
        const char* name;
        std::string designName;
        std::optional<std::string> runtimeDir;
        std::string message;
    };
    const std::string longName(252, 'n');
    const std::string longRuntime = "/" + std::string(100, 'r');
    const Case cases[] = {
        {"a lock name longer than its folder allows", longName + ".norda", std::nullopt,
         "The design's lock file \"" + longName + ".norda.lock\" would have a name of 263 bytes, longer than the 255 "
         "bytes its folder allows: give the design a shorter name."},
        {"a pipe folder without room for a pipe", "app.norda", longRuntime,
         "The pipe folder \"" + longRuntime + "/lvx-pipes\" leaves no room for a pipe: a socket path has at most 107 "
         "bytes. Set XDG_RUNTIME_DIR to a shorter folder."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtimeDir);
        const fs::path designPath = dir() / c.designName;
        const auto lock = launchServer(server("server-late-lock.sh"), designPath, true, {"A"}, generous, quickWaits);
        ASSERT_TRUE(lock.has_error());
        EXPECT_EQ(lock.error().code, HardwareConfigClientErrc::SERVER_START_FAILED);
        EXPECT_EQ(lock.error().message, c.message);
        for (const auto& entry : fs::directory_iterator(dir()))
            EXPECT_NE(entry.path().extension(), ".args") << "a server was started";
    }
}

TEST_F(ServerLauncherTest, ServerThatCannotStartIsReported)
{
    const fs::path plain = dir() / "tools/tesserad/tesserad";
    lvxtest::server_client::writeTextFile(plain, "not a program");
    const auto lock = launchServer(plain, design(), false, {}, generous, quickWaits);
    ASSERT_TRUE(lock.has_error());
    EXPECT_EQ(lock.error().code, HardwareConfigClientErrc::SERVER_START_FAILED);
    EXPECT_FALSE(lock.error().message.empty());
    EXPECT_EQ(lock.error().path, plain.string());
}

} // namespace
} // namespace norda::config_hw::client
