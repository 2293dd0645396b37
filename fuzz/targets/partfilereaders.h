#pragma once

// Every reader of a single part file, as READER(name, function, document of
// the device database tests, what a missing or misnamed root does: fails or
// throws XmlParseException), for the part_file target and its seed writer.
// The order is the target's: do not reorder, seeds name a reader by its
// place.
#define LVX_PART_FILE_READERS(READER)                                                                   \
    READER(amuxbus, readAmuxBusFile, amuxBusDocument(), fails)                                          \
    READER(clocks, readClockLayoutFile, clockLayoutDocument(3), fails)                                  \
    READER(connections, readConnectionsFile, connectionsDocument(), throws)                             \
    READER(dsis, readDsiLayoutFile, dsiLayoutDocument(), fails)                                         \
    READER(features, readDeviceFeaturesFile, deviceFeaturesDocument(), fails)                           \
    READER(interrupts, readInterruptLayoutFile, interruptLayoutDocument(), fails)                       \
    READER(ipblocks, readIpBlocksFile, ipBlocksDocument(), fails)                                       \
    READER(ipconnectivity, readIpConnectivityFile, ipConnectivityDocument(5), fails)                    \
    READER(memoryprotection, readMemoryProtectionFile, memoryProtectionDocument(), fails)               \
    READER(modulepackage, readModulePackageFile, modulePackageDocument(2), fails)                       \
    READER(mpclocations, readMpcLocationsFile, mpcLocationsDocument(), fails)                           \
    READER(pins, readPinsFile, pinsDocument(2), fails)                                                  \
    READER(triggers, readTriggerLayoutFile, triggerLayoutDocument(2), fails)                            \
    READER(woundings, readChipResourceWoundingsFile, woundingsDocument(), fails)
