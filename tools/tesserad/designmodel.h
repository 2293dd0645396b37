#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace lvx::standin {

// Format versions of the design file. An older file opens; saving it writes
// the current version, which older tools cannot read.
inline constexpr int kOldestDesignFormatVersion = 1;
inline constexpr int kCurrentDesignFormatVersion = 2;

struct DesignDevice
{
    QString id;
    QString mpn;
    QString category;

    bool operator==(const DesignDevice&) const = default;
};

struct DesignPersonality
{
    QString deviceId;
    QString locationId;
    QString templateId;
    QMap<QString, QString> parameters;

    bool operator==(const DesignPersonality&) const = default;
};

// What became of each position of the device list in a change of devices:
// the id of the device it held to the part number it holds now. Keyed by the
// id, since two devices may share a part number.
using DeviceMigration = QMap<QString, QString>;

// The whole content of one design, as the server holds it in memory.
struct DesignModel
{
    int formatVersion = kCurrentDesignFormatVersion;
    QString deviceLibraryHintPath;
    QList<DesignDevice> devices;
    QList<DesignPersonality> personalities;

    // The design's content; the index below is no part of it.
    bool operator==(const DesignModel& other) const;

    static DesignModel withDevices(const QStringList& partNumbers);

    QStringList partNumbers() const;
    // By id, at the cost of a hash look-up: a client asks once per device,
    // a read once per personality.
    const DesignDevice* findDevice(const QString& id) const;

    // Replaces the device list. A position that keeps its part number keeps
    // its id and personalities; the personalities of any other position go.
    DeviceMigration replaceDevices(const QStringList& partNumbers);

private:
    // The positions of `devices` by id, built at the first look after the
    // list changed. It keeps a shared copy of the list it indexes: any change
    // of `devices` detaches the list from that copy, which makes it stale.
    struct DeviceIndex
    {
        QList<DesignDevice> indexed;
        QHash<QString, qsizetype> positions;
    };
    mutable DeviceIndex m_deviceIndex;
};

} // namespace lvx::standin
