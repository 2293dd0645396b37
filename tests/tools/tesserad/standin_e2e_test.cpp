// The stand-in server end to end: started, found, joined and called through
// the configuration server client, as the design management does it.
#include "protocol/ConfiguratorServerThrift.h"
#include "server_client/lockfile.h"
#include "server_client/pipepath.h"
#include "server_client/processliveness.h"
#include "server_client/serverconnection.h"
#include "tests/support/server_client/serverclientfixtures.h"
#include "tests/tools/tesserad/deadprocess.h"
#include "support/queryapi/eventwait.h"
#include "tools/tesserad/designxml.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <thrift/transport/TTransportException.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace lvx::standin {
namespace {

namespace client = norda::config_hw::client;
namespace rpc = norda::config_hw::rpcapi;
using lvxtest::server_client::ScopedEnv;
using Errc = client::HardwareConfigClientErrc;

// Upper bound for waiting on a server to do something; never reached when
// things work.
const std::chrono::milliseconds kPatience(lvxtest::eventWaitLimitMs);

// Looks again every 10 ms until the condition holds; no event loop runs here.
bool waitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The processes of this user, other than this one, started with HOME set to
// `home`.
std::vector<std::uint32_t> processesWithHome(const QString& home)
{
    const std::string entry = "HOME=" + home.toStdString();
    std::vector<std::uint32_t> found;
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const std::uint32_t pid = name.toUInt(&isNumber);
        if (!isNumber || pid == std::uint32_t(::getpid()))
            continue;
        std::ifstream variables("/proc/" + name.toStdString() + "/environ");
        std::string variable;
        while (std::getline(variables, variable, '\0')) {
            if (variable == entry) {
                found.push_back(pid);
                break;
            }
        }
    }
    return found;
}

// The state letter of /proc/<pid>/stat ('T' while stopped), or 0.
char processState(std::uint32_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto end = text.rfind(')');
    return end == std::string::npos || end + 2 >= text.size() ? 0 : text[end + 2];
}

using test_support::deadProcessId;

class Prompts : public client::IHardwareConfigClientUserPrompts
{
public:
    explicit Prompts(bool answer) : m_answer(answer) {}
    bool confirmDeleteForeignLock(const std::string& hostname, const std::string&) override
    {
        askedHost = hostname;
        return m_answer;
    }
    std::string askedHost;

private:
    bool m_answer;
};

class StandinEndToEnd : public ::testing::Test
{
protected:
    StandinEndToEnd()
        : m_home("HOME", m_root.filePath("home").toStdString()),
          m_runtime("XDG_RUNTIME_DIR", m_root.filePath("run").toStdString()),
          m_cache("XDG_CACHE_HOME", std::nullopt), // the server log goes under the temporary HOME
          m_idle("LVX_STANDIN_IDLE_MS", "100"), // tests wait for servers to end

