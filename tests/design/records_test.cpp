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

namespace rpc = ::norda::config_hw::rpcapi;

TEST(DesignLocationRecord, FromRpcKeepsTheTextsAndMapsTheDisplayMode)
{
    struct Case
    {
        const char *name;
        std::optional<rpc::LocationDisplayMode::type> mode;
        int expected;
    };
    // A missing mode and a number outside the enum both end as 0. The cast to 9 stands for a value
    // this side doesn't know.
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
        // The setter also marks the optional field as present, so the unset case must skip the
        // call rather than pass a default.
        if (c.mode) {
            info.__set_displayMode(*c.mode);
        }
        const ZvLocationRecord record = ZvLocationRecord::fromRpc(info);
        EXPECT_EQ(record.displayMode(), c.expected);
        // One comparison covers the remaining fields. The empty list fits because no aliases come
        // with the location.
        EXPECT_EQ(record, ZvLocationRecord("uart[0]", "UART 0", {}, "Serial/UART 0", 2, 3, "block", "Serial",
                                           c.expected));
    }
}

// Nested guards on one flag: the inner one finds it already raised and leaves it so, and the flag
// falls when the outer guard ends. Otherwise the inner scope would clear it too early.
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
        // A guard built with false neither raises nor lowers the flag, so the value set inside the
        // scope survives its end.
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
        // The default lets most rows give four values; rows that test placeholders in the text add
        // a fifth.
        QString text = QStringLiteral("Load");
    };
    // A limit of 0 reports any duration here, while 12 ms under a limit of 500 gives no message.
    // The clock part appears for long times: 75000 ms is 1 min 15 s, and 3723000 ms is 1 h 2 min 3
    // s. Hours don't wrap at 24, so 360000000 ms reads 100:00:00.
    const Case cases[] = {
        {0, 75000, false, "Load. Elapsed 75000 ms (00:01:15)"},
        {0, 12, false, "Load. Elapsed 12 ms"},
        {0, 360000000, false, "Load. Elapsed 360000000 ms (100:00:00)"},
        {500, 12, false, ""},
        {500, 3723000, true, "Load. Time expired. Elapsed 3723000 ms (01:02:03). Max = 500 ms"},
        // The caller's text is quoted as written, placeholders and all.
        {500, 3723000, true, "Load %3 %1. Time expired. Elapsed 3723000 ms (01:02:03). Max = 500 ms",
         "Load %3 %1"},
        {0, 12, false, "Load %2. Elapsed 12 ms", "Load %2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " " + std::to_string(c.elapsed));
        EXPECT_EQ(ZvElapsedTimeLog::message(c.maxMs, c.text, c.elapsed, c.expired), c.expected);
    }
}

TEST(DesignUndoCommands, UnknownMigrationStatusesBecomeFailed)
{
    for (int status = -1; status < 9; ++status) {
        SCOPED_TRACE(status);
        // 3 is left out because it is the failed status itself and comes back as 3 on either path.
        // The range runs past both ends, from -1 to 8, to try numbers outside the known ones.
        const bool known = status == 0 || status == 1 || status == 2 || status == 4 || status == 5;
        EXPECT_EQ(knownMigrationStatus(status), known ? status : 3);
    }
}

// A manager that has opened nothing must still answer its queries with empty values rather than
// fail.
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
    // Being a QObject child of the manager, the prompts object is deleted together with it.
    EXPECT_EQ(manager.prompts()->parent(), &manager);
}

} // namespace
} // namespace norda::config_toolkit

#include "design/memoryregion.h"

using norda::config_toolkit::fitter::fitlib::ZvFitChipLocation;

