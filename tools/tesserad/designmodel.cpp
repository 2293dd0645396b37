#include "tools/tesserad/designmodel.h"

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

const DesignDevice* DesignModel::findDevice(const QString& id) const
{
    for (const DesignDevice& device : devices) {
        if (device.id == id)
            return &device;
    }
    return nullptr;
}

DeviceMigration DesignModel::replaceDevices(const QStringList& partNumbers)
{
    DeviceMigration migration;
    QList<DesignDevice> replaced;
    QStringList keptIds;
    for (qsizetype i = 0; i < partNumbers.size(); ++i) {
        if (i < devices.size()) {
            migration.insert(devices[i].id, partNumbers[i]);
            if (devices[i].mpn == partNumbers[i]) {
                replaced.append(devices[i]);
                keptIds.append(devices[i].id);
                continue;
            }
        }
        replaced.append(DesignDevice{{}, partNumbers[i], categoryAt(i)});
    }
    // New devices get the id of their position unless a kept device (read
    // from a file with other ids) already uses it.
    QStringList usedIds = keptIds;
    for (qsizetype i = 0; i < replaced.size(); ++i) {
        if (!replaced[i].id.isEmpty())
            continue;
        qsizetype n = i;
        while (usedIds.contains(deviceIdAt(n)))
            ++n;
        replaced[i].id = deviceIdAt(n);
        usedIds.append(replaced[i].id);
    }
    devices = replaced;
    personalities.removeIf(
        [&](const DesignPersonality& personality) { return !keptIds.contains(personality.deviceId); });
    return migration;
}

} // namespace lvx::standin