          m_faults("LVX_STANDIN_FAULTS", std::nullopt),
          m_libraries("LVX_DEVICE_LIBRARY_PATHS", std::nullopt)
    {
        QDir().mkpath(m_root.filePath("home"));
        QDir().mkpath(m_root.filePath("run"));
        QFile::setPermissions(m_root.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    ~StandinEndToEnd() override
    {
        // No server outlives its test, also none whose lock was never seen:
        // one ending later would write its log into a removed HOME.
        std::vector<std::uint32_t> servers = processesWithHome(m_root.filePath("home"));
        servers.insert(servers.end(), m_servers.begin(), m_servers.end());
        for (const std::uint32_t pid : servers) {
            if (client::isProcessRunning(pid)) {
                ::kill(static_cast<pid_t>(pid), SIGKILL);
                waitUntil([pid] { return !client::isProcessRunning(pid); });
            }
        }
    }

    std::filesystem::path design(const char* name = "app.norda") const
    {
        return m_root.filePath(name).toStdString();
    }

    client::ServerConnectionResult connect(const std::filesystem::path& designPath, bool create,
                                           const std::vector<std::string>& partNumbers = {},
                                           client::IHardwareConfigClientUserPrompts* prompts = nullptr,
                                           int apiVersion = 4, std::chrono::milliseconds launchWait = kPatience)
    {
        client::ConnectOptions waits;
        waits.connect = kPatience;
        waits.launch = launchWait;
        waits.launchWaits.lockPass = std::chrono::milliseconds(50);
        waits.launchWaits.handOver = kPatience;
        client::ServerConnectionResult result = client::HardwareConfigClientError{};
        client::connectByServerPath(result, "standin-e2e", LVX_STANDIN_SERVER_EXE, apiVersion, designPath, {},
                                    create, partNumbers, prompts, waits);
        rememberServer(designPath);
        return result;
    }

    std::optional<client::ServerLockFile> lockOf(const std::filesystem::path& designPath)
    {
        auto lock = client::readLockFile(client::designLockFilePath(designPath), std::chrono::milliseconds(0));
        if (!lock)
            return std::nullopt;
        return lock.value();
    }

    void rememberServer(const std::filesystem::path& designPath)
    {
        // A test may write a lock that names the test itself.
        if (const auto lock = lockOf(designPath); lock && lock->pid != static_cast<std::uint32_t>(::getpid()))
            m_servers.push_back(lock->pid);
    }

    bool serverEnds(const std::filesystem::path& designPath)
    {
        return waitUntil([&] { return !std::filesystem::exists(client::designLockFilePath(designPath)); });
    }

    static void writeDesign(const std::filesystem::path& path, const DesignModel& model)
    {
        ASSERT_EQ(design_xml::writeFile(QString::fromStdString(path.string()), model), QString());
    }

    static QByteArray fileContent(const std::filesystem::path& path)
    {
        QFile file(QString::fromStdString(path.string()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    static std::vector<std::string> partNumbers(rpc::ConfiguratorServerThriftIf& server)
    {
        std::vector<rpc::DeviceDesc> devices;
        server.getDevices(devices);
        std::vector<std::string> result;
        for (const auto& device : devices)
            result.push_back(device.mpn);
        return result;
    }

    static void writeLock(const std::filesystem::path& designPath, const std::string& host, std::uint32_t pid)
    {
        lvxtest::server_client::writeTextFile(client::designLockFilePath(designPath),
                                              client::writeLockFileText(host, pid, "gone", {}, "someone"));
    }

    QTemporaryDir m_root;
    ScopedEnv m_home;
    ScopedEnv m_runtime;
    ScopedEnv m_cache;
    ScopedEnv m_idle;
    ScopedEnv m_faults;
    ScopedEnv m_libraries;
    std::vector<std::uint32_t> m_servers;
};

TEST_F(StandinEndToEnd, ToolsFolderRegistersTheServer)
{
    QFile props(QDir(LVX_STANDIN_TOOLS_DIR).filePath("tesserad/props.json"));
    ASSERT_TRUE(props.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(props.readAll()).object();
    EXPECT_EQ(root["core"].toObject()["name"].toString(), "tesserad");
    const QJsonObject program = root["opt"].toObject()["programs"].toArray().first().toObject();
    EXPECT_EQ(program["short-name"].toString(), "tesserad");
    EXPECT_EQ(program["exe"].toString(), "tesserad");
    EXPECT_TRUE(QFileInfo(QDir(LVX_STANDIN_TOOLS_DIR).filePath("tesserad/tesserad")).isExecutable());
}

struct BadStart
{
    const char* name;
    QStringList arguments; // "@design" and "@held" stand for the designs
    const char* faults;
    int exitCode;
};

// One program start per case: each start of the sanitized server costs a
// second or more.
class ProgramRefusesBadStarts : public StandinEndToEnd, public ::testing::WithParamInterface<BadStart>
{
};

TEST_P(ProgramRefusesBadStarts, WithItsExitCode)
{
    writeDesign(design("held.norda"), DesignModel::withDevices({"MCU-1"}));
    writeLock(design("held.norda"), "other-host.invalid", 4242);
    QStringList arguments;
    for (const QString& argument : GetParam().arguments) {
        if (argument == u"@design")
            arguments << QString::fromStdString(design().string());
        else if (argument == u"@held")
            arguments << QString::fromStdString(design("held.norda").string());
        else
            arguments << argument;
    }
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LVX_STANDIN_FAULTS", GetParam().faults);
    server.setProcessEnvironment(environment);
    server.start(LVX_STANDIN_SERVER_EXE, arguments);
    ASSERT_TRUE(server.waitForFinished(static_cast<int>(kPatience.count())));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), GetParam().exitCode);
    EXPECT_FALSE(std::filesystem::exists(design()));
}

INSTANTIATE_TEST_SUITE_P(StandinEndToEnd, ProgramRefusesBadStarts,
                         ::testing::Values(BadStart {"NoDesign", {}, "", 2},
                                           BadStart {"OptionWithoutValue", {"--config"}, "", 2},
                                           BadStart {"UnknownOption", {"--config", "@design", "--verbose"}, "", 2},
                                           BadStart {"BadFaultScript", {"--config", "@design"}, "explode", 2},
                                           BadStart {"HeldByAnotherServer", {"--config", "@held"}, "", 3},
                                           BadStart {"ScriptedExit", {"--config", "@design"}, "exit=42", 42}),
                         [](const ::testing::TestParamInfo<BadStart>& info) { return std::string(info.param.name); });

TEST_F(StandinEndToEnd, CreateThenOpenThroughTheToolsFolder)
{
    client::ConnectOptions waits;
    waits.connect = waits.launch = kPatience;
    client::ServerConnectionResult created = client::HardwareConfigClientError{};
    client::connectByToolsDir(created, "standin-e2e", LVX_STANDIN_TOOLS_DIR, 4, design(), {}, true,
                              {"MCU-1", "CO-1"}, nullptr, waits);
    rememberServer(design());
    ASSERT_TRUE(created) << created.error().fullText();
    EXPECT_EQ(partNumbers(*created.value()), (std::vector<std::string>{"MCU-1", "CO-1"}));
    EXPECT_EQ(design_xml::readFile(QString::fromStdString(design().string())).value(),
              DesignModel::withDevices({"MCU-1", "CO-1"}));
    const auto lock = lockOf(design());
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->isSameHost());

    // The server ends once its last client has gone, and removes its lock
    // last: whoever waits for the lock may remove the log's folder then.
    created = client::HardwareConfigClientError{};
    ASSERT_TRUE(serverEnds(design()));
    EXPECT_TRUE(fileContent(m_root.filePath("home/.cache/lvx/tesserad.log").toStdString()).endsWith("Stopped\n"));

    client::ServerConnectionResult opened = client::HardwareConfigClientError{};
    client::connectByToolsDir(opened, "standin-e2e", LVX_STANDIN_TOOLS_DIR, 4, design(), {}, false, {}, nullptr, waits);
    rememberServer(design());
    ASSERT_TRUE(opened) << opened.error().fullText();
    EXPECT_EQ(partNumbers(*opened.value()), (std::vector<std::string>{"MCU-1", "CO-1"}));
    ASSERT_TRUE(lockOf(design()));
    EXPECT_NE(lockOf(design())->pid, lock->pid);
}

TEST_F(StandinEndToEnd, SecondClientJoinsTheRunningServer)
{
    auto first = connect(design(), true, {"MCU-1"});
    ASSERT_TRUE(first) << first.error().fullText();
    const auto lock = lockOf(design());
    ASSERT_TRUE(lock);

    auto second = connect(design(), false);
    ASSERT_TRUE(second) << second.error().fullText();
    EXPECT_EQ(lockOf(design())->pid, lock->pid);

    // Both clients share one design: the other is told of an edit, and
    // reads the file until the edit is saved.
    rpc::Response response;
    first.value()->setDevices(response, {"MCU-2"});
    EXPECT_EQ(response.type, rpc::ResponseType::OK);
    EXPECT_EQ(partNumbers(*second.value()), std::vector<std::string>{"MCU-1"});
    std::vector<rpc::ServerMessage> messages;
    second.value()->getServerMessages(messages);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].type, rpc::ServerMessageType::DEVICES_CHANGED);
    first.value()->saveFile(response, false);
    EXPECT_EQ(response.type, rpc::ResponseType::OK);
    EXPECT_EQ(partNumbers(*second.value()), std::vector<std::string>{"MCU-2"});
    first.value()->setDevices(response, {"MCU-3"});
    EXPECT_EQ(response.type, rpc::ResponseType::OK);

    // Unsaved edits go with the last client.
    first = client::HardwareConfigClientError{};
    second = client::HardwareConfigClientError{};
    ASSERT_TRUE(serverEnds(design()));
    auto again = connect(design(), false);
    ASSERT_TRUE(again) << again.error().fullText();
    EXPECT_EQ(partNumbers(*again.value()), std::vector<std::string>{"MCU-2"});
}

// The edits of the client holding the edit permission are its own: another
// client's discard leaves them alone, it reads the file meanwhile, and they
// end when their client hangs up, which the others are told of.
TEST_F(StandinEndToEnd, EditorsEditsEndWhenItHangsUp)
{
    writeDesign(design(), DesignModel::withDevices({"SAVED"}));
    auto editor = connect(design(), false);
    ASSERT_TRUE(editor) << editor.error().fullText();
    auto other = connect(design(), false);
    ASSERT_TRUE(other) << other.error().fullText();
    rpc::Response response;
    editor.value()->acquireEditPermission(response);
    ASSERT_EQ(response.type, rpc::ResponseType::OK);
    editor.value()->setDevices(response, {"EDITED"});
    ASSERT_EQ(response.type, rpc::ResponseType::OK);
    std::vector<rpc::ServerMessage> toldOfTheEdit;
    other.value()->getServerMessages(toldOfTheEdit);

    other.value()->discardEditsAsync();
    EXPECT_EQ(partNumbers(*other.value()), std::vector<std::string>{"SAVED"}); // answered after the discard
    EXPECT_FALSE(other.value()->isFileModified());
    EXPECT_EQ(partNumbers(*editor.value()), std::vector<std::string>{"EDITED"});
    EXPECT_TRUE(editor.value()->isFileModified());

    editor = client::HardwareConfigClientError{};
    std::vector<rpc::ServerMessage> messages;
    ASSERT_TRUE(waitUntil([&] {
        std::vector<rpc::ServerMessage> told;
        other.value()->getServerMessages(told);
        messages.insert(messages.end(), told.begin(), told.end());
        return !messages.empty() && messages.back().type == rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED;
    }));
    EXPECT_EQ(partNumbers(*other.value()), std::vector<std::string>{"SAVED"});
    EXPECT_FALSE(other.value()->isFileModified());
    EXPECT_EQ(design_xml::readFile(QString::fromStdString(design().string())).value().partNumbers(),
              QStringList{"SAVED"});
}

TEST_F(StandinEndToEnd, StaleLockOfADeadProcessIsReplaced)
{
    writeDesign(design(), DesignModel::withDevices({"MCU-1"}));
    const std::uint32_t deadPid = deadProcessId();
    writeLock(design(), client::localHostName(), deadPid);

    auto connection = connect(design(), false);
    ASSERT_TRUE(connection) << connection.error().fullText();
    const auto lock = lockOf(design());
    ASSERT_TRUE(lock);
    EXPECT_NE(lock->pid, deadPid);
    EXPECT_NE(lock->pipe, "gone");
    EXPECT_EQ(partNumbers(*connection.value()), std::vector<std::string>{"MCU-1"});
}

TEST_F(StandinEndToEnd, LockOfAnotherHostIsLeftAloneUnlessTheUserAgrees)
{
    writeDesign(design(), DesignModel::withDevices({"MCU-1"}));
    writeLock(design(), "other-host.invalid", 4242);
    const QByteArray foreignLock = fileContent(client::designLockFilePath(design()));

    auto declined = connect(design(), false);
    ASSERT_FALSE(declined);
    EXPECT_EQ(declined.error().code, client::make_error_code(Errc::LOCK_REMOVAL_DECLINED));
    Prompts no(false);
    auto refused = connect(design(), false, {}, &no);
    ASSERT_FALSE(refused);
    EXPECT_EQ(no.askedHost, "other-host.invalid");
    EXPECT_EQ(fileContent(client::designLockFilePath(design())), foreignLock);

    Prompts yes(true);
    auto taken = connect(design(), false, {}, &yes);
    ASSERT_TRUE(taken) << taken.error().fullText();
    EXPECT_TRUE(lockOf(design())->isSameHost());
}

TEST_F(StandinEndToEnd, ServerLeavesADesignHeldElsewhereAlone)
{
    // Creating ignores the lock on the client side; the server itself sees
    // the other host's lock, ends with code 3, and the client then reads
    // that lock and refuses to join a server on another host.
    writeLock(design(), "other-host.invalid", 4242);
    auto created = connect(design(), true, {"MCU-1"});
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().code, client::make_error_code(Errc::LOCKED_BY_OTHER_HOST));
    EXPECT_FALSE(std::filesystem::exists(design()));
}

