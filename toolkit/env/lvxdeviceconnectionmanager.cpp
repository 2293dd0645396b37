/*
 * Starts the probe bridge and feeds two sources of probe news into onDeviceEvent: the list read
 * once at start-up and the bridge's callback. The constructor only loads the library; nothing is
 * watched until initZvBridge runs, which also settles whether there is a bridge at all, so the
 * helpers behind it use m_bridge without checking. For a new probe, deviceName asks the bridge for
 * its name before the probe is listed and announced. For one that leaves, the list entry supplies
 * the name and decides whether anything is announced.
 */
#include "toolkit/env/lvxdeviceconnectionmanager.h"

#include "toolkit/env/zvbridge.h"
#include "toolkit/statusconsolebase.h"

#include <QLibrary>
#include <QMetaObject>

#include <exception>

using varentek::lvx::shared_toolkit::ConsoleFlag;
using varentek::lvx::shared_toolkit::ConsoleMessageType;
using varentek::lvx::shared_toolkit::StatusConsoleBase;

namespace {

// What the bridge's initialize expects of its one client.
constexpr std::int32_t bridgeInitMode = 5;

} // namespace

LvxDeviceConnectionManager::LvxDeviceConnectionManager(StatusConsoleBase *console)
    : m_console(console)
{
    // The library stays loaded when the loader goes: the bridge lives as long
    // as the process. A missing bridge is reported by initZvBridge.
    QLibrary library(QStringLiteral("zvbridge"));
    if (!library.load())
        return;
    // Without the library or its entry point m_bridge keeps its null default, which initZvBridge
    // and the destructor both test.
    if (const auto factory = reinterpret_cast<ZvBridgeFactory>(library.resolve("createZvBridge")))
        m_bridge = factory();
}

LvxDeviceConnectionManager::~LvxDeviceConnectionManager()
{
    // Returns once no callback runs, and none runs afterwards; events already
    // handed to this thread go with the object.
    if (m_bridge && m_callbackRegistered)
        m_bridge->setDeviceCallback(nullptr, nullptr);
}

void LvxDeviceConnectionManager::initZvBridge()
{
    if (m_initialized)
        return;
    m_initialized = true;
    if (!m_bridge) {
        logError(tr("Unable to create ZvBridge."));
        return;
    }
    try {
        // Any code other than zero counts as failure; no callback is registered then, so the
        // destructor leaves the bridge alone.
        std::int32_t code = m_bridge->initialize(bridgeInitMode, nullptr);
        if (code != 0) {
            logError(QStringLiteral("Error while initializing ZvBridge: return=%1").arg(bridgeErrorText(code)));
            return;
        }
        // Set ahead of the call, so that the destructor withdraws the callback even if the
        // registration throws halfway. Registering comes before reportConnectedDevices reads its
        // list, which leaves no gap between the two; a probe that both report gets two entries.
        m_callbackRegistered = true;
        m_bridge->setDeviceCallback(&LvxDeviceConnectionManager::deviceCallback, this);
        std::uint32_t version[4] = {0, 0, 0, 0};
        // A failure here skips the list of present probes, but the callback stays registered and
        // later events are still handled.
        code = m_bridge->getVersion(&version[0], &version[1], &version[2], &version[3]);
        if (code != 0) {
            logError(QStringLiteral("Error while getting ZvBridge version: return=%1").arg(bridgeErrorText(code)));
            return;
        }
        logInfo(QStringLiteral("ZvBridge version: %1.%2.%3.%4")
                    .arg(QString::number(version[0]), QString::number(version[1]), QString::number(version[2]),
                         QString::number(version[3])));
    } catch (const std::exception &error) {
        logError(QStringLiteral("ZvBridge error: %1").arg(QString::fromUtf8(error.what())));
        return;
    }
    reportConnectedDevices();
}

void LvxDeviceConnectionManager::deviceCallback(const ZvBridgeDevice *device, bool connected, void *context)
{
    // The context is the `this` passed on registration in initZvBridge.
    auto *manager = static_cast<LvxDeviceConnectionManager *>(context);
    if (!manager || !device)
        return;
    // Runs on the bridge's thread, and the record is valid only during this
    // call: the event goes to the manager's thread with a copy of the id.
    const QByteArray bulkId(device->bulkId ? device->bulkId : "");
    QMetaObject::invokeMethod(
        manager,
        [manager, bulkId, connected] {
            // The record borrows the bytes of the captured copy, which lives as long as this
            // lambda, so the pointer holds for the whole call.
            const ZvBridgeDevice record{bulkId.constData()};
            manager->onDeviceEvent(&record, connected);
        },
        Qt::QueuedConnection);
}

