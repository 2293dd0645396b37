#include "protocol/checkedprotocol.h"
#include "queryapi/outsidedocumentbudget.h"
#include "queryapi/outsidetree.h"
#include "server_client/childprocess.h"
#include "server_client/pipepath.h"
#include "server_client/processliveness.h"
#include "server_client/serverconnection.h"
#include "server_client/timing.h"
#include "support/timing/testtime.h"
#include "tests/support/server_client/serverclientfixtures.h"
#include "tests/support/server_client/testpipeserver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>


#include <thrift/TOutput.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <cstring>
#include <functional>
#include <future>
#include <iterator>
#include <poll.h>
#include <stdexcept>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace norda::config_hw::client {
namespace {

namespace fs = std::filesystem;
using lvxtest::server_client::InitializeHandler;
using lvxtest::server_client::installScript;
using lvxtest::server_client::ScopedEnv;
using lvxtest::server_client::TestPipeServer;
using lvxtest::server_client::writeTextFile;
using std::chrono::milliseconds;
using ::testing::Return;
using ::testing::StrictMock;

class MockPrompts : public IHardwareConfigClientUserPrompts {
public:
    MOCK_METHOD(bool, confirmDeleteForeignLock, (const std::string& hostname, const std::string& username),
                (override));
};

rpcapi::Response answer(rpcapi::ResponseType::type type, const std::string& message = {})
{
    rpcapi::Response response;
    response.__set_type(type);
    if (!message.empty())
        response.__set_message(message);
    return response;
}

// The descriptors this process holds open.
std::size_t openDescriptorCount()
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

std::uint32_t exitedChildPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    siginfo_t info {};
    ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
    return static_cast<std::uint32_t>(child);
}

// Outcomes never hinge on these: short where nothing has to happen, long
// where a fake server must get its turn.
const ConnectOptions testWaits {lvxtest::scaled(milliseconds(20000)), lvxtest::scaled(milliseconds(20000)),
                                {milliseconds(20), lvxtest::scaled(milliseconds(20000))}};

class ServerConnectionTest : public ::testing::Test {
protected:
    ServerConnectionTest() : runtime_("XDG_RUNTIME_DIR", (dir() / "run").string())
    {
        fs::create_directories(dir() / "run");
    }

    fs::path dir() const { return fs::path(tmp_.path().toStdString()); }
    fs::path design() const { return dir() / "app.norda"; }
    fs::path lockPath() const { return dir() / "app.norda.lock"; }
    fs::path server(const char* script) const
    {
        const fs::path exe = dir() / "tools/tesserad" / script;
        installScript(std::string("scripts/") + script, exe);
        return exe;
    }
    void writeLock(const std::string& host, std::uint32_t pid, const std::string& pipe,
                   const std::vector<fs::path>& libraries = {}, const std::string& user = localUserName()) const
    {
        writeTextFile(lockPath(), writeLockFileText(host, pid, pipe, libraries, user));
    }

    ServerConnectionResult open(const fs::path& serverExe, IHardwareConfigClientUserPrompts* prompts = nullptr,
                                const std::vector<fs::path>& libraries = {}, bool create = false) const
    {
        ServerConnectionResult result = HardwareConfigClientError {};
        connectByServerPath(result, "tester", serverExe, 4, design(), libraries, create, {"A"}, prompts, testWaits);
        return result;
    }

    QTemporaryDir tmp_;
    ScopedEnv runtime_;
    const std::string host_ = localHostName();
    const std::uint32_t self_ = static_cast<std::uint32_t>(::getpid());
};

TEST_F(ServerConnectionTest, RefusesMissingToolsServerOrDesign)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> setup;
        bool byToolsDir;
        const char* target; // tools folder or server executable
        bool create;
        HardwareConfigClientErrc expected;
        const char* path;
    };
    const auto makeDesign = [](const fs::path& base) { writeTextFile(base / "app.norda", "<x/>"); };
    const auto makeServer = [](const fs::path& base) { installScript("scripts/server-exit-1.sh", base / "srv"); };
    const Case cases[] = {
        {"tools folder missing", makeDesign, true, "no-tools", false, HardwareConfigClientErrc::TOOLS_DIR_NOT_FOUND,
         "no-tools"},
        {"tools folder is a file", [](const fs::path& base) { writeTextFile(base / "tools-file", ""); }, true,
         "tools-file", false, HardwareConfigClientErrc::TOOLS_DIR_NOT_FOUND, "tools-file"},
        {"server missing", makeDesign, false, "no-server", false, HardwareConfigClientErrc::SERVER_NOT_FOUND,
         "no-server"},
        {"server is a folder", [](const fs::path& base) { fs::create_directories(base / "srv-dir"); }, false,
         "srv-dir", false, HardwareConfigClientErrc::SERVER_NOT_FOUND, "srv-dir"},
        {"creating an existing design",
         [&](const fs::path& base) {
             makeServer(base);
             makeDesign(base);
         },
         false, "srv", true, HardwareConfigClientErrc::DESIGN_FILE_EXISTS, "app.norda"},
        {"opening a missing design", makeServer, false, "srv", false, HardwareConfigClientErrc::DESIGN_FILE_NOT_FOUND,
         "app.norda"},
        {"opening a folder",
         [&](const fs::path& base) {
             makeServer(base);
             fs::create_directories(base / "app.norda");
         },
         false, "srv", false, HardwareConfigClientErrc::DESIGN_FILE_NOT_FOUND, "app.norda"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const fs::path base = tmp.path().toStdString();
        c.setup(base);
        ServerConnectionResult result = HardwareConfigClientError {};
        const auto connect = c.byToolsDir ? connectByToolsDir : connectByServerPath;
        connect(result, "tester", base / c.target, 4, base / "app.norda", {}, c.create, {"A"}, nullptr, testWaits);
        ASSERT_TRUE(result.has_error());
        EXPECT_EQ(result.error().code, c.expected);
        EXPECT_EQ(result.error().message, "");
        EXPECT_EQ(result.error().path, (base / c.path).string());
    }
}

