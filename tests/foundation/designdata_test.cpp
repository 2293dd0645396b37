/*
 * Checks which devices ZvDeviceChecks reports, and that a ZvDesignData still carries its lists
 * when it is handled as its base, ZvOpenNewFileData.
 */
#include "foundation/designdata.h"

#include <gtest/gtest.h>

namespace norda::config_toolkit {
namespace {

TEST(DeviceChecks, DeviceListPrefersTheCompleteListOverMainAndCoprocessors)
{
    struct Case
    {
        const char *name;
        ZvDeviceChecks checks;
        QStringList expected;
    };
    const Case cases[] = {
        {"complete list wins", {"MAIN", {"CO"}, {"A", "B"}}, {"A", "B"}},
        {"main then coprocessors", {"MAIN", {"CO1", "CO2"}, {}}, {"MAIN", "CO1", "CO2"}},
        {"no main", {"", {"CO1", "CO2"}, {}}, {"CO1", "CO2"}},
        {"nothing", {}, {}},
    };
    // An empty main name must add no empty entry: {"", {"CO1", "CO2"}, {}} gives two names, not
    // three.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.checks.deviceList(), c.expected);
    }
}

TEST(DesignData, KeepsItsListsAndIsANewFileRecord)
{
    QStringList devices{"A", "B"};
    const ZvDesignData data(ZvOpenNewFileData::accepted, "/d/x.norda", std::move(devices), {});
    // The dynamic_cast below gets the derived record back from this base reference, so code handed
    // only the base can still reach the device lists.
    const ZvOpenNewFileData &base = data;
    EXPECT_EQ(base.result, 1);
    EXPECT_EQ(base.path, "/d/x.norda");
    EXPECT_EQ(data.devices, QStringList({"A", "B"}));
    EXPECT_TRUE(data.extra.isEmpty());
    EXPECT_NE(dynamic_cast<const ZvDesignData *>(&base), nullptr);
}

} // namespace
} // namespace norda::config_toolkit
