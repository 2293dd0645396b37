#pragma once

// Every reader of a single part file, as READER(name, function, header
// document of the device database tests), for the part_file target and its
// seed writer. The order is the target's: do not reorder, seeds name a
// reader by its place.
#define LVX_PART_FILE_READERS(READER)                                                                   \
    READER(amuxbus, readAmuxBusFile, amuxBusDocument())                                                 \
    READER(clocks, readClockLayoutFile, clockLayoutDocument(3))                                         \
    READER(connections, readConnectionsFile, connectionsDocument())                                     \
    READER(dsis, readDsiLayoutFile, dsiLayoutDocument())                                                \
    READER(features, readDeviceFeaturesFile, deviceFeaturesDocument())                                  \
    READER(interrupts, readInterruptLayoutFile, interruptLayoutDocument())                              \
    READER(ipblocks, readIpBlocksFile, ipBlocksDocument())                                              \
    READER(ipconnectivity, readIpConnectivityFile, ipConnectivityDocument(5))                           \
    READER(memoryprotection, readMemoryProtectionFile, memoryProtectionDocument())                      \
    READER(modulepackage, readModulePackageFile, modulePackageDocument(2))                              \
    READER(mpclocations, readMpcLocationsFile, mpcLocationsDocument())                                  \
    READER(pins, readPinsFile, pinsDocument(2))                                                         \
    READER(triggers, readTriggerLayoutFile, triggerLayoutDocument(2))                                   \
    READER(woundings, readChipResourceWoundingsFile, woundingsDocument())