TEST_F(ServerConnectionTest, JoinsServerOfThisHostWithoutLaunching)
{
    writeTextFile(design(), "<x/>");
    const fs::path a = dir() / "lib-a", b = dir() / "lib-b", c = dir() / "lib-c";
    struct Case {
        const char* name;
        std::vector<fs::path> requested;
        bool joins;
    };
    const Case cases[] = {
        {"same libraries in another order", {b, a}, true},
        {"no libraries requested", {}, true},
        {"different libraries", {a, c}, false},
    };
    auto handler = std::make_shared<InitializeHandler>(answer(rpcapi::ResponseType::OK), design().string());
    TestPipeServer pipeServer("srv", handler);
    writeLock(host_, self_, "srv", {a, b});

    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        const auto result = open(server("server-exit-1.sh"), nullptr, cs.requested);
        if (cs.joins) {
            ASSERT_TRUE(result.has_value()) << result.error().fullText();
            EXPECT_NE(result.value(), nullptr);
            const auto call = handler->lastCall();
            EXPECT_EQ(call.apiVersion, 4);
            EXPECT_EQ(call.clientDisplayName, "tester");
            EXPECT_EQ(call.processId, static_cast<int32_t>(self_));
        } else {
            ASSERT_TRUE(result.has_error());
            EXPECT_EQ(result.error().code, HardwareConfigClientErrc::LIBRARY_PATHS_DIFFER);
            EXPECT_EQ(result.error().message, "Requested library paths:\n   " + a.string() + "\n   " + c.string()
                                                  + "\nExisting library paths:\n   " + a.string() + "\n   "
                                                  + b.string());
            EXPECT_EQ(result.error().path, lockPath().string());
        }
    }
    EXPECT_EQ(handler->lastCall().count, 2);
}