// One file has one server, whatever path reaches it: its lock lies beside
// the file itself, and saving through a link keeps the link.
TEST_F(StandinEndToEnd, ADesignReachedThroughALinkHasOneServer)
{
    ScopedEnv idle("LVX_STANDIN_IDLE_MS", "600000");
    const std::filesystem::path real = design("real.norda");
    const std::filesystem::path link = design("link.norda");
    writeDesign(real, DesignModel::withDevices({"MCU-1"}));
    std::filesystem::create_symlink(real, link);

    auto throughLink = connect(link, false);
    ASSERT_TRUE(throughLink) << throughLink.error().fullText();
    EXPECT_FALSE(std::filesystem::exists(client::designLockFilePath(link)));
    const auto lock = lockOf(real);
    ASSERT_TRUE(lock);
    auto direct = connect(real, false);
    ASSERT_TRUE(direct) << direct.error().fullText();
    EXPECT_EQ(lockOf(real)->pid, lock->pid);

    rpc::Response response;
    throughLink.value()->setDevices(response, {"MCU-2"});
    ASSERT_EQ(response.type, rpc::ResponseType::OK) << response.message;
    throughLink.value()->saveFile(response, false);
    ASSERT_EQ(response.type, rpc::ResponseType::OK) << response.message;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(partNumbers(*direct.value()), std::vector<std::string>{"MCU-2"});
    EXPECT_TRUE(fileContent(real).contains("MCU-2"));
}

// A link pointed at another design reaches that design's own server; the
// first design's server keeps writing the first design.
TEST_F(StandinEndToEnd, ALinkPointedElsewhereReachesTheOtherDesign)
{
    ScopedEnv idle("LVX_STANDIN_IDLE_MS", "600000");
    const std::filesystem::path first = design("first.norda");
    const std::filesystem::path second = design("second.norda");
    const std::filesystem::path link = design("link.norda");
    writeDesign(first, DesignModel::withDevices({"MCU-1"}));
    writeDesign(second, DesignModel::withDevices({"MCU-9"}));
    std::filesystem::create_symlink(first, link);
    auto before = connect(link, false);
    ASSERT_TRUE(before) << before.error().fullText();

    std::filesystem::remove(link);
    std::filesystem::create_symlink(second, link);
    auto after = connect(link, false);
    ASSERT_TRUE(after) << after.error().fullText();
    rememberServer(second);
    ASSERT_TRUE(lockOf(first) && lockOf(second));
    EXPECT_NE(lockOf(first)->pid, lockOf(second)->pid);
    EXPECT_EQ(partNumbers(*after.value()), std::vector<std::string>{"MCU-9"});

    rpc::Response response;
    before.value()->setDevices(response, {"MCU-2"});
    before.value()->saveFile(response, false);
    ASSERT_EQ(response.type, rpc::ResponseType::OK) << response.message;
    EXPECT_TRUE(fileContent(first).contains("MCU-2"));
    EXPECT_TRUE(fileContent(second).contains("MCU-9"));
}

