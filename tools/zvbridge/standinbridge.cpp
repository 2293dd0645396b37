/*
 * Scans sysfs for probes and tells a client which ones are there, which come or go, and what the
 * opened one is called. A successful initialize reads the settings, stores a first scan in m_known
 * and starts a thread; each later scan is compared with m_known and the differences go to the
 * callback. openDevice needs that initialize first, and getDeviceInfo needs an open device.
 * m_mutex guards the known probes, the callback and the lists handed out, m_openMutex the open
 * device and its record, m_stopMutex the stop flag.
 */
#include "tools/zvbridge/standinbridge.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace zvbridge_standin {

namespace {

enum ErrorCode : std::int32_t {
    Success = 0,
    UnsupportedMode = 1,
    InitializeFault = 2,
    VersionFault = 3,
    DeviceGone = 4,
    NoOpenDevice = 5,
    NotInitialized = 6,
    DeviceInfoFault = 7,
};

// The one mode of initialize that the stand-in knows.
constexpr std::int32_t supportedMode = 5;
constexpr std::uint32_t version[4] = {1, 2, 3, 4};

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::chrono::milliseconds pollIntervalFromEnvironment()
{
    const std::string text = environment("ZVBRIDGE_POLL_MS");
    unsigned int milliseconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
    // The whole text must be a positive number: "250" gives 250 ms, while "250ms" stops short of
    // the end and falls back to 500, as do "0", "-5" and a value too large for unsigned int. Zero
    // is refused because the polling loop would then scan without a pause.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || milliseconds == 0)
        return std::chrono::milliseconds(500);
    return std::chrono::milliseconds(milliseconds);
}

// Folder and serial together make the identity. A probe replugged into another folder therefore
// counts as one removal and one arrival, while a changed product text alone is no event.
bool sameDevice(const UsbDevice &a, const UsbDevice &b)
{
    return a.folderName == b.folderName && a.serial == b.serial;
}

bool contains(const std::vector<UsbDevice> &devices, const UsbDevice &device)
{
    for (const UsbDevice &candidate : devices) {
        if (sameDevice(candidate, device))
            return true;
    }
    return false;
}

} // namespace

// One answer of getConnectedDevices; the pointer array ends with a null entry,
// so that it is never null itself.
struct StandInBridge::DeviceList
{
    // Each vector points into the one before it: records hold c_str() of ids, pointers hold
    // addresses of records. Each must be complete before the next is filled, since a reallocation
    // would leave dangling pointers.
    std::vector<std::string> ids;
    std::vector<ZvBridgeDevice> records;
    std::vector<ZvBridgeDevice *> pointers;
};

StandInBridge::StandInBridge() = default;

StandInBridge::~StandInBridge()
{
    stopPolling();
}

void StandInBridge::reservedSlot1() {}
void StandInBridge::reservedSlot3() {}
void StandInBridge::reservedSlot7() {}

void StandInBridge::trace(const std::string &line)
{
    std::lock_guard lock(m_traceMutex);
    if (m_traceFile.empty())
        return;
    // Opened and closed for each line, so the text has left the stream's buffer when the call
    // returns.
    std::ofstream(m_traceFile, std::ios::app) << line << '\n';
}