// The server's user is checked on every way in, not only by the socket
// class: joining a running server, one just started, or a pipe directly.
TEST_F(ServerConnectionTest, ServerOfAnotherUserIsRefused)
{
    auto handler = std::make_shared<InitializeHandler>(answer(rpcapi::ResponseType::OK));
    TestPipeServer pipeServer("srv", handler);
    ScopedEnv pipe("FAKE_SERVER_PIPE", "srv");
    ConnectOptions otherUser = testWaits;
    otherUser.serverUid = ::geteuid() + 1;

    struct Case {
        const char* name;
        std::function<ServerConnectionResult()> connect;
    };
    const auto byServerPath = [&](const char* script, bool create) {
        ServerConnectionResult result = HardwareConfigClientError {};
        connectByServerPath(result, "tester", server(script), 4, design(), {}, create, {"A"}, nullptr, otherUser);
        return result;
    };
    const Case cases[] = {
        {"joining a running server",
         [&] {
             writeTextFile(design(), "<x/>");
             writeLock(host_, self_, "srv");
             return byServerPath("server-exit-1.sh", false);
         }},
        {"a server just started",
         [&] {
             fs::remove(design());
             fs::remove(lockPath());
             auto result = byServerPath("server-late-lock.sh", true);
             if (const auto lock = readLockFile(lockPath(), milliseconds(0))) {
                 fs::remove(lockPath()); // lets the fake server end
                 lvxtest::server_client::reapFakeServer(lock.value().pid);
             }
             return result;
         }},
        {"a pipe",
         [&] { return connectPipe("srv", self_, 4, "tester", design(), testWaits.connect, otherUser.serverUid); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ServerConnectionResult result = c.connect();
        EXPECT_TRUE(result.has_error());
        if (!result.has_error())
            continue;
        EXPECT_EQ(result.error().code, std::errc::connection_refused);
        EXPECT_THAT(result.error().message, ::testing::HasSubstr("served by another user"));
        EXPECT_EQ(result.error().path, "srv");
    }
    EXPECT_EQ(handler->lastCall().count, 0);
}

// What initialize answers when the server refuses the client.
class RefusingInitialize : public InitializeHandler {
public:
    RefusingInitialize() : InitializeHandler(answer(rpcapi::ResponseType::OK)) {}
    void initialize(rpcapi::Response&, int32_t, const std::string&, int32_t) override
    {
        throw std::runtime_error("busy"); // the dispatcher answers an application exception
    }
};

// A refusal is a failed initialize whether the server answers it as a reply
// or as an application exception: nothing escapes the connection.
TEST_F(ServerConnectionTest, InitializeNotOkFails)
{
    struct Case {
        const char* name;
        const char* pipe;
        std::shared_ptr<InitializeHandler> handler;
    };
    const Case cases[] = {
        {"ERROR reply", "srv", std::make_shared<InitializeHandler>(answer(rpcapi::ResponseType::ERROR, "busy"))},
        {"application exception", "refusing", std::make_shared<RefusingInitialize>()},
    };
    writeTextFile(design(), "<x/>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPipeServer pipeServer(c.pipe, c.handler);
        writeLock(host_, self_, c.pipe);
        ServerConnectionResult result = HardwareConfigClientError {};
        EXPECT_NO_THROW(result = open(server("server-exit-1.sh")));
        ASSERT_TRUE(result.has_error());
        EXPECT_EQ(result.error().code, HardwareConfigClientErrc::INITIALIZE_FAILED);
        EXPECT_EQ(result.error().fullText(), "Failed to initialize connection to tesserad. busy");
        EXPECT_EQ(result.error().path, design().string());
    }
}

// A launched fake server that fails with "code 1" shows that the lock was
// cleared out of the way and a server started.
TEST_F(ServerConnectionTest, StaleOrForeignLockGivesWayOnlyWhenAllowed)
{
    struct Case {
        const char* name;
        bool foreign;
        std::optional<bool> promptAnswer; // none: no prompts object
        bool launches;
    };
    const Case cases[] = {
        {"stale lock of this host", false, std::nullopt, true},
        {"foreign lock, no prompts", true, std::nullopt, false},
        {"foreign lock, user declines", true, false, false},
        {"foreign lock, user agrees", true, true, true},
    };
    writeTextFile(design(), "<x/>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t pid = c.foreign ? self_ : exitedChildPid();
        writeLock(c.foreign ? "far-host.invalid" : host_, pid, "srv", {}, "bob");
        StrictMock<MockPrompts> prompts;
        if (c.promptAnswer)
            EXPECT_CALL(prompts, confirmDeleteForeignLock("far-host.invalid", "bob")).WillOnce(Return(*c.promptAnswer));

        const auto result = open(server("server-exit-1.sh"), c.promptAnswer ? &prompts : nullptr);
        ASSERT_TRUE(result.has_error());
        if (c.launches) {
            EXPECT_EQ(result.error().code, HardwareConfigClientErrc::SERVER_START_FAILED);
            EXPECT_EQ(result.error().message, "code 1");
            EXPECT_FALSE(fs::exists(lockPath()));
        } else {
            EXPECT_EQ(result.error().code, HardwareConfigClientErrc::LOCK_REMOVAL_DECLINED);
            EXPECT_EQ(result.error().fullText(),
                      "unknown error The file is locked by another host and user elected not to delete it");
            EXPECT_EQ(result.error().path, "");
            EXPECT_TRUE(fs::exists(lockPath()));
        }
        if (pid != self_)
            ::waitpid(static_cast<pid_t>(pid), nullptr, 0); // not ours to reap for the client
    }
}

// A live lock of this host held by another user: that user's server listens
// in that user's pipe folder, never in ours, so the holder is named at once
// (even where a pipe of that name is ours) and nothing is removed.
TEST_F(ServerConnectionTest, LiveLockOfAnotherUserNamesItsHolder)
{
    writeTextFile(design(), "<x/>");
    auto handler = std::make_shared<InitializeHandler>(answer(rpcapi::ResponseType::OK), design().string());
    TestPipeServer pipeServer("srv", handler);
    struct Case {
        const char* name;
        std::string user;
        bool joins;
    };
    const Case cases[] = {
        {"another user", "bob", false},
        {"this user", localUserName(), true},
        {"no user named", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeLock(host_, self_, "srv", {}, c.user);
        StrictMock<MockPrompts> prompts; // never asked: the lock is not ours to remove
        const auto result = open(server("server-exit-1.sh"), &prompts);
        EXPECT_TRUE(fs::exists(lockPath()));
        if (c.joins) {
            EXPECT_TRUE(result.has_value()) << result.error().fullText();
            continue;
        }
        ASSERT_TRUE(result.has_error());
        EXPECT_EQ(result.error().code, HardwareConfigClientErrc::LOCKED_BY_OTHER_USER);
        EXPECT_EQ(result.error().fullText(), "The design file was locked by another user. The file is locked by "
                                             "user \"bob\" on \"" + host_ + "\"");
        EXPECT_EQ(result.error().path, lockPath().string());
    }
    EXPECT_EQ(handler->lastCall().count, 2);
}

// A server killed outright leaves its socket beside its stale lock; both go
// before a new server starts.
TEST_F(ServerConnectionTest, StaleLockTakesItsAbandonedSocketAlong)
{
    writeTextFile(design(), "<x/>");
    const std::uint32_t pid = exitedChildPid();
    writeLock(host_, pid, "srv-killed");
    const auto socket = pipeSocketPath("srv-killed");
    ASSERT_TRUE(socket.has_value());
    ASSERT_TRUE(lvxtest::server_client::makeAbandonedSocket(socket.value()));

    const auto result = open(server("server-exit-1.sh"));
    ASSERT_TRUE(result.has_error());
    EXPECT_EQ(result.error().code, HardwareConfigClientErrc::SERVER_START_FAILED);
    EXPECT_FALSE(fs::exists(lockPath()));
    EXPECT_EQ(fs::symlink_status(socket.value()).type(), fs::file_type::not_found);
    ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
}

// The lock stands in the user's tree and goes through the tree layer: a
// removal the layer fails leaves the lock, names it and launches nothing.
TEST_F(ServerConnectionTest, StaleLockIsRemovedThroughTheTreeLayer)
{
    using varentek::lvx::lvxqueryapi::OutsideTree;
    writeTextFile(design(), "<x/>");
    const std::uint32_t pid = exitedChildPid();
    writeLock(host_, pid, "srv");
    OutsideTree::setStepHookForTesting(
        [](const QString& path) { return path.endsWith(QStringLiteral(".lock")) ? EBUSY : 0; });
    const auto result = open(server("server-exit-1.sh"));
    OutsideTree::setStepHookForTesting({});
    ASSERT_TRUE(result.has_error());
    EXPECT_EQ(result.error().code, HardwareConfigClientErrc::STALE_LOCK_FILE) << result.error().fullText();
    EXPECT_EQ(result.error().path, lockPath().string());
    EXPECT_TRUE(fs::exists(lockPath()));
    ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
}

// Our server's process number, taken over by another user's process after
// our server was killed: the lock is stale, not a server to wait for.
TEST_F(ServerConnectionTest, LockWhoseNumberAnotherUserTookIsStale)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root starts a process as another user";
    writeTextFile(design(), "<x/>");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        ::close(ready[0]);
        if (::setuid(12345) != 0)
            ::_exit(1);
        ::close(ready[1]);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 0); // the other user's from here on
    ::close(ready[0]);
    writeLock(host_, static_cast<std::uint32_t>(other), "srv-gone");

    const auto result = open(server("server-exit-1.sh"));
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    ASSERT_TRUE(result.has_error());
    EXPECT_EQ(result.error().code, HardwareConfigClientErrc::SERVER_START_FAILED) << result.error().fullText();
    EXPECT_FALSE(fs::exists(lockPath()));
}

// A lock that should give way but cannot be deleted: nothing is launched.
// A lock this user may not read (another user's server wrote it) is named
// with what to do, not reported as a bare system error.
TEST_F(ServerConnectionTest, UnreadableLockIsNamedWithWhatToDo)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    writeTextFile(design(), "<x/>");
    writeLock(host_, self_, "srv", {}, "bob");
    fs::permissions(lockPath(), fs::perms::none);
    const auto result = open(server("server-exit-1.sh"));
    fs::permissions(lockPath(), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(result.has_error());
    EXPECT_EQ(result.error().code, HardwareConfigClientErrc::LOCK_FILE_READ_FAILED);
    EXPECT_EQ(result.error().path, lockPath().string());
    EXPECT_THAT(result.error().message, ::testing::HasSubstr("cannot be read (Permission denied)"));
    EXPECT_THAT(result.error().message, ::testing::HasSubstr("remove the file"));
}

TEST_F(ServerConnectionTest, UndeletableLockIsReported)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root deletes files in read-only folders";
    struct Case {
        const char* name;
        bool foreign;
        HardwareConfigClientErrc expected;
    };
    const Case cases[] = {
        {"stale lock of this host", false, HardwareConfigClientErrc::STALE_LOCK_FILE},
        {"foreign lock, user agrees", true, HardwareConfigClientErrc::LOCKED_BY_OTHER_HOST},
    };
    writeTextFile(design(), "<x/>");
    const fs::path serverExe = server("server-exit-1.sh");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t pid = c.foreign ? self_ : exitedChildPid();
        writeLock(c.foreign ? "far-host.invalid" : host_, pid, "srv", {}, "bob");
        StrictMock<MockPrompts> prompts;
        if (c.foreign)
            EXPECT_CALL(prompts, confirmDeleteForeignLock("far-host.invalid", "bob")).WillOnce(Return(true));

        fs::permissions(dir(), fs::perms::owner_write, fs::perm_options::remove);
        const auto result = open(serverExe, &prompts);
        fs::permissions(dir(), fs::perms::owner_write, fs::perm_options::add);
        ASSERT_TRUE(result.has_error());
        EXPECT_EQ(result.error().code, c.expected);
        EXPECT_EQ(result.error().message, c.foreign ? std::string("The file is locked by \"far-host.invalid\"")
                                                    : "Process " + std::to_string(pid) + " is not running");
        EXPECT_EQ(result.error().path, lockPath().string());
        EXPECT_TRUE(fs::exists(lockPath()));
        if (pid != self_)
            ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
    }
}

