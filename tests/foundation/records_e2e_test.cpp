// End to end through the stand-in server: the server's notice about
// unexpected devices becomes a notice with a fix-up, and the fix-up's fix-it,
// sent back, changes the design's devices.
#include "foundation/records/fixit.h"
#include "foundation/records/location.h"
#include "foundation/records/notice.h"
#include "foundation/records/noticefixup.h"
#include "foundation/records/noticetype.h"
#include "protocol/ConfiguratorServerThrift.h"
#include "server_client/lockfile.h"
#include "server_client/processliveness.h"
#include "server_client/serverconnection.h"
#include "tests/support/foundation/printers.h"
#include "tests/support/server_client/serverclientfixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace norda::config_toolkit;
namespace client = norda::config_hw::client;
namespace rpc = norda::config_hw::rpcapi;
using lvxtest::server_client::ScopedEnv;

// Upper bound for the server to do something; never reached when things work.
constexpr auto kServerPatience = std::chrono::seconds(30);

// The design manager's fix-up in small: applies its fix-it through the
// server.
class ServerFixup : public ZvNoticeFixup
{
public:
    ServerFixup(rpc::ConfiguratorServerThriftIf &server, ZvFixit fixit)
        : m_server(server)
        , m_fixit(std::move(fixit))
    {}

    void apply(std::unique_ptr<ZvLocation> &&) override
    {
        m_server.applyFixits(response, toRpcFixitBatch(m_fixit).fixits);
    }
    QString description() const override { return m_fixit.description(); }
    bool isEqual(const ZvNoticeFixup &other) const override
    {
        return static_cast<const ServerFixup &>(other).m_fixit == m_fixit;
    }

    rpc::Response response;

private:
    rpc::ConfiguratorServerThriftIf &m_server;
    ZvFixit m_fixit;
};

class RecordsEndToEnd : public ::testing::Test
{
protected:
    RecordsEndToEnd()
        : m_runtime("XDG_RUNTIME_DIR", m_root.filePath("run").toStdString())
        , m_cache("XDG_CACHE_HOME", m_root.filePath("cache").toStdString())
        , m_idle("LVX_STANDIN_IDLE_MS", "100")
        , m_faults("LVX_STANDIN_FAULTS", std::nullopt)
        , m_libraries("LVX_DEVICE_LIBRARY_PATHS", std::nullopt)
    {
        QDir().mkpath(m_root.filePath("run"));
        QFile::setPermissions(m_root.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    ~RecordsEndToEnd() override
    {
        // The server ends on its own once its last client has gone; one that
        // does not is ended here, so that none outlives the test.
        const std::filesystem::path lockPath = client::designLockFilePath(design());
        const auto deadline = std::chrono::steady_clock::now() + kServerPatience;
        while (std::filesystem::exists(lockPath) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (m_serverPid != 0 && client::isProcessRunning(m_serverPid))
            ::kill(pid_t(m_serverPid), SIGKILL);
    }

    std::filesystem::path design() const { return m_root.filePath("app.norda").toStdString(); }

    client::ServerConnection create(const std::vector<std::string> &partNumbers)
    {
        client::ConnectOptions waits;
        waits.connect = kServerPatience;
        waits.launch = kServerPatience;
        waits.launchWaits.lockPass = std::chrono::milliseconds(50);
        client::ServerConnectionResult result = client::HardwareConfigClientError{};
        client::connectByServerPath(result, "records-e2e", LVX_STANDIN_SERVER_EXE, 4, design(), {}, true,
                                    partNumbers, nullptr, waits);
        const auto lock = client::readLockFile(client::designLockFilePath(design()), std::chrono::milliseconds(0));
        if (lock)
            m_serverPid = lock.value().pid;
        if (!result) {
            ADD_FAILURE() << result.error().fullText();
            return nullptr;
        }
        return result.value();
    }

    QTemporaryDir m_root;
    ScopedEnv m_runtime;
    ScopedEnv m_cache;
    ScopedEnv m_idle;
    ScopedEnv m_faults;
    ScopedEnv m_libraries;
    std::uint32_t m_serverPid = 0;
};

std::vector<std::string> partNumbersOf(rpc::ConfiguratorServerThriftIf &server)
{
    std::vector<rpc::DeviceDesc> devices;
    server.getDevices(devices);
    std::vector<std::string> partNumbers;
    for (const rpc::DeviceDesc &device : devices)
        partNumbers.push_back(device.mpn);
    return partNumbers;
}

TEST_F(RecordsEndToEnd, DeviceCheckNoticeFixesTheDevices)
{
    client::ServerConnection connection = create({"OLD"});
    ASSERT_TRUE(connection);
    rpc::ConfiguratorServerThriftIf &server = *connection;
    rpc::Response response;
    server.acquireEditPermission(response);
    ASSERT_EQ(response.type, rpc::ResponseType::OK);
    server.setMpnsToVerify(response, {"NEW-1", "NEW-2"});
    ASSERT_EQ(response.type, rpc::ResponseType::OK);

    std::vector<rpc::Notice> records;
    server.getNotices(records);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].fixits.size(), 1u);

    const ZvFixit fixit(records[0].fixits[0]);
    ASSERT_EQ(fixit.changes().size(), 1u);
    EXPECT_EQ(fixit.description(), "Change devices to: NEW-1, NEW-2");
    EXPECT_EQ(fixit.changes()[0], setDevicesChange({"NEW-1", "NEW-2"}));

    const auto fixup = std::make_shared<ServerFixup>(server, fixit);
    const ZvNotice notice(records[0], {fixup});
    EXPECT_EQ(notice.type(), errorNoticeType());
    EXPECT_TRUE(notice.message().contains("NEW-1, NEW-2")) << notice.message().toStdString();
    ASSERT_EQ(notice.fixups().size(), 1);

    notice.fixups()[0]->apply(notice.location()->clone());
    EXPECT_EQ(fixup->response.type, rpc::ResponseType::OK) << fixup->response.message;
    EXPECT_EQ(partNumbersOf(server), (std::vector<std::string>{"NEW-1", "NEW-2"}));
    server.getNotices(records);
    EXPECT_TRUE(records.empty());
}

} // namespace
