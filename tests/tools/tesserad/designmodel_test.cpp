// Device replacement in the in-memory design: ids, kept personalities and
// the part-number migration reported to clients.
#include "tools/tesserad/designmodel.h"

#include <gtest/gtest.h>

namespace lvx::standin {
namespace {

// Gives each position one personality of its own, so the locations that survive a replacement show
// which positions were kept: "uart[0]" belongs to device0 and "spi[0]" to device1.
DesignModel twoDeviceDesign()
{
    DesignModel model = DesignModel::withDevices({"A", "B"});
    model.personalities = {{"device0", "uart[0]", "uart-1.0", {{"baud", "9600"}}},
                           {"device1", "spi[0]", "spi-2.0", {}}};
    return model;
}

TEST(DesignModel, NewDesignNamesDevicesByPosition)
{
    const DesignModel model = DesignModel::withDevices({"MAIN", "CO1", "CO2"});
    const QList<DesignDevice> expected = {
        {"device0", "MAIN", "mcu"}, {"device1", "CO1", "coprocessor"}, {"device2", "CO2", "coprocessor"}};
    EXPECT_EQ(model.devices, expected);
    EXPECT_EQ(model.formatVersion, kCurrentDesignFormatVersion);
    EXPECT_TRUE(model.personalities.isEmpty());
}

TEST(DesignModel, ReplaceDevicesKeepsOnlyUnchangedPositions)
{
    struct Case
    {
        const char* name;
        QStringList newParts;
        QStringList expectedIds;
        QStringList expectedPersonalityLocations;
        DeviceMigration expectedMigration;
        // Stands last with a default so that a row may leave it out. It needs one entry for each
        // device of twoDeviceDesign(), because the loop below indexes it by device.
        QStringList oldParts = {"A", "B"};
    };
    // Part numbers are compared position by position, not looked up in the list. In "swapped
    // order" both A and B are still there, but position 0 goes from A to B and position 1 from B
    // to A, so both personalities go. The migration lists old ids that still exist: "device added"
    // has no entry for device2, and "coprocessor dropped" has none for device1.
    const Case cases[] = {
        {"same list", {"A", "B"}, {"device0", "device1"}, {"uart[0]", "spi[0]"},
         {{"device0", "A"}, {"device1", "B"}}},
        {"main changed", {"X", "B"}, {"device0", "device1"}, {"spi[0]"}, {{"device0", "X"}, {"device1", "B"}}},
        {"coprocessor dropped", {"A"}, {"device0"}, {"uart[0]"}, {{"device0", "A"}}},
        {"device added", {"A", "B", "C"}, {"device0", "device1", "device2"}, {"uart[0]", "spi[0]"},
         {{"device0", "A"}, {"device1", "B"}}},
        {"swapped order", {"B", "A"}, {"device0", "device1"}, {}, {{"device0", "B"}, {"device1", "A"}}},
        {"emptied", {}, {}, {}, {}},
        {"two devices of one part number", {"B", "C"}, {"device0", "device1"}, {"uart[0]"},
         {{"device0", "B"}, {"device1", "C"}}, {"B", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesignModel model = twoDeviceDesign();
        for (qsizetype i = 0; i < model.devices.size(); ++i)
            model.devices[i].mpn = c.oldParts[i];
        const DeviceMigration migration = model.replaceDevices(c.newParts);
        QStringList ids;
        for (const DesignDevice& device : model.devices)
            ids.append(device.id);
        QStringList locations;
        for (const DesignPersonality& personality : model.personalities)
            locations.append(personality.locationId);
        EXPECT_EQ(model.partNumbers(), c.newParts);
        EXPECT_EQ(ids, c.expectedIds);
        EXPECT_EQ(locations, c.expectedPersonalityLocations);
        EXPECT_EQ(migration, c.expectedMigration);
    }
}

TEST(DesignModel, NewDeviceNeverTakesTheIdOfAKeptOne)
{
    // A file may name its devices freely; a kept device's id stays unique.
    DesignModel model;
    model.devices = {{"device1", "A", "mcu"}};
    // By position the added device would be "device1", which the kept first device already uses,
    // so the next free number is expected.
    model.replaceDevices({"A", "B"});
    ASSERT_EQ(model.devices.size(), 2);
    EXPECT_EQ(model.devices[0].id, "device1");
    EXPECT_EQ(model.devices[1].id, "device2");
}

} // namespace
} // namespace lvx::standin