TEST_F(ServerConnectionTest, CreatingIgnoresExistingLock)
{
    writeLock("far-host.invalid", self_, "srv");
    StrictMock<MockPrompts> prompts; // must not be asked
    const auto result = open(server("server-exit-1.sh"), &prompts, {}, true);
    ASSERT_TRUE(result.has_error());
    EXPECT_EQ(result.error().message, "code 1");
    EXPECT_TRUE(fs::exists(lockPath()));
}

TEST_F(ServerConnectionTest, LaunchesFoundServerAndReportsEachStep)
{
    const fs::path tools = dir() / "tools";
    installScript("scripts/server-late-lock.sh", tools / "tesserad/tesserad");
    writeTextFile(tools / "lvxprops.json", "{}");
    ScopedEnv pipe("FAKE_SERVER_PIPE", "srv");
    auto handler = std::make_shared<InitializeHandler>(answer(rpcapi::ResponseType::OK));
    TestPipeServer pipeServer("srv", handler);

    std::vector<std::string> timings;
    setTimingCallback([&](const char* text) { timings.emplace_back(text); });
    ServerConnectionResult result = HardwareConfigClientError {};
    connectByToolsDir(result, "tester", tools, 4, design(), {}, true, {"A", "B"}, nullptr, testWaits);
    setTimingCallback({});
    if (const auto lock = readLockFile(lockPath(), milliseconds(0))) {
        fs::remove(lockPath()); // lets the fake server end
        lvxtest::server_client::reapFakeServer(lock.value().pid);
    }

    ASSERT_TRUE(result.has_value()) << result.error().fullText();
    EXPECT_EQ(handler->lastCall().count, 1);
    const char* steps[] = {"locate tesserad", "launch tesserad", "wait for tesserad lock file", "connect to tesserad",
                           "initialize tesserad connection"};
    ASSERT_EQ(timings.size(), std::size(steps));
    for (std::size_t i = 0; i < timings.size(); ++i) {
        SCOPED_TRACE(timings[i]);
        EXPECT_THAT(timings[i], ::testing::MatchesRegex(std::string(steps[i]) + " time=[0-9]+ms"));
    }
}