// Creating asks for a new design: a server of ours that still holds one
// at that path (its file deleted under it) is named, never joined.
TEST_F(StandinEndToEnd, CreatingNeverJoinsAServerThatHoldsTheDeletedDesign)
{
    ScopedEnv idle("LVX_STANDIN_IDLE_MS", "600000");
    writeDesign(design(), DesignModel::withDevices({"MCU-1"}));
    auto holder = connect(design(), false);
    ASSERT_TRUE(holder) << holder.error().fullText();
    const auto lock = lockOf(design());
    ASSERT_TRUE(lock);
    std::filesystem::remove(design());

    auto created = connect(design(), true, {"MCU-2"});
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().code, client::make_error_code(Errc::DESIGN_FILE_EXISTS));
    EXPECT_NE(created.error().message.find("process " + std::to_string(lock->pid)), std::string::npos)
        << created.error().message;
    EXPECT_FALSE(std::filesystem::exists(design()));
    EXPECT_EQ(lockOf(design())->pid, lock->pid);
}

// Without a client, a server gives up a design whose file is gone at once,
// however long its idle time: a new design may be created there.
TEST_F(StandinEndToEnd, AServerWithoutClientsGivesUpADeletedDesignAtOnce)
{
    ScopedEnv idle("LVX_STANDIN_IDLE_MS", "600000");
    writeDesign(design(), DesignModel::withDevices({"MCU-1"}));
    auto first = connect(design(), false);
    ASSERT_TRUE(first) << first.error().fullText();
    first = client::HardwareConfigClientError{};
    std::filesystem::remove(design());
    ASSERT_TRUE(serverEnds(design()));

    auto created = connect(design(), true, {"MCU-2"});
    ASSERT_TRUE(created) << created.error().fullText();
    EXPECT_EQ(partNumbers(*created.value()), std::vector<std::string>{"MCU-2"});
}

// Locks that no server can be joined through are named with their path and
// what to do, at once rather than at the end of the wait for a pipe.
TEST_F(StandinEndToEnd, UnusableLocksAreNamedAtOnce)
{
    writeDesign(design("other.norda"), DesignModel::withDevices({"MCU-9"}));
    auto other = connect(design("other.norda"), false);
    ASSERT_TRUE(other) << other.error().fullText();
    const std::uint32_t otherServer = lockOf(design("other.norda"))->pid;
    writeDesign(design(), DesignModel::withDevices({"MCU-1"}));
    const std::filesystem::path lockPath = client::designLockFilePath(design());
    const auto killedServersSocket = client::pipeSocketPath("tesserad-killed");
    ASSERT_TRUE(killedServersSocket.has_value());
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* messagePart;
    };
    const Case cases[] = {
        {"a live process of ours that is no server",
         [&] {
             lvxtest::server_client::writeTextFile(
                 lockPath, client::writeLockFileText(client::localHostName(), static_cast<std::uint32_t>(::getpid()),
                                                     "gone", {}, client::localUserName()));
         },
         "is running but is no configuration server"},
        {"a live process of ours that is no server, beside the socket its killed server left",
         [&] {
             ASSERT_TRUE(lvxtest::server_client::makeAbandonedSocket(killedServersSocket.value()));
             lvxtest::server_client::writeTextFile(
                 lockPath, client::writeLockFileText(client::localHostName(), static_cast<std::uint32_t>(::getpid()),
                                                     "tesserad-killed", {}, client::localUserName()));
         },
         "its pipe \"tesserad-killed\" refuses connections"},
        // The number went to the server of another design: its program is
        // the server's, but nobody listens where the lock points.
        {"another design's live server, beside the socket the killed server left",
         [&] {
             ASSERT_TRUE(lvxtest::server_client::makeAbandonedSocket(killedServersSocket.value()));
             lvxtest::server_client::writeTextFile(
                 lockPath, client::writeLockFileText(client::localHostName(), otherServer, "tesserad-killed", {},
                                                     client::localUserName()));
         },
         "its pipe \"tesserad-killed\" refuses connections"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lockPath.c_str(), 0600), 0); }, "is a FIFO"},
        {"a folder", [&] { std::filesystem::create_directory(lockPath); }, "is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(lockPath);
        std::filesystem::remove(killedServersSocket.value());
        c.make();
        auto connection = connect(design(), false, {}, nullptr, 4, std::chrono::hours(1));
        ASSERT_FALSE(connection);
        EXPECT_NE(connection.error().message.find(lockPath.string()), std::string::npos)
            << connection.error().message;
        EXPECT_NE(connection.error().message.find(c.messagePart), std::string::npos) << connection.error().message;
        EXPECT_NE(connection.error().fullText().find("emove"), std::string::npos) << connection.error().fullText();
    }
    std::filesystem::remove_all(lockPath);
    std::filesystem::remove(killedServersSocket.value());
    EXPECT_EQ(partNumbers(*other.value()), std::vector<std::string>{"MCU-9"});
}

// A lock whose process runs the server program but never opens the lock's
// pipe (a server of another design took the number of the killed one that
// wrote the lock) is named with what to do once the wait for the pipe is
// over, not passed off as a refused connection. It stays for the user to
// remove.
TEST_F(StandinEndToEnd, ALockWhosePipeNeverOpensIsNamedAfterTheWait)
{
    writeDesign(design("other.norda"), DesignModel::withDevices({"MCU-9"}));
    auto other = connect(design("other.norda"), false);
    ASSERT_TRUE(other) << other.error().fullText();
    const std::uint32_t otherServer = lockOf(design("other.norda"))->pid;
    writeDesign(design(), DesignModel::withDevices({"MCU-1"}));
    const std::filesystem::path lockPath = client::designLockFilePath(design());
    const std::string pipe = "tesserad-" + std::to_string(otherServer) + "-gone";
    lvxtest::server_client::writeTextFile(
        lockPath, client::writeLockFileText(client::localHostName(), otherServer, pipe, {}, client::localUserName()));

    client::ConnectOptions waits;
    waits.connect = std::chrono::milliseconds(100); // the pipe never comes: the wait only has to end
    client::ServerConnectionResult result = client::HardwareConfigClientError{};
    client::connectByServerPath(result, "standin-e2e", LVX_STANDIN_SERVER_EXE, 4, design(), {}, false, {}, nullptr,
                                waits);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, client::make_error_code(Errc::STALE_LOCK_FILE));
    for (const std::string& part : {lockPath.string(), pipe, std::to_string(otherServer)})
        EXPECT_NE(result.error().message.find(part), std::string::npos) << result.error().message;
    EXPECT_NE(result.error().fullText().find("emove"), std::string::npos) << result.error().fullText();
    EXPECT_EQ(lockOf(design())->pid, otherServer);
    EXPECT_EQ(partNumbers(*other.value()), std::vector<std::string>{"MCU-9"});
}