std::int32_t StandInBridge::initialize(std::int32_t mode, void *)
{
    // The polling thread reads the root, the ids and the interval without a lock, so it must have
    // ended before they change. This joins that thread, so initialize must not be called from the
    // device callback. A return before startPolling leaves the bridge uninitialized and without
    // polling; a registered callback is kept.
    stopPolling();
    {
        std::lock_guard lock(m_mutex);
        m_initialized = false;
        m_known.clear();
    }
    {
        std::lock_guard lock(m_traceMutex);
        m_traceFile = environment("ZVBRIDGE_TRACE");
    }
    trace("initialize " + std::to_string(mode));
    if (mode != supportedMode)
        return UnsupportedMode;
    const std::string fault = environment("ZVBRIDGE_FAULT");
    m_fault = fault == "initialize" ? Fault::Initialize
        : fault == "getVersion"     ? Fault::GetVersion
        : fault == "throw"          ? Fault::Throw
        : fault == "getDeviceInfo"  ? Fault::GetDeviceInfo
                                    : Fault::None;
    if (m_fault == Fault::Initialize)
        return InitializeFault;

    const std::string root = environment("ZVBRIDGE_SYSFS_ROOT");
    m_sysfsRoot = root.empty() ? std::filesystem::path("/sys") : std::filesystem::path(root);
    m_probeIds = parseProbeIds(environment("ZVBRIDGE_PROBE_IDS"));
    m_pollInterval = pollIntervalFromEnvironment();
    {
        // Probes present now are listed by getConnectedDevices, not announced.
        std::vector<UsbDevice> present = scanProbes(m_sysfsRoot, m_probeIds);
        std::lock_guard lock(m_mutex);
        m_known = std::move(present);
        m_initialized = true;
    }
    startPolling();
    return Success;
}

std::int32_t StandInBridge::getVersion(std::uint32_t *major, std::uint32_t *minor, std::uint32_t *patch,
                                       std::uint32_t *build)
{
    trace("getVersion");
    // The fault checks come before the outputs are written, so a failed call leaves them
    // untouched.
    if (m_fault == Fault::GetVersion)
        return VersionFault;
    if (m_fault == Fault::Throw)
        throw std::runtime_error("getVersion failed on request (ZVBRIDGE_FAULT=throw)");
    *major = version[0];
    *minor = version[1];
    *patch = version[2];
    *build = version[3];
    return Success;
}

const char *StandInBridge::errorText(std::int32_t code)
{
    switch (code) {
    case Success: return "Success.";
    case UnsupportedMode: return "Unsupported initialization mode.";
    case InitializeFault: return "Initialization failed on request (ZVBRIDGE_FAULT=initialize).";
    case VersionFault: return "The version is unavailable on request (ZVBRIDGE_FAULT=getVersion).";
    case DeviceGone: return "The device is no longer connected.";
    case NoOpenDevice: return "No device is open.";
    case NotInitialized: return "The bridge is not initialized.";
    case DeviceInfoFault: return "No device data on request (ZVBRIDGE_FAULT=getDeviceInfo).";
    default: return nullptr;
    }
}

// Once this returns, the previous callback is not called again, so its context may then be
// released. The mutex is not recursive: a callback must not call this, getConnectedDevices or
// freeDeviceList.
std::int32_t StandInBridge::setDeviceCallback(ZvBridgeDeviceCallback callback, void *context)
{
    trace(callback ? "setDeviceCallback" : "setDeviceCallback null");
    // Waits for a callback that is running on the polling thread.
    std::lock_guard lock(m_mutex);
    m_callback = callback;
    m_context = context;
    return Success;
}

std::int32_t StandInBridge::getConnectedDevices(ZvBridgeDevice ***devices)
{
    trace("getConnectedDevices");
    auto list = std::make_unique<DeviceList>();
    std::lock_guard lock(m_mutex);
    for (const UsbDevice &device : m_known)
        list->ids.push_back(device.serial);
    list->records.reserve(list->ids.size());
    for (const std::string &id : list->ids)
        list->records.push_back(ZvBridgeDevice{id.c_str()});
    for (ZvBridgeDevice &record : list->records)
        list->pointers.push_back(&record);
    list->pointers.push_back(nullptr);
    const auto count = static_cast<std::int32_t>(list->records.size());
    *devices = list->pointers.data();
    // Moving the unique_ptr leaves the DeviceList where it is, so the pointer given out stays
    // valid until freeDeviceList is called with it. The closing null entry also gives an empty
    // list an address of its own to serve as key.
    m_lists.emplace(*devices, std::move(list));
    return count;
}

void StandInBridge::freeDeviceList(ZvBridgeDevice **devices)
{
    trace("freeDeviceList");
    std::lock_guard lock(m_mutex);
    m_lists.erase(devices);
}