TEST_F(ServerConnectionTest, ServerDyingBeforeAcceptingFailsAtNextAttempt)
{
    writeTextFile(design(), "<x/>");
    const auto result = open(server("server-dies-before-accepting.sh"));
    ASSERT_TRUE(result.has_error());
    EXPECT_EQ(result.error().code, std::errc::connection_refused);
    EXPECT_EQ(result.error().message, "tesserad exited without accepting a connection.");
    ASSERT_EQ(result.error().path.rfind("fake-", 0), 0u);
    const auto pid = static_cast<pid_t>(std::stol(result.error().path.substr(5)));
    errno = 0;
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1); // the dead server was reaped
    EXPECT_EQ(errno, ECHILD);
}

// The server named by the lock ends (its idle time up) just as we start to
// connect: the design is free then, and a server of our own takes it.
TEST_F(ServerConnectionTest, ServerEndingWhileJoinedIsReplacedByOneWeStart)
{
    writeTextFile(design(), "<x/>");
    // It ends once a client has created the pipe folder, which only a client
    // that has read its lock and found it alive does. It runs under the name
    // of the server the client starts, as an earlier run's server would.
    const fs::path earlierServer = dir() / "earlier" / "server-late-lock.sh";
    fs::create_directories(earlierServer.parent_path());
    fs::create_symlink(server("server-dies-before-accepting.sh"), earlierServer);
    auto ending = StartedProgram::start(earlierServer, {"--config", design().string()});
    ASSERT_TRUE(ending.has_value()) << ending.error().fullText();
    ASSERT_TRUE(readLockFile(lockPath(), testWaits.launch).has_value());

    ScopedEnv pipe("FAKE_SERVER_PIPE", "srv");
    auto joined = std::async(std::launch::async, [&] { return open(server("server-late-lock.sh")); });
    ASSERT_TRUE(ending.value().wait().has_value());
    // Only now the pipe of the server we start: it cannot have been taken
    // for the ended one's.
    auto handler = std::make_shared<InitializeHandler>(answer(rpcapi::ResponseType::OK));
    TestPipeServer pipeServer("srv", handler);
    const auto result = joined.get();
    if (const auto lock = readLockFile(lockPath(), milliseconds(0)); lock && lock.value().pipe == "srv") {
        fs::remove(lockPath()); // lets the fake server end
        lvxtest::server_client::reapFakeServer(lock.value().pid);
    }
    ASSERT_TRUE(result.has_value()) << result.error().fullText();
    EXPECT_EQ(handler->lastCall().count, 1);
}