// A lock that names the server of another design (copied with a project
// folder while its server ran, or a link to another design's lock) leads to
// a server holding the wrong file: it is named, and nothing is built, saved
// or generated in the other design's place.
TEST_F(StandinEndToEnd, ALockOfAnotherDesignsServerIsNamedNotJoined)
{
    ScopedEnv idle("LVX_STANDIN_IDLE_MS", "600000");
    ASSERT_TRUE(QDir(m_root.path()).mkpath("a"));
    ASSERT_TRUE(QDir(m_root.path()).mkpath("b"));
    writeDesign(design("a/app.norda"), DesignModel::withDevices({"MCU-A"}));
    auto holder = connect(design("a/app.norda"), false);
    ASSERT_TRUE(holder) << holder.error().fullText();
    const std::filesystem::path otherLock = client::designLockFilePath(design("a/app.norda"));
    const std::uint32_t otherServer = lockOf(design("a/app.norda"))->pid;
    writeDesign(design("b/app.norda"), DesignModel::withDevices({"MCU-B"}));
    writeDesign(design("c.norda"), DesignModel::withDevices({"MCU-C"}));
    const QByteArray otherDesign = fileContent(design("a/app.norda"));

    struct Case
    {
        const char* name;
        const char* designName;
    };
    for (const Case& c : {Case{"a copy of the lock", "b/app.norda"}, Case{"a link to the lock", "c.norda"}}) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path lockPath = client::designLockFilePath(design(c.designName));
        if (std::string(c.name) == "a copy of the lock")
            std::filesystem::copy_file(otherLock, lockPath);
        else
            std::filesystem::create_symlink(otherLock, lockPath);

        auto joined = connect(design(c.designName), false);
        ASSERT_FALSE(joined) << "joined the server of " << otherLock;
        EXPECT_EQ(joined.error().code, client::make_error_code(Errc::STALE_LOCK_FILE));
        for (const std::string& part : {lockPath.string(), std::to_string(otherServer), design("a/app.norda").string()})
            EXPECT_NE(joined.error().message.find(part), std::string::npos) << joined.error().message;
        EXPECT_NE(joined.error().fullText().find("emove"), std::string::npos) << joined.error().fullText();
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(lockPath)));
    }
    EXPECT_EQ(fileContent(design("a/app.norda")), otherDesign);
    EXPECT_EQ(partNumbers(*holder.value()), std::vector<std::string>{"MCU-A"});
}

TEST_F(StandinEndToEnd, OtherInterfaceVersionIsRefused)
{
    writeDesign(design(), DesignModel::withDevices({"MCU-1"}));
    auto connection = connect(design(), false, {}, nullptr, 3);
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().code, client::make_error_code(Errc::INITIALIZE_FAILED));
    EXPECT_EQ(connection.error().message, "The client speaks interface version 3, but this server speaks version 4.");
}

TEST_F(StandinEndToEnd, BadDesignXmlGivesAClearErrorAndStaysUntouched)
{
    const QByteArray bad = "<?xml version=\"1.0\"?>\n<design formatVersion=\"2\"><devices>\n<oops/></devices></design>";
    lvxtest::server_client::writeTextFile(design(), bad.toStdString());
    auto connection = connect(design(), false);
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().code, client::make_error_code(Errc::INITIALIZE_FAILED));
    EXPECT_EQ(connection.error().message,
              "The design file \"" + design().string() + "\" is not a valid design: line 3, column 7: "
              "unexpected element <oops>");
    EXPECT_EQ(fileContent(design()), bad);
    ASSERT_TRUE(serverEnds(design()));
    EXPECT_EQ(fileContent(design()), bad);
}

TEST_F(StandinEndToEnd, RepairedDesignOpensWithoutWaitingForTheFailedServer)
{
    // However long the idle time, a server whose design failed to load ends
    // with its last client, so the repaired file is read by a new server.
    ScopedEnv idle("LVX_STANDIN_IDLE_MS", "600000");
    lvxtest::server_client::writeTextFile(design(), "<design formatVersion=\"2\"><oops/></design>");
    ASSERT_FALSE(connect(design(), false));
    ASSERT_TRUE(serverEnds(design()));

    writeDesign(design(), DesignModel::withDevices({"MCU-1"}));
    auto connection = connect(design(), false);
    ASSERT_TRUE(connection) << connection.error().fullText();
    EXPECT_EQ(partNumbers(*connection.value()), std::vector<std::string>{"MCU-1"});
}

TEST_F(StandinEndToEnd, LibrariesComeFromTheEnvironmentOrTheDesignsHint)
{
    DesignModel model = DesignModel::withDevices({"MCU-1"});
    model.deviceLibraryHintPath = "../libs/hinted";
    writeDesign(design(), model);
    {
        auto connection = connect(design(), false);
        ASSERT_TRUE(connection) << connection.error().fullText();
        std::vector<std::string> libraries;
        connection.value()->getDeviceLibraryPaths(libraries);
        const std::string hinted = QDir::cleanPath(m_root.filePath("../libs/hinted")).toStdString();
        EXPECT_EQ(libraries, std::vector<std::string>{hinted});
        EXPECT_EQ(lockOf(design())->libraries, std::vector<std::filesystem::path>{hinted});
    }
    ASSERT_TRUE(serverEnds(design()));

    // The tools environment hands its libraries on joined by ",".
    ScopedEnv libraries("LVX_DEVICE_LIBRARY_PATHS", "/opt/libs/a/devicesupport.xml,/opt/libs/b/props.json");
    auto connection = connect(design(), false);
    ASSERT_TRUE(connection) << connection.error().fullText();
    std::vector<std::string> paths;
    connection.value()->getDeviceLibraryPaths(paths);
    EXPECT_EQ(paths, (std::vector<std::string>{"/opt/libs/a/devicesupport.xml", "/opt/libs/b/props.json"}));
    EXPECT_EQ(lockOf(design())->libraries,
              (std::vector<std::filesystem::path>{"/opt/libs/a/devicesupport.xml", "/opt/libs/b/props.json"}));
}