namespace norda::config_toolkit {
namespace {

// Uses one string for all three fields, so a test can check a core by its id alone.
ZvCoreInfo core(const QString &id)
{
    ZvCoreInfo info;
    info.define = id;
    info.id = id;
    info.displayName = id;
    return info;
}

rpc::MemoryRegion protocolRegion()
{
    rpc::MemoryRegion region;
    region.__set_memoryId("flash");
    region.__set_name("app");
    region.__set_guid("g1");
    region.__set_address(0x1000);
    region.__set_size(0x200);
    // One core is repeated and one is not among the device's cores, so that conversion has both a
    // duplicate and an unknown name to drop.
    region.__set_cores({"CORE_NAME_M4_0", "CORE_NAME_M4_0", "CORE_NAME_NONE_9", "CORE_NAME_M0_1"});
    // 255 sets one bit more than the conversion keeps; the test below expects 127, the lower seven
    // bits.
    region.__set_editableFields(static_cast<rpc::MemoryRegionEditableField::type>(255));
    region.__set_requiredCapabilities(static_cast<rpc::MemoryRegionCapability::type>(5));
    return region;
}

TEST(DesignMemoryRegion, FromRpcKeepsKnownCoresOnceAndTheDefinedBits)
{
    const QList<ZvCoreInfo> deviceCores{core("CORE_NAME_M4_0"), core("CORE_NAME_M0_1")};
    const ZvMemoryRegion region = ZvMemoryRegion::fromRpc(protocolRegion(), deviceCores);
    ASSERT_EQ(region.cores().size(), 2u);
    // The M0 core comes first although the M4 core was listed first: the cores are kept sorted,
    // not in the order received. The protocol form made below has the same order.
    EXPECT_EQ(region.cores().begin()->id, "CORE_NAME_M0_1");
    EXPECT_EQ(region.editableFields(), 127);
    EXPECT_EQ(region.requiredCapabilities(), 5);
    EXPECT_EQ(region.address(), 0x1000u);
    EXPECT_FALSE(region.location().has_value());

    const rpc::MemoryRegion back = region.toRpc();
    EXPECT_EQ(back.cores, std::vector<std::string>({"CORE_NAME_M0_1", "CORE_NAME_M4_0"}));
    // The description was not set on the way in, yet goes back as present and empty. A missing
    // location, in contrast, stays unset.
    EXPECT_TRUE(back.__isset.description);
    EXPECT_EQ(back.description, "");
    EXPECT_FALSE(back.__isset.locationId);
    EXPECT_EQ(int(back.editableFields), 127);
}

TEST(DesignMemoryRegion, LocationsThatDoNotParseAreDropped)
{
    struct Case
    {
        const char *text;
        bool kept;
    };
    const Case cases[] = {{"mem[0].region[2]", true}, {"mem[", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        rpc::MemoryRegion protocol = protocolRegion();
        protocol.__set_locationId(c.text);
        // Passing no device cores is fine here, since parsing the location doesn't depend on them.
        const ZvMemoryRegion region = ZvMemoryRegion::fromRpc(protocol, {});
        EXPECT_EQ(region.location().has_value(), c.kept);
        const rpc::MemoryRegion back = region.toRpc();
        // A text that can't be parsed is not carried along: "mem[" goes in and the region sent
        // back has no location id.
        EXPECT_EQ(back.__isset.locationId, c.kept);
        if (c.kept) {
            EXPECT_EQ(back.locationId, c.text);
        }
    }
}

TEST(DesignMemoryRegion, OrderSkipsCoresAndLocation)
{
    const ZvMemoryRegion a("flash", {}, "a", 0x100, 4, "g", 1, 1, "", "", std::nullopt);
    // Differs from `a` in its cores and its location and in nothing else. Since neither sorts
    // before the other, a sorted set using this order would treat the two as duplicates.
    const ZvMemoryRegion b("flash", {core("X")}, "a", 0x100, 4, "g", 1, 1, "", "", ZvFitChipLocation("m", 0));
    const ZvMemoryRegion later("flash", {}, "a", 0x200, 4, "g", 1, 1, "", "", std::nullopt);
    // Its address is lower than the others', yet it sorts last, because the memory id is compared
    // before the address.
    const ZvMemoryRegion ram("ram", {}, "a", 0x0, 4, "g", 1, 1, "", "", std::nullopt);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(a < later);
    EXPECT_TRUE(later < ram);
    // The protocol form has to sort the same way as the record it came from.
    EXPECT_TRUE(later.toRpc() < ram.toRpc());
    EXPECT_FALSE(ram.toRpc() < later.toRpc());
}

} // namespace
} // namespace norda::config_toolkit