// The server named by the lock takes our connection and closes it unanswered
// as it ends: its pipe goes first, then its lock, then its process. The
// design is free once it has ended, and a server of our own takes it; the
// lock does not read as one whose pipe never opened.
TEST_F(ServerConnectionTest, ServerClosingTheConnectionAsItEndsIsReplacedByOneWeStart)
{
    writeTextFile(design(), "<x/>");
    const auto socketPath = pipeSocketPath("ending");
    ASSERT_TRUE(socketPath.has_value());
    ASSERT_TRUE(preparePipeSocketFolder(pipeSocketFolderLocation()).has_value());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.value().c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    // Its process runs under the name of the server the client starts, as
    // an earlier run's server would, until its lock goes.
    const fs::path earlierServer = dir() / "earlier" / "server-late-lock.sh";
    fs::create_directories(earlierServer.parent_path());
    fs::create_symlink(server("server-late-lock.sh"), earlierServer);
    auto ending = [&] {
        ScopedEnv pipe("FAKE_SERVER_PIPE", "ending");
        return StartedProgram::start(earlierServer, {"--config", design().string()});
    }();
    ASSERT_TRUE(ending.has_value()) << ending.error().fullText();
    ASSERT_TRUE(readLockFile(lockPath(), testWaits.launch).has_value());

    ScopedEnv pipe("FAKE_SERVER_PIPE", "srv");
    auto handler = std::make_shared<InitializeHandler>(answer(rpcapi::ResponseType::OK));
    TestPipeServer pipeServer("srv", handler);
    auto joined = std::async(std::launch::async, [&] { return open(server("server-late-lock.sh")); });
    // The connection that carries the client's first call (a look at the
    // socket before it connects and sends nothing).
    int taken = -1;
    while (taken < 0) {
        pollfd waiting {listener, POLLIN, 0};
        ASSERT_EQ(::poll(&waiting, 1, int(testWaits.connect.count())), 1) << "the client connects";
        const int connection = ::accept(listener, nullptr, nullptr);
        ASSERT_GE(connection, 0);
        pollfd call {connection, POLLIN, 0};
        char byte = 0;
        if (::poll(&call, 1, int(testWaits.connect.count())) == 1 && ::recv(connection, &byte, 1, MSG_PEEK) == 1)
            taken = connection;
        else
            ::close(connection);
    }
    ::unlink(socketPath.value().c_str());
    ::close(listener);
    ::close(taken);
    // The client has its chance to give up while the process still runs;
    // then the process ends.
    joined.wait_for(lvxtest::scaled(milliseconds(200)));
    fs::remove(lockPath());
    ASSERT_TRUE(ending.value().wait().has_value());
    const auto result = joined.get();
    if (const auto lock = readLockFile(lockPath(), milliseconds(0)); lock && lock.value().pipe == "srv") {
        fs::remove(lockPath()); // lets the fake server end
        lvxtest::server_client::reapFakeServer(lock.value().pid);
    }
    ASSERT_TRUE(result.has_value()) << result.error().fullText();
    EXPECT_EQ(handler->lastCall().count, 1);
}

