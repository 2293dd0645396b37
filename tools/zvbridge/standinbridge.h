#pragma once

#include "toolkit/env/zvbridge.h"
#include "tools/zvbridge/probescan.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zvbridge_standin {

// The bridge of the Linux stand-in: finds probes by polling sysfs on a thread
// of its own and calls the registered callback there for every probe that
// comes or goes. initialize (re)reads its settings from the environment:
//   ZVBRIDGE_SYSFS_ROOT  replaces "/sys"
//   ZVBRIDGE_PROBE_IDS   the "vendor:product" pairs that count as probes
//   ZVBRIDGE_POLL_MS     the polling interval (default 500)
//   ZVBRIDGE_FAULT       test hook: "initialize" or "getVersion" fails,
//                        "throw" makes getVersion throw std::runtime_error,
//                        "getDeviceInfo" fails without giving a record
//   ZVBRIDGE_TRACE       test hook: a file that gets one line per call
class StandInBridge final : public ZvBridge
{
public:
    StandInBridge();
    ~StandInBridge();

    void reservedSlot1() override;
    std::int32_t initialize(std::int32_t mode, void *reserved) override;
    void reservedSlot3() override;
    std::int32_t getVersion(std::uint32_t *major, std::uint32_t *minor, std::uint32_t *patch,
                            std::uint32_t *build) override;
    const char *errorText(std::int32_t code) override;
    std::int32_t setDeviceCallback(ZvBridgeDeviceCallback callback, void *context) override;
    void reservedSlot7() override;
    std::int32_t getConnectedDevices(ZvBridgeDevice ***devices) override;
    void freeDeviceList(ZvBridgeDevice **devices) override;
    std::int32_t openDevice(const char *bulkId) override;
    std::int32_t closeDevice() override;
    std::int32_t getDeviceInfo(ZvBridgeDeviceInfo **info) override;

private:
    enum class Fault { None, Initialize, GetVersion, Throw, GetDeviceInfo };
    struct DeviceList;

    void trace(const std::string &line);
    void startPolling();
    void stopPolling();
    void pollLoop();
    void pollOnce();

    // Settings, read by initialize on the caller's thread before polling starts.
    std::filesystem::path m_sysfsRoot;
    std::vector<UsbId> m_probeIds;
    std::chrono::milliseconds m_pollInterval{500};
    Fault m_fault = Fault::None;
    std::string m_traceFile;
    std::mutex m_traceMutex;

    // The known probes and the callback; held while the callback runs, so
    // that setDeviceCallback waits for a running one.
    std::mutex m_mutex;
    std::atomic<bool> m_initialized = false; // also read without the lock, from a callback

    std::vector<UsbDevice> m_known;
    ZvBridgeDeviceCallback m_callback = nullptr;
    void *m_context = nullptr;
    std::map<ZvBridgeDevice **, std::unique_ptr<DeviceList>> m_lists;

    std::thread m_poller;
    std::mutex m_stopMutex;
    std::condition_variable m_stopCondition;
    bool m_stop = false;

    // The open device and its record; used by the client's thread.
    std::mutex m_openMutex;
    std::optional<UsbDevice> m_openDevice;
    ZvBridgeDeviceInfo m_info{};
    std::string m_infoName;
};

} // namespace zvbridge_standin
