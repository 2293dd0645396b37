#pragma once

// The interface of the debug-probe bridge library "zvbridge", which is loaded
// at run time. Only what the connection watcher calls is declared; the
// library's own object sits behind the table of virtual operations, whose
// order is fixed by the library. Unused positions are placeholders that are
// never called. There is no virtual destructor: it would take table positions
// of its own under the C++ ABI of GCC and Clang, and the library's object is
// never deleted by its users.

#include <cstddef>
#include <cstdint>

// A device as the bridge reports it; only the bulk id is read.
struct ZvBridgeDevice
{
    const char *bulkId; // NUL-terminated UTF-8
};
static_assert(offsetof(ZvBridgeDevice, bulkId) == 0);

// What the bridge knows about an opened device; only the data flag and the
// name are read, the leading bytes belong to the library.
struct ZvBridgeDeviceInfo
{
    unsigned char reserved[120];
    std::uint8_t hasData; // nonzero when the probe supplied its data
    const char *name;     // NUL-terminated UTF-8; null counts as empty
};
static_assert(offsetof(ZvBridgeDeviceInfo, hasData) == 120);
static_assert(offsetof(ZvBridgeDeviceInfo, name) == 128);

// Called on the bridge's own thread for every connect (true) and disconnect.
// `device` is valid only during the call.
using ZvBridgeDeviceCallback = void (*)(const ZvBridgeDevice *device, bool connected, void *context);

class ZvBridge
{
public:
    virtual void reservedSlot1() = 0;
    virtual std::int32_t initialize(std::int32_t mode, void *reserved) = 0;
    virtual void reservedSlot3() = 0;
    virtual std::int32_t getVersion(std::uint32_t *major, std::uint32_t *minor, std::uint32_t *patch,
                                    std::uint32_t *build) = 0;
    // The text of an error code; may be null.
    virtual const char *errorText(std::int32_t code) = 0;
    virtual std::int32_t setDeviceCallback(ZvBridgeDeviceCallback callback, void *context) = 0;
    virtual void reservedSlot7() = 0;
    // The number of records in `*devices`, to be handed to freeDeviceList.
    virtual std::int32_t getConnectedDevices(ZvBridgeDevice ***devices) = 0;
    virtual void freeDeviceList(ZvBridgeDevice **devices) = 0;
    virtual std::int32_t openDevice(const char *bulkId) = 0;
    virtual std::int32_t closeDevice() = 0;
    // The record of the open device; it stays the bridge's.
    virtual std::int32_t getDeviceInfo(ZvBridgeDeviceInfo **info) = 0;

protected:
    ZvBridge() = default;
    ~ZvBridge() = default;
    ZvBridge(const ZvBridge &) = delete;
    ZvBridge &operator=(const ZvBridge &) = delete;
};

// The library's entry point "createZvBridge".
using ZvBridgeFactory = ZvBridge *(*)();