// The server opens its pipe only after the client has started trying: the
// client's first try makes the pipe folder.
TEST_F(ServerConnectionTest, PipeOpenedLateIsJoined)
{
    auto handler = std::make_shared<InitializeHandler>(answer(rpcapi::ResponseType::OK));
    std::unique_ptr<TestPipeServer> pipeServer;
    std::thread starter([&] {
        const auto deadline = std::chrono::steady_clock::now() + testWaits.connect;
        while (!fs::exists(pipeSocketFolderLocation()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(5));
        pipeServer = std::make_unique<TestPipeServer>("late", handler);
    });
    const auto result = connectPipe("late", self_, 4, "tester", design(), testWaits.connect);
    starter.join();
    ASSERT_TRUE(result.has_value()) << result.error().fullText();
    EXPECT_EQ(handler->lastCall().count, 1);
}

TEST_F(ServerConnectionTest, PipeRefusedWhenMissingAtDeadlineOrNamedBadly)
{
    struct Case {
        const char* pipe;
        const char* messagePart;
    };
    const Case cases[] = {
        {"never-created", "No such file"},
        {"../escape", "invalid pipe name"},
        {"/tmp/elsewhere", "invalid pipe name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pipe);
        const auto result = connectPipe(c.pipe, self_, 4, "tester", design(), milliseconds(30));
        ASSERT_TRUE(result.has_error());
        EXPECT_EQ(result.error().code, std::errc::connection_refused);
        EXPECT_THAT(result.error().message, ::testing::HasSubstr(c.messagePart));
        EXPECT_EQ(result.error().path, c.pipe);
    }
}

// A server that has stopped (it listens, but never accepts) with its queue
// of connections full: each attempt is refused at once, and the attempts end
// at the connection's deadline, naming the pipe and the time waited.
TEST_F(ServerConnectionTest, PipeWhoseQueueStaysFullEndsAtTheDeadline)
{
    const std::size_t descriptorsBefore = openDescriptorCount();
    const auto socketPath = pipeSocketPath("stopped");
    ASSERT_TRUE(socketPath.has_value());
    ASSERT_TRUE(preparePipeSocketFolder(pipeSocketFolderLocation()).has_value());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.value().c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    const int queued = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(queued, 0);
    ASSERT_EQ(::connect(queued, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);

    const milliseconds limit(50);
    const auto started = std::chrono::steady_clock::now();
    auto connecting = std::async(std::launch::async, [&] {
        const auto result = connectPipe("stopped", self_, 4, "tester", design(), limit);
        return std::make_pair(result, std::chrono::steady_clock::now() - started);
    });
    const bool ended = connecting.wait_for(lvxtest::scaled(milliseconds(20000))) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the connection waited for the server to accept";
    ::close(listener); // a connect still waiting is refused now
    ::close(queued);
    const auto [result, took] = connecting.get();
    ASSERT_TRUE(result.has_error());
    EXPECT_EQ(result.error().code, std::errc::connection_refused);
    EXPECT_THAT(result.error().message,
                ::testing::HasSubstr(socketPath.value().string() + " takes no more connections"));
    EXPECT_THAT(result.error().message, ::testing::HasSubstr("stayed full for 50 ms"));
    EXPECT_EQ(result.error().path, "stopped");
    EXPECT_GE(took, limit) << "given up before the deadline";
    // Each refused attempt gives its socket back: a full queue is tried
    // thousands of times before the connection's time-out.
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

// A live server's lock whose pipe is no socket: nothing listens there, now
// or later, so the join is refused at once, naming what stands there.
TEST_F(ServerConnectionTest, LockWhosePipeIsNoSocketIsRefusedAtOnce)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* kind;
    };
    const Case cases[] = {
        {"a file", [](const fs::path& path) { writeTextFile(path, "x"); }, "a regular file"},
        {"a folder", [](const fs::path& path) { fs::create_directory(path); }, "a folder"},
        {"a FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "a FIFO"},
        // A link is not followed: whatever it leads to, no server listens on
        // a link of its own.
        {"a link to nothing", [](const fs::path& path) { fs::create_symlink(path.string() + ".gone", path); },
         "a symbolic link"},
        {"a link to a FIFO",
         [](const fs::path& path) {
             const fs::path fifo = path.string() + ".fifo";
             fs::remove(fifo);
             ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
             fs::create_symlink(fifo, path);
         },
         "a symbolic link"},
    };
    writeTextFile(design(), "<x/>");
    ASSERT_TRUE(preparePipeSocketFolder(pipeSocketFolderLocation()).has_value());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto socketPath = pipeSocketPath("no-socket");
        ASSERT_TRUE(socketPath.has_value());
        fs::remove_all(socketPath.value());
        c.make(socketPath.value());
        writeLock(host_, self_, "no-socket");

        const auto result = open(server("server-exit-1.sh"));
        ASSERT_TRUE(result.has_error());
        EXPECT_EQ(result.error().code, std::errc::connection_refused);
        EXPECT_EQ(result.error().message, "The pipe " + socketPath.value().string() + " is " + c.kind
                                              + ", not a socket: no configuration server listens on it.");
        EXPECT_EQ(result.error().path, "no-socket");
        EXPECT_TRUE(fs::exists(lockPath()));
    }
}

// A server that has taken the connection (it is queued to be accepted) but
// never answers: initialize, like every call, ends at the call limit.
TEST_F(ServerConnectionTest, UnansweredCallEndsAtTheCallLimit)
{
    const auto socketPath = pipeSocketPath("mute");
    ASSERT_TRUE(socketPath.has_value());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.value().c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 4), 0);

    // The limit is what is tested: short, and nothing else has to fit in it.
    auto connecting = std::async(std::launch::async, [&] {
        return connectPipe("mute", self_, 4, "tester", design(), testWaits.connect, ::geteuid(), milliseconds(50));
    });
    const bool ended = connecting.wait_for(lvxtest::scaled(milliseconds(30000))) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the call waited past its limit";
    ::close(listener); // a call still waiting sees the connection reset
    const auto result = connecting.get();
    ASSERT_TRUE(result.has_error());
    EXPECT_EQ(result.error().code, std::errc::connection_refused);
    EXPECT_EQ(result.error().message,
              "tesserad did not answer within 50 ms (the limit is set by LVX_SERVER_CALL_TIMEOUT).");
    EXPECT_EQ(result.error().path, "mute");
}

// Takes one connection on a pipe and answers its first call with `reply`,
// one byte at a time, each byte well within the call limit of the one
// before. It stops when the client hangs up or the reply is out.
class TricklingServer {
public:
    TricklingServer(const std::string& pipeName, std::string reply, milliseconds pace)
    {
        const auto socketPath = pipeSocketPath(pipeName);
        EXPECT_TRUE(socketPath.has_value());
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.value().c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::listen(listener_, 4), 0);
        sent_ = std::async(std::launch::async, [this, reply = std::move(reply), pace] { return trickle(reply, pace); });
    }
    ~TricklingServer() { ::close(listener_); }

    // How much of the reply went out before the client hung up.
    std::size_t bytesSent() { return sent_.get(); }

