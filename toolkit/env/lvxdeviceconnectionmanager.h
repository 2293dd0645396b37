#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <optional>

class ZvBridge;
struct ZvBridgeDevice;

namespace varentek::lvx::shared_toolkit {
class StatusConsoleBase;
}

// Watches debug probes coming and going through the bridge library
// "zvbridge", loaded at run time: keeps the connected probes with their names,
// writes each event to the status console and re-emits it as a signal.
//
// The bridge calls back on a thread of its own; every event is handed to the
// manager's thread, so the device list changes on that thread only and the
// signals come from it.
class LvxDeviceConnectionManager : public QObject
{
    Q_OBJECT

public:
    // (bulk id, name)
    using DeviceEntry = QPair<QString, QString>;

    // `console` is not owned and may be null (messages are then dropped).
    explicit LvxDeviceConnectionManager(varentek::lvx::shared_toolkit::StatusConsoleBase *console);
    ~LvxDeviceConnectionManager() override;

    // In the order of their connect events; a probe reported twice is listed twice.
    const QList<DeviceEntry> &connectedDevices() const { return m_connectedDevices; }

public slots:
    // Starts the bridge and reports the probes already present; only the
    // first call does anything, whatever its outcome.
    void initZvBridge();

signals:
    void deviceConnected(const QString &deviceBulkId, const QString &deviceName);
    void deviceDisconnected(const QString &deviceBulkId);

private:
    static void deviceCallback(const ZvBridgeDevice *device, bool connected, void *context);
    void onDeviceEvent(const ZvBridgeDevice *device, bool connected);
    void reportConnectedDevices();
    QString deviceName(const QByteArray &bulkId);
    void addDevice(const QString &bulkId, const QString &name);
    std::optional<DeviceEntry> findDevice(const QString &bulkId) const;
    void removeDevice(const QString &bulkId);
    QString bridgeErrorText(int code) const;

    void logError(const QString &text) const;
    void logWarning(const QString &text) const;
    void logInfo(const QString &text) const;

    ZvBridge *m_bridge = nullptr; // the library's; never deleted
    bool m_initialized = false;
    bool m_callbackRegistered = false;
    varentek::lvx::shared_toolkit::StatusConsoleBase *m_console = nullptr;
    QList<DeviceEntry> m_connectedDevices;
};