struct CallFault
{
    const char* name;
    const char* faults;
    std::function<void(rpc::ConfiguratorServerThriftIf&)> check;
};

void expectError(const rpc::Response& response, const char* message)
{
    EXPECT_EQ(response.type, rpc::ResponseType::ERROR);
    EXPECT_EQ(response.message, message);
}

// One server start per case; none of them changes the design file.
class ScriptedFaults : public StandinEndToEnd, public ::testing::WithParamInterface<CallFault>
{
};

TEST_P(ScriptedFaults, ShowInTheirCall)
{
    DesignModel model = DesignModel::withDevices({"MCU-1"});
    model.personalities = {{"device0", "uart[0]", "uart-1.0", {}}};
    writeDesign(design(), model);
    const QByteArray before = fileContent(design());
    ScopedEnv faults("LVX_STANDIN_FAULTS", GetParam().faults);
    auto connection = connect(design(), false);
    ASSERT_TRUE(connection) << connection.error().fullText();
    GetParam().check(*connection.value());
    EXPECT_EQ(fileContent(design()), before);
}

INSTANTIATE_TEST_SUITE_P(
    StandinEndToEnd, ScriptedFaults,
    ::testing::Values(CallFault {"RefuseSave", "refuse-save",
                                 [](rpc::ConfiguratorServerThriftIf& server) {
                                     rpc::Response response;
                                     server.saveFile(response, true);
                                     expectError(response, "Saving is refused (scripted fault).");
                                 }},
                      CallFault {"FailCodegen", "fail-codegen",
                                 [](rpc::ConfiguratorServerThriftIf& server) {
                                     rpc::Response response;
                                     server.generateCode(response, "");
                                     expectError(response, "Code generation failed (scripted fault).");
                                 }},
                      CallFault {"FailUpdate", "fail-update",
                                 [](rpc::ConfiguratorServerThriftIf& server) {
                                     rpc::UpdatePersonalitiesResponse response;
                                     server.updateAllPersonalities(response, false);
                                     ASSERT_EQ(response.migrationResults.size(), 1u);
                                     EXPECT_EQ(response.migrationResults[0].status, rpc::MigrationStatus::FAILED);
                                 }},
                      CallFault {"RefuseEdit", "refuse-edit",
                                 [](rpc::ConfiguratorServerThriftIf& server) {
                                     rpc::Response response;
                                     server.acquireEditPermission(response);
                                     expectError(response, "The edit permission is refused (scripted fault).");
                                 }},
                      CallFault {"BreakOnACall", "break-on=getNotices",
                                 [](rpc::ConfiguratorServerThriftIf& server) {
                                     std::vector<rpc::DeviceDesc> devices;
                                     server.getDevices(devices);
                                     ASSERT_EQ(devices.size(), 1u);
                                     EXPECT_EQ(devices[0].mpn, "MCU-1");
                                     std::vector<rpc::Notice> notices;
                                     EXPECT_THROW(server.getNotices(notices),
                                                  apache::thrift::transport::TTransportException);
                                 }}),
    [](const ::testing::TestParamInfo<CallFault>& info) { return std::string(info.param.name); });

// A silenced connection gets no answer: the client's call limit ends the
// call. The server still sees the client hang up, and ends.
TEST_F(StandinEndToEnd, SilencedConnectionIsNeverAnswered)
{
    writeDesign(design(), DesignModel::withDevices({"MCU-1"}));
    ScopedEnv faults("LVX_STANDIN_FAULTS", "silent-on=getNotices");
    // Scaled: the calls before the silenced one must fit in it.
    ScopedEnv limit("LVX_SERVER_CALL_TIMEOUT", std::to_string(lvxtest::scaledMs(1000)));
    {
        auto connection = connect(design(), false);
        ASSERT_TRUE(connection) << connection.error().fullText();
        EXPECT_EQ(partNumbers(*connection.value()), std::vector<std::string>{"MCU-1"});
        std::vector<rpc::Notice> notices;
        try {
            connection.value()->getNotices(notices);
            ADD_FAILURE() << "the silenced call was answered";
        } catch (const apache::thrift::transport::TTransportException& exception) {
            EXPECT_EQ(exception.getType(), apache::thrift::transport::TTransportException::TIMED_OUT)
                << exception.what();
        }
    }
    EXPECT_TRUE(serverEnds(design()));
}

TEST_F(StandinEndToEnd, ScriptedStartFaults)
{
    writeDesign(design(), DesignModel::withDevices({"MCU-1"}));
    {
        ScopedEnv faults("LVX_STANDIN_FAULTS", "exit=7");
        auto connection = connect(design(), false);
        ASSERT_FALSE(connection);
        EXPECT_EQ(connection.error().code, client::make_error_code(Errc::SERVER_START_FAILED));
        EXPECT_EQ(connection.error().message, "code 7");
    }
    {
        // Without its lock the server cannot be found: the launch times out
        // after the wait this test chooses (short: it is what is tested).
        ScopedEnv faults("LVX_STANDIN_FAULTS", "no-lock");
        auto connection = connect(design(), false, {}, nullptr, 4, std::chrono::milliseconds(500));
        ASSERT_FALSE(connection);
        EXPECT_EQ(connection.error().code, client::make_error_code(Errc::SERVER_START_FAILED));
        EXPECT_EQ(connection.error().message, "Connection timed out");
        EXPECT_FALSE(std::filesystem::exists(client::designLockFilePath(design())));
    }
}

// The client reads the lock and connects some time after the server wrote
// it; a loaded machine can make that longer than any idle time. With none
// at all, the server would end before its client could come, but it waits
// for the process that started it.
TEST_F(StandinEndToEnd, ServerWaitsForTheClientThatStartedItHoweverShortTheIdleTime)
{
    ScopedEnv idle("LVX_STANDIN_IDLE_MS", "0");
    auto connection = connect(design(), true, {"MCU-1"});
    ASSERT_TRUE(connection) << connection.error().fullText();
    EXPECT_EQ(partNumbers(*connection.value()), std::vector<std::string>{"MCU-1"});

    // Once that client has gone, the idle time holds again.
    connection = client::HardwareConfigClientError{};
    ASSERT_TRUE(serverEnds(design()));
    EXPECT_TRUE(fileContent(m_root.filePath("home/.cache/lvx/tesserad.log").toStdString())
                    .contains("No client for 0 ms; ending"));
}