private:
    std::size_t trickle(const std::string& reply, milliseconds pace) const
    {
        pollfd waiting {listener_, POLLIN, 0};
        if (::poll(&waiting, 1, lvxtest::scaledMs(30000)) != 1)
            return 0;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        std::size_t sent = 0;
        while (sent < reply.size() && ::send(connection, reply.data() + sent, 1, MSG_NOSIGNAL) == 1) {
            ++sent;
            std::this_thread::sleep_for(pace); // the server's pace, not a wait for the client
        }
        ::close(connection);
        return sent;
    }

    int listener_ = -1;
    std::future<std::size_t> sent_;
};

// The reply to initialize as the server would send it, whole.
std::string initializeReply(const std::string& message)
{
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    apache::thrift::protocol::TBinaryProtocol protocol(buffer);
    rpcapi::ConfiguratorServerThrift_initialize_result result;
    result.success = answer(rpcapi::ResponseType::OK, message);
    result.__isset.success = true;
    protocol.writeMessageBegin("initialize", apache::thrift::protocol::T_REPLY, 0);
    result.write(&protocol);
    protocol.writeMessageEnd();
    return buffer->getBufferAsString();
}

// Every read gets its byte long before the limit, yet the call as a whole
// ends at the limit: the client hangs up while most of the reply is still to
// come.
TEST_F(ServerConnectionTest, TricklingReplyEndsAtTheCallLimit)
{
    const std::string reply = initializeReply(std::string(200, 'x'));
    TricklingServer server("trickle", reply, milliseconds(50));
    const auto result = connectPipe("trickle", self_, 4, "tester", design(), testWaits.connect, ::geteuid(),
                                    milliseconds(300));
    ASSERT_TRUE(result.has_error());
    EXPECT_EQ(result.error().code, std::errc::connection_refused);
    EXPECT_EQ(result.error().message,
              "tesserad did not answer within 300 ms (the limit is set by LVX_SERVER_CALL_TIMEOUT).");
    EXPECT_LT(server.bytesSent(), reply.size() / 2);
}

// Each call has the whole limit from its own start, however long the
// connection lay idle before it.
TEST_F(ServerConnectionTest, EachCallHasTheWholeLimit)
{
    auto handler = std::make_shared<InitializeHandler>(answer(rpcapi::ResponseType::OK));
    TestPipeServer pipeServer("srv", handler);
    const milliseconds limit(1000);
    const auto connected = connectPipe("srv", self_, 4, "tester", design(), testWaits.connect, ::geteuid(), limit);
    ASSERT_TRUE(connected.has_value()) << connected.error().fullText();

    std::this_thread::sleep_for(limit + milliseconds(100)); // the idle time is the case, not a wait
    rpcapi::Response response;
    EXPECT_NO_THROW(connected.value()->initialize(response, 4, "tester", 1));
    EXPECT_EQ(response.type, rpcapi::ResponseType::OK);
    EXPECT_EQ(handler->lastCall().count, 2);
}

TEST_F(ServerConnectionTest, JoiningServerOfAnotherHostIsRefused)
{
    ServerLockFile lock;
    lock.path = lockPath();
    lock.hostname = "far-host.invalid";
    lock.pid = self_;
    lock.pipe = "srv";
    const auto result = connectWithLockFile(lock, "tester", 4, design(), {}, milliseconds(30));
    ASSERT_TRUE(result.has_error());
    EXPECT_EQ(result.error().code, HardwareConfigClientErrc::LOCKED_BY_OTHER_HOST);
    EXPECT_EQ(result.error().message, "The file is locked by \"far-host.invalid\"");
    EXPECT_EQ(result.error().path, lockPath().string());
}

TEST(ThriftOutputTest, PrefixedWhileCallbackInstalled)
{
    std::vector<std::string> texts;
    setThriftOutputCallback([&](const char* text) { texts.emplace_back(text); });
    apache::thrift::GlobalOutput("first");
    setThriftOutputCallback({});
    apache::thrift::GlobalOutput("second"); // to the library's own printer
    EXPECT_EQ(texts, std::vector<std::string> {"Thrift: first"});
}

TEST(TimingTest, NothingReportedWithoutCallback)
{
    std::vector<std::string> texts;
    setTimingCallback([&](const char* text) { texts.emplace_back(text); });
    logTiming("step", Stopwatch());
    setTimingCallback({});
    logTiming("unseen", Stopwatch());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_THAT(texts[0], ::testing::MatchesRegex("step time=[0-9]+ms"));
}

// A reply carries a record or a string per thing the server read from a
// design or a device library: its element budget must take all a document at
// our readers' limits may hold.
TEST(ReplyBudgetTest, TakesWhatTheServersDocumentsMayHold)
{
    using varentek::lvx::lvxqueryapi::OutsideCost;
    using varentek::lvx::lvxqueryapi::OutsideDocumentLimits;
    for (const OutsideDocumentLimits& limits :
         {OutsideDocumentLimits::standard(), OutsideDocumentLimits::partFile(), OutsideDocumentLimits::deviceView()})
        EXPECT_GE(static_cast<qint64>(rpcapi::messageElementBudget), limits[OutsideCost::Elements]);
}

} // namespace
} // namespace norda::config_hw::client