std::int32_t StandInBridge::openDevice(const char *bulkId)
{
    const std::string id = bulkId ? bulkId : "";
    trace("openDevice " + id);
    std::lock_guard openLock(m_openMutex);
    if (!m_initialized)
        return NotInitialized;
    // Any device opened before is closed here, even when the lookup below finds nothing.
    m_openDevice.reset();
    // Looked up afresh: the probe may have gone since it was listed.
    for (UsbDevice &device : scanProbes(m_sysfsRoot, m_probeIds)) {
        if (device.serial == id) {
            m_openDevice = std::move(device);
            return Success;
        }
    }
    return DeviceGone;
}

std::int32_t StandInBridge::closeDevice()
{
    trace("closeDevice");
    std::lock_guard openLock(m_openMutex);
    if (!m_openDevice)
        return NoOpenDevice;
    m_openDevice.reset();
    return Success;
}

std::int32_t StandInBridge::getDeviceInfo(ZvBridgeDeviceInfo **info)
{
    trace("getDeviceInfo");
    std::lock_guard openLock(m_openMutex);
    *info = nullptr;
    if (!m_openDevice)
        return NoOpenDevice;
    if (m_fault == Fault::GetDeviceInfo)
        return DeviceInfoFault;
    // The one record is reused: the next successful call overwrites what earlier pointers show.
    // m_infoName holds its own copy of the name, so closeDevice does not invalidate it. Without a
    // product text the call still succeeds, with hasData 0 and a null name.
    m_info = ZvBridgeDeviceInfo{};
    m_infoName = m_openDevice->product.value_or(std::string());
    m_info.hasData = m_openDevice->product ? 1 : 0;
    m_info.name = m_openDevice->product ? m_infoName.c_str() : nullptr;
    *info = &m_info;
    return Success;
}

void StandInBridge::startPolling()
{
    {
        std::lock_guard lock(m_stopMutex);
        m_stop = false;
    }
    m_poller = std::thread([this] { pollLoop(); });
}

void StandInBridge::stopPolling()
{
    {
        std::lock_guard lock(m_stopMutex);
        // Set under the mutex so that the change cannot fall between the loop's check of m_stop
        // and its wait, where the notification would be lost.
        m_stop = true;
    }
    m_stopCondition.notify_all();
    if (m_poller.joinable())
        m_poller.join();
}

void StandInBridge::pollLoop()
{
    std::unique_lock lock(m_stopMutex);
    // wait_for returns false when the interval has passed, which leads to a scan, and true once
    // m_stop is set, which ends the loop. The lock is released during the scan so that stopPolling
    // can set the flag meanwhile.
    while (!m_stopCondition.wait_for(lock, m_pollInterval, [this] { return m_stop; })) {
        lock.unlock();
        pollOnce();
        lock.lock();
    }
}

void StandInBridge::pollOnce()
{
    std::vector<UsbDevice> current = scanProbes(m_sysfsRoot, m_probeIds);
    // The list changes and its callbacks happen under one lock: whoever sees
    // the new list next knows that its events have been delivered.
    std::lock_guard lock(m_mutex);
    // Holds copies of the serials, because m_known is replaced before the callbacks run. Removals
    // come first, so a probe that changed folders is reported gone and then connected.
    std::vector<std::pair<std::string, bool>> events;
    for (const UsbDevice &device : m_known) {
        if (!contains(current, device))
            events.emplace_back(device.serial, false);
    }
    for (const UsbDevice &device : current) {
        if (!contains(m_known, device))
            events.emplace_back(device.serial, true);
    }
    m_known = std::move(current);
    // m_known is already updated here, so changes found while no callback is set are not reported
    // later.
    if (!m_callback)
        return;
    for (const auto &[id, connected] : events) {
        // The record and its id last only for this call; a callback that needs the id later must
        // copy it.
        const ZvBridgeDevice record{id.c_str()};
        m_callback(&record, connected, m_context);
    }
}

} // namespace zvbridge_standin

// The library's one bridge, alive until the process ends.
extern "C" __attribute__((visibility("default"))) ZvBridge *createZvBridge()
{
    static zvbridge_standin::StandInBridge bridge;
    return &bridge;
}