// Once its starter has gone without connecting, a server waits only the
// idle time for a client: nobody else knows it is there.
TEST_F(StandinEndToEnd, ServerWhoseStarterHasGoneWaitsOnlyTheIdleTime)
{
    ScopedEnv idle("LVX_STANDIN_IDLE_MS", "0");
    // The starter ends once it has seen the lock, as a client giving up would.
    QProcess starter;
    starter.start("/bin/sh", {"-c",
                              "\"$0\" --config \"$1\" --create MCU-1 </dev/null >/dev/null 2>&1 &\n"
                              "while [ ! -e \"$1.lock\" ]; do sleep 0.01; done",
                              LVX_STANDIN_SERVER_EXE, QString::fromStdString(design().string())});
    ASSERT_TRUE(starter.waitForFinished(static_cast<int>(kPatience.count())));
    const std::filesystem::path log = m_root.filePath("home/.cache/lvx/tesserad.log").toStdString();
    ASSERT_TRUE(waitUntil([&] { return fileContent(log).contains("Stopped\n"); })) << fileContent(log).toStdString();
    EXPECT_TRUE(fileContent(log).contains("No client for 0 ms; ending")) << fileContent(log).toStdString();
    EXPECT_TRUE(serverEnds(design())); // the lock goes after the last log line
}

TEST_F(StandinEndToEnd, DesignSurvivesAServerKilledDuringSave)
{
    writeDesign(design(), DesignModel::withDevices({"OLD"}));
    const QByteArray before = fileContent(design());
    std::optional<client::ServerLockFile> lock;
    {
        ScopedEnv faults("LVX_STANDIN_FAULTS", "stall-save");
        auto connection = connect(design(), false);
        ASSERT_TRUE(connection) << connection.error().fullText();
        lock = lockOf(design());
        ASSERT_TRUE(lock);
        rpc::Response response;
        connection.value()->setDevices(response, {"NEW"});
        ASSERT_EQ(response.type, rpc::ResponseType::OK);

        // The save stops the server with the new content complete in its
        // temporary file; killing it then must leave the design as it was.
        bool saveFailed = false;
        std::thread saving([&] {
            try {
                rpc::Response saved;
                connection.value()->saveFile(saved, false);
            } catch (const apache::thrift::TException&) {
                saveFailed = true;
            }
        });
        const bool stopped = waitUntil([&] { return processState(lock->pid) == 'T'; });
        ::kill(static_cast<pid_t>(lock->pid), SIGKILL);
        saving.join();
        ASSERT_TRUE(stopped);
        EXPECT_TRUE(saveFailed);
    }
    ASSERT_TRUE(waitUntil([&] { return !client::isProcessRunning(lock->pid); }));
    EXPECT_EQ(fileContent(design()), before);

    // The dead server's lock is stale: the next open replaces it.
    auto reopened = connect(design(), false);
    ASSERT_TRUE(reopened) << reopened.error().fullText();
    EXPECT_EQ(partNumbers(*reopened.value()), std::vector<std::string>{"OLD"});
}

// A change that lands after the save's last look at the design, while the
// new content waits beside it, is what the design keeps: the save that
// would have written over it is refused, naming the file.
TEST_F(StandinEndToEnd, AChangeLandingDuringTheSaveIsKeptAndTheSaveRefused)
{
    struct Case
    {
        const char* what;
        std::function<void()> change;
        const char* reason;
    };
    const Case cases[] = {
        {"replaced by another file", [&] { writeDesign(design(), DesignModel::withDevices({"EDITOR"})); },
         "changed on disk"},
        {"written over in place",
         [&] {
             QFile file(QString::fromStdString(design().string()));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             ASSERT_GT(file.write(design_xml::serialize(DesignModel::withDevices({"IN-PLACE"}))), 0);
         },
         "changed on disk"},
        {"given a second name",
         [&] { std::filesystem::create_hard_link(design(), design("second.norda")); }, "hard links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(design("second.norda"));
        writeDesign(design(), DesignModel::withDevices({"OLD"}));
        ScopedEnv faults("LVX_STANDIN_FAULTS", "stall-save");
        auto connection = connect(design(), false);
        ASSERT_TRUE(connection) << connection.error().fullText();
        const std::optional<client::ServerLockFile> lock = lockOf(design());
        ASSERT_TRUE(lock);
        rpc::Response response;
        connection.value()->setDevices(response, {"NEW"});
        ASSERT_EQ(response.type, rpc::ResponseType::OK);

        rpc::Response saved;
        std::thread saving([&] { connection.value()->saveFile(saved, false); });
        const bool stopped = waitUntil([&] { return processState(lock->pid) == 'T'; });
        if (stopped)
            c.change();
        const QByteArray changed = fileContent(design());
        ::kill(static_cast<pid_t>(lock->pid), SIGCONT);
        saving.join();
        ASSERT_TRUE(stopped);

        EXPECT_EQ(saved.type, rpc::ResponseType::ERROR);
        for (const std::string& part : {design().string(), std::string(c.reason), std::string("it was not saved.")})
            EXPECT_NE(saved.message.find(part), std::string::npos) << saved.message;
        EXPECT_EQ(fileContent(design()), changed);
        if (std::filesystem::exists(design("second.norda")))
            EXPECT_TRUE(std::filesystem::equivalent(design(), design("second.norda"))) << "the link was split";
        // Nothing of the refused save stays beside the design.
        EXPECT_EQ(QDir(m_root.path()).entryList(QDir::Files | QDir::Hidden).filter(".saving"), QStringList());
        connection = client::HardwareConfigClientError{};
        ASSERT_TRUE(serverEnds(design()));
    }
}

// A design with another name (a hard link) is never saved: the save would
// give one name a new file and leave the other with the old content.
TEST_F(StandinEndToEnd, ADesignWithTwoNamesIsNotSaved)
{
    writeDesign(design(), DesignModel::withDevices({"OLD"}));
    std::filesystem::create_hard_link(design(), design("second.norda"));
    const QByteArray before = fileContent(design());
    auto connection = connect(design(), false);
    ASSERT_TRUE(connection) << connection.error().fullText();
    rpc::Response response;
    connection.value()->setDevices(response, {"NEW"});
    ASSERT_EQ(response.type, rpc::ResponseType::OK);
    connection.value()->saveFile(response, false);
    EXPECT_EQ(response.type, rpc::ResponseType::ERROR);
    for (const std::string& part : {design().string(), std::string("2 names (hard links)"),
                                    std::string("leave the others with the old content; it was not saved.")})
        EXPECT_NE(response.message.find(part), std::string::npos) << response.message;
    EXPECT_EQ(fileContent(design()), before);
    EXPECT_TRUE(std::filesystem::equivalent(design(), design("second.norda")));
    const QByteArray log = fileContent(m_root.filePath("home/.cache/lvx/tesserad.log").toStdString());
    EXPECT_TRUE(log.contains("Saves will be refused")) << log.toStdString();
}

// Whoever follows a new server's lock finds the design it created: the
// design is complete in place before the lock is written.
TEST_F(StandinEndToEnd, ACreatedDesignIsInPlaceBeforeItsLock)
{
    ScopedEnv faults("LVX_STANDIN_FAULTS", "stall-create");
    QProcess server;
    server.start(LVX_STANDIN_SERVER_EXE, {"--config", QString::fromStdString(design().string()), "--create", "MCU-1"});
    ASSERT_TRUE(server.waitForStarted());
    m_servers.push_back(std::uint32_t(server.processId()));
    const std::filesystem::path lockPath = client::designLockFilePath(design());
    // Stopped while writing the design: no lock may lead to it yet.
    ASSERT_TRUE(waitUntil([&] { return processState(std::uint32_t(server.processId())) == 'T'; }));
    EXPECT_FALSE(std::filesystem::exists(lockPath));
    ::kill(static_cast<pid_t>(server.processId()), SIGCONT);
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(lockPath); }));
    const Result<DesignModel> created = design_xml::readFile(QString::fromStdString(design().string()));
    ASSERT_TRUE(created.ok()) << created.error().toStdString();
    EXPECT_EQ(created.value().partNumbers(), QStringList{"MCU-1"});
    server.kill();
    server.waitForFinished();
}

