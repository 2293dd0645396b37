// The design's small records and scope guards.
#include "design/designfilemanager.h"
#include "design/designundocommands.h"
#include "design/locationrecord.h"
#include "design/scopedguards.h"
#include "protocol/configurator_server_types.h"

#include <QCursor>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace norda::config_toolkit {
namespace {

namespace rpc = config_hw::rpcapi;

TEST(DesignLocationRecord, FromRpcKeepsTheTextsAndMapsTheDisplayMode)
{
    struct Case
    {
        const char *name;
        std::optional<rpc::LocationDisplayMode::type> mode;
        int expected;
    };
    const Case cases[] = {
        {"unset", std::nullopt, 0},
        {"static", rpc::LocationDisplayMode::STATIC, 1},
        {"dynamic", rpc::LocationDisplayMode::DYNAMIC, 2},
        {"unknown", static_cast<rpc::LocationDisplayMode::type>(9), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rpc::LocationInfo info;
        info.__set_deviceId("device0");
        info.__set_id("uart[0]");
        info.__set_displayName("UART 0");
        info.__set_displayPath("Serial/UART 0");
        info.__set_categoryName("Serial");
        info.__set_type("block");
        info.__set_idx(2);
        info.__set_maxIdx(3);
        if (c.mode) {
            info.__set_displayMode(*c.mode);
        }
        const ZvLocationRecord record = ZvLocationRecord::fromRpc(info);
        EXPECT_EQ(record.displayMode(), c.expected);
        EXPECT_EQ(record, ZvLocationRecord("uart[0]", "UART 0", {}, "Serial/UART 0", 2, 3, "block", "Serial",
                                           c.expected));
    }
}

TEST(DesignScopedGuards, FlagsAreLoweredOnlyByTheGuardThatRaisedThem)
{
    bool flag = false;
    {
        ZvScopedFlag outer(flag);
        EXPECT_TRUE(flag);
        {
            ZvScopedFlag inner(flag);
            EXPECT_TRUE(flag);
        }
        EXPECT_TRUE(flag);
    }
    EXPECT_FALSE(flag);
    {
        ZvScopedFlag unarmed(flag, false);
        EXPECT_FALSE(flag);
        flag = true;
    }
    EXPECT_TRUE(flag);
}

TEST(DesignScopedGuards, WaitCursorLastsForTheScope)
{
    {
        ZvWaitCursorGuard wait;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(DesignScopedGuards, ElapsedTimeMessages)
{
    struct Case
    {
        int maxMs;
        qint64 elapsed;
        bool expired;
        QString expected;
    };
    const Case cases[] = {
        {0, 75000, false, "Load. Elapsed 75000 ms (00:01:15)"},
        {0, 12, false, "Load. Elapsed 12 ms"},
        {500, 12, false, ""},
        {500, 3723000, true, "Load. Time expired. Elapsed 3723000 ms (01:02:03). Max = 500 ms"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.elapsed);
        EXPECT_EQ(ZvElapsedTimeLog::message(c.maxMs, "Load", c.elapsed, c.expired), c.expected);
    }
}

TEST(DesignUndoCommands, UnknownMigrationStatusesBecomeFailed)
{
    for (int status = -1; status < 9; ++status) {
        SCOPED_TRACE(status);
        const bool known = status == 0 || status == 1 || status == 2 || status == 4 || status == 5;
        EXPECT_EQ(knownMigrationStatus(status), known ? status : 3);
    }
}

TEST(DesignManagerInterface, CastNamesAndAClosedManager)
{
    ZvDesignFileManager manager;
    EXPECT_NE(manager.qt_metacast("norda::config_toolkit::ZvDesignFileManager"), nullptr);
    EXPECT_NE(manager.qt_metacast("norda::config_toolkit::ILvxDesignFileManager"), nullptr);
    EXPECT_NE(manager.qt_metacast("norda::config_toolkit::ZvFileManager"), nullptr);
    EXPECT_EQ(manager.catalog(), nullptr);
    EXPECT_FALSE(manager.isUndoEnabled());
    EXPECT_EQ(manager.getMemoryLocation("device0"), ZvLocationRecord());
    EXPECT_TRUE(manager.selectedDevices().empty());
    EXPECT_NE(manager.prompts(), nullptr);
    EXPECT_EQ(manager.prompts()->parent(), &manager);
}

} // namespace
} // namespace norda::config_toolkit
