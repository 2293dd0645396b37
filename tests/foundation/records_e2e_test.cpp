// End to end through the stand-in server: the server's notice about
// unexpected devices becomes a notice with a fix-up, and the fix-up's fix-it,
// sent back, changes the design's devices.
#include "foundation/records/fixit.h"
#include "foundation/records/location.h"
#include "foundation/records/notice.h"
#include "foundation/records/noticefixup.h"
#include "foundation/records/noticetype.h"
#include "protocol/ConfiguratorServerThrift.h"
#include "server_client/serverconnection.h"
#include "tests/support/foundation/printers.h"
#include "tests/support/server_client/standinscope.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace norda::config_toolkit;
namespace client = norda::config_hw::client;
namespace rpc = norda::config_hw::rpcapi;
using lvxtest::server_client::StandinServerScope;

// The design manager's fix-up in small: applies its fix-it through the
// server.
class ServerFixup : public ZvNoticeFixup
{
public:
    // The server is held by reference, so the connection behind it must outlive the fix-up. The
    // fix-it is a copy of its own and needs neither the record nor the notice it came from.
    ServerFixup(rpc::ConfiguratorServerThriftIf &server, ZvFixit fixit)
        : m_server(server)
        , m_fixit(std::move(fixit))
    {}

    // The location is taken over and dropped: a change of the device list belongs to no place in
    // the design. Nothing is returned, so the server's answer stays in response for the test to
    // read.
    void apply(std::unique_ptr<ZvLocation> &&) override
    {
        m_server.applyFixits(response, toRpcFixitBatch(m_fixit).fixits);
    }
    QString description() const override { return m_fixit.description(); }
    bool isEqual(const ZvNoticeFixup &other) const override
    {
        // The cast holds only when other is a ServerFixup too, so a caller that goes straight to
        // isEqual must have settled the class first.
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
    std::filesystem::path design() const { return m_root.filePath("app.norda").toStdString(); }

    // Records a failure and returns an empty connection when connecting fails, so a caller must
    // assert on the result before using it. ADD_FAILURE is used because the ASSERT macros cannot
    // leave a function that returns a value.
    client::ServerConnection create(const std::vector<std::string> &partNumbers)
    {
        // Starts as an error, so a call that stores nothing counts as failed.
        client::ServerConnectionResult result = client::HardwareConfigClientError{};
        client::connectByServerPath(result, "records-e2e", LVX_STANDIN_SERVER_EXE, 4, design(), {}, true,
                                    partNumbers, nullptr, StandinServerScope::connectOptions());
        // Comes before the check of the result, so the scope also hears of the design when
        // connecting failed.
        m_standin.noteServerOf(design());
        if (!result) {
            ADD_FAILURE() << result.error().fullText();
            return nullptr;
        }
        return result.value();
    }

    // Must be declared before the scope, whose initialiser reads its path; in reverse order, the
    // directory is also removed last.
    QTemporaryDir m_root;
    StandinServerScope m_standin{m_root.path().toStdString()};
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
    // The design starts with a part number that is not among those verified below, which gives the
    // server a difference to report.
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

    // apply takes ownership of its location, so it gets a clone and the notice keeps its own.
    notice.fixups()[0]->apply(notice.location()->clone());
    EXPECT_EQ(fixup->response.type, rpc::ResponseType::OK) << fixup->response.message;
    EXPECT_EQ(partNumbersOf(server), (std::vector<std::string>{"NEW-1", "NEW-2"}));
    server.getNotices(records);
    EXPECT_TRUE(records.empty());
}

} // namespace