// The calls of a command-line build that opens an older design with edit
// permission and expected devices, changes its devices through the notice's
// fix-it, updates, saves (refused, then forced), generates code and closes.
TEST_F(StandinEndToEnd, BuildRunSequence)
{
    DesignModel older = DesignModel::withDevices({"OLD"});
    older.formatVersion = 1;
    writeDesign(design(), older);
    auto connection = connect(design(), false);
    ASSERT_TRUE(connection) << connection.error().fullText();
    rpc::ConfiguratorServerThriftIf& server = *connection.value();

    rpc::FilePropertyMessages properties;
    server.getFilePropertyMessages(properties);
    ASSERT_TRUE(properties.__isset.warningFormatChangeOnSaveMsg);
    rpc::Response response;
    server.acquireEditPermission(response);
    EXPECT_EQ(response.type, rpc::ResponseType::OK);
    server.setMpnsToVerify(response, {"NEW-1", "NEW-2"});
    EXPECT_EQ(response.type, rpc::ResponseType::OK);
    rpc::LocationInfo memory;
    server.getMemoryLocation(memory, "device0");
    EXPECT_EQ(memory.id, ""); // no memory export is asked for

    std::vector<rpc::Notice> notices;
    server.getNotices(notices);
    ASSERT_EQ(notices.size(), 1u);
    ASSERT_EQ(notices[0].fixits.size(), 1u);
    std::string snapshot;
    server.takeSnapshot(snapshot);
    server.applyFixits(response, notices[0].fixits);
    EXPECT_EQ(response.type, rpc::ResponseType::OK);
    std::vector<rpc::ServerMessage> messages;
    server.getServerMessages(messages);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].type, rpc::ServerMessageType::DEVICES_CHANGED);
    EXPECT_EQ(messages[0].deviceMapping, (std::map<std::string, std::string>{{"device0", "NEW-1"}}));
    EXPECT_EQ(messages[1].type, rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED);
    EXPECT_EQ(partNumbers(server), (std::vector<std::string>{"NEW-1", "NEW-2"}));

    rpc::UpdatePersonalitiesResponse update;
    server.updateAllPersonalities(update, false);
    EXPECT_EQ(update.response.type, rpc::ResponseType::OK);

    // Without force the format change is refused with the same text the
    // open warned with, and the file stays as it was.
    const QByteArray before = fileContent(design());
    server.saveFile(response, false);
    EXPECT_EQ(response.type, rpc::ResponseType::ERROR);
    EXPECT_EQ(response.message, properties.warningFormatChangeOnSaveMsg);
    EXPECT_EQ(fileContent(design()), before);
    server.saveFile(response, true);
    EXPECT_EQ(response.type, rpc::ResponseType::OK);
    server.generateCode(response, "");
    EXPECT_EQ(response.type, rpc::ResponseType::OK);
    EXPECT_TRUE(fileContent(design().parent_path() / "GeneratedSource" / "design_config.h").contains("DESIGN_DEVICE_COUNT 2u"));
    server.getNotices(notices);
    EXPECT_TRUE(notices.empty());

    server.discardEditsAsync();
    connection = client::HardwareConfigClientError{};
    ASSERT_TRUE(serverEnds(design()));
    const Result<DesignModel> saved = design_xml::readFile(QString::fromStdString(design().string()));
    ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
    EXPECT_EQ(saved.value().formatVersion, kCurrentDesignFormatVersion);
    EXPECT_EQ(saved.value().partNumbers(), (QStringList{"NEW-1", "NEW-2"}));
}

TEST_F(StandinEndToEnd, SaveAndGenerateCodeWriteRealFiles)
{
    writeDesign(design(), DesignModel::withDevices({"OLD"}));
    auto connection = connect(design(), false);
    ASSERT_TRUE(connection) << connection.error().fullText();
    rpc::Response response;
    connection.value()->setDevices(response, {"NEW"});
    ASSERT_EQ(response.type, rpc::ResponseType::OK);
    EXPECT_TRUE(connection.value()->isFileModified());
    connection.value()->saveFile(response, false);
    ASSERT_EQ(response.type, rpc::ResponseType::OK);
    EXPECT_FALSE(connection.value()->isFileModified());
    EXPECT_EQ(design_xml::readFile(QString::fromStdString(design().string())).value().partNumbers(),
              QStringList{"NEW"});

    connection.value()->generateCode(response, "gen");
    ASSERT_EQ(response.type, rpc::ResponseType::OK);
    EXPECT_TRUE(fileContent(design().parent_path() / "gen" / "design_config.c").contains("\"NEW\""));

    std::string logFile;
    connection.value()->logFileName(logFile);
    EXPECT_TRUE(fileContent(logFile).contains("Saved"));
}

} // namespace
} // namespace lvx::standin