void LvxDeviceConnectionManager::reportConnectedDevices()
{
    ZvBridgeDevice **devices = nullptr;
    const std::int32_t count = m_bridge->getConnectedDevices(&devices);
    // A null list or a count of zero or less gives no events. The list goes back to the bridge
    // only after the loop, because onDeviceEvent reads the records in it.
    for (std::int32_t i = 0; devices && i < count; ++i)
        onDeviceEvent(devices[i], true);
    m_bridge->freeDeviceList(devices);
}

void LvxDeviceConnectionManager::onDeviceEvent(const ZvBridgeDevice *device, bool connected)
{
    // A null id becomes an empty one. The bridge is asked with the raw bytes, while the list and
    // the signals use the decoded string.
    const QByteArray bulkIdUtf8(device->bulkId ? device->bulkId : "");
    const QString bulkId = QString::fromUtf8(bulkIdUtf8);
    if (connected) {
        const QString name = deviceName(bulkIdUtf8);
        logInfo(tr("Device connected: %1 (%2)").arg(name, bulkId));
        // Listed before the signal, so a directly connected slot already finds the probe in
        // connectedDevices(); on disconnect the entry is likewise gone before its signal.
        addDevice(bulkId, name);
        emit deviceConnected(bulkId, name);
        return;
    }
    // A probe that was never announced goes silently. The entry's presence
    // decides, not its name: a probe may call itself anything.
    const std::optional<DeviceEntry> entry = findDevice(bulkId);
    if (!entry)
        return;
    logInfo(QStringLiteral("Device disconnected: %1 (%2)").arg(entry->second, bulkId));
    removeDevice(bulkId);
    emit deviceDisconnected(bulkId);
}

// Falls back to "Unknown Device" with a warning on every failure, so a probe without a readable
// name is still listed and announced.
QString LvxDeviceConnectionManager::deviceName(const QByteArray &bulkId)
{
    const QString unknown = tr("Unknown Device");
    const std::int32_t openCode = m_bridge->openDevice(bulkId.constData());
    if (openCode != 0) {
        logWarning(tr("Unable to get device name: %1").arg(bridgeErrorText(openCode)));
        return unknown;
    }
    QString name = unknown;
    ZvBridgeDeviceInfo *info = nullptr;
    const std::int32_t infoCode = m_bridge->getDeviceInfo(&info);
    // Tested before the return code, which also keeps a null info away from the last branch. With
    // a null info and a nonzero code, the warning is therefore the one about missing data, not the
    // bridge's error text.
    if (!info || info->hasData == 0) {
        logWarning(tr("Unable to get device name: Probelink was unable to provide data for the device."));
    } else if (infoCode != 0) {
        logWarning(tr("Unable to get device name: %1").arg(bridgeErrorText(infoCode)));
    } else {
        const QString reported = QString::fromUtf8(info->name ? info->name : "");
        if (reported.isEmpty())
            logWarning(tr("Unable to get device name: empty Quix UID Info name."));
        else
            name = reported;
    }
    // Each successful openDevice is paired with this call, whichever branch ran; the name has been
    // copied into a QString by then.
    m_bridge->closeDevice();
    return name;
}

void LvxDeviceConnectionManager::addDevice(const QString &bulkId, const QString &name)
{
    m_connectedDevices.append({bulkId, name});
}

std::optional<LvxDeviceConnectionManager::DeviceEntry> LvxDeviceConnectionManager::findDevice(
    const QString &bulkId) const
{
    for (const DeviceEntry &entry : m_connectedDevices) {
        if (entry.first == bulkId)
            return entry;
    }
    return std::nullopt;
}

// Takes out the first match only. After two connect events for one id, the first disconnect leaves
// one entry, so a second disconnect is still found and announced.
void LvxDeviceConnectionManager::removeDevice(const QString &bulkId)
{
    for (qsizetype i = 0; i < m_connectedDevices.size(); ++i) {
        if (m_connectedDevices[i].first == bulkId) {
            m_connectedDevices.removeAt(i);
            return;
        }
    }
}

QString LvxDeviceConnectionManager::bridgeErrorText(int code) const
{
    const char *text = m_bridge->errorText(code);
    return QString::fromUtf8(text ? text : "");
}

void LvxDeviceConnectionManager::logError(const QString &text) const
{
    if (m_console)
        m_console->message(text, ConsoleMessageType::Error, ConsoleFlag::NoLog);
}

void LvxDeviceConnectionManager::logWarning(const QString &text) const
{
    if (m_console)
        m_console->message(text, ConsoleMessageType::Warning, ConsoleFlag::NoLog);
}

void LvxDeviceConnectionManager::logInfo(const QString &text) const
{
    if (m_console)
        m_console->message(text, ConsoleMessageType::Normal, ConsoleFlag::NoLog);
}
