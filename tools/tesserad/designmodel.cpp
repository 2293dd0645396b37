#include "tools/tesserad/designmodel.h"

#include <QSet>

#include <algorithm>

namespace lvx::standin {
namespace {

// Devices are named by their position: the main device first.
QString deviceIdAt(qsizetype position)
{
    return QStringLiteral("device%1").arg(position);
}

QString categoryAt(qsizetype position)
{
    return position == 0 ? QStringLiteral("mcu") : QStringLiteral("coprocessor");
}

} // namespace

DesignModel DesignModel::withDevices(const QStringList& partNumbers)
{
    DesignModel model;
    model.replaceDevices(partNumbers);
    return model;
}

QStringList DesignModel::partNumbers() const
{
    QStringList result;
    for (const DesignDevice& device : devices)
        result.append(device.mpn);
    return result;
}

bool DesignModel::operator==(const DesignModel& other) const
{
    return formatVersion == other.formatVersion && deviceLibraryHintPath == other.deviceLibraryHintPath
           && devices == other.devices && personalities == other.personalities;
}

const DesignDevice* DesignModel::findDevice(const QString& id) const
{
    if (!m_deviceIndex.indexed.isSharedWith(devices) || m_deviceIndex.indexed.size() != devices.size()) {
        m_deviceIndex.indexed = devices;
        m_deviceIndex.positions.clear();
        m_deviceIndex.positions.reserve(devices.size());
        // The first of a repeated id, as a walk through the list finds it.
        for (qsizetype i = devices.size() - 1; i >= 0; --i)
            m_deviceIndex.positions.insert(devices[i].id, i);
    }
    const auto found = m_deviceIndex.positions.constFind(id);
    return found == m_deviceIndex.positions.cend() ? nullptr : &devices[*found];
}

DeviceMigration DesignModel::replaceDevices(const QStringList& partNumbers)
{
    DeviceMigration migration;
    QList<DesignDevice> replaced;
    replaced.reserve(partNumbers.size());
    QSet<QString> keptIds;
    for (qsizetype i = 0; i < partNumbers.size(); ++i) {
        if (i < devices.size()) {
            migration.insert(devices[i].id, partNumbers[i]);
            if (devices[i].mpn == partNumbers[i]) {
                replaced.append(devices[i]);
                keptIds.insert(devices[i].id);
                continue;
            }
        }
        replaced.append(DesignDevice{{}, partNumbers[i], categoryAt(i)});
    }
    // New devices get the id of their position unless a kept device (read
    // from a file with other ids) already uses it.
    // Every id from a position up to the last one given is taken, so the
    // search for a free one goes on from there rather than again from the
    // position.
    QSet<QString> usedIds = keptIds;
    qsizetype nextFree = 0;
    for (qsizetype i = 0; i < replaced.size(); ++i) {
        if (!replaced[i].id.isEmpty())
            continue;
        qsizetype n = std::max(i, nextFree);
        while (usedIds.contains(deviceIdAt(n)))
            ++n;
        replaced[i].id = deviceIdAt(n);
        usedIds.insert(replaced[i].id);
        nextFree = n + 1;
    }
    devices = replaced;
    personalities.removeIf(
        [&](const DesignPersonality& personality) { return !keptIds.contains(personality.deviceId); });
    return migration;
}

} // namespace lvx::standin
