/*
 * Lists the part numbers of a design's devices and compares two such lists.
 */
#include "design/designdevices.h"

#include "design/designfilemanager.h"

namespace norda::config_toolkit {

bool sameDevices(const QStringList &first, const QStringList &second)
{
    if (first.size() != second.size())
        return false;
    const auto folded = [](const QStringList &list) {
        // Sorting the case-folded copies keeps repeats: {B1, a2} equals {A2, b1}, but {A, A, B}
        // differs from {A, B, B}.
        QStringList lower;
        for (const QString &name : list)
            lower.append(name.toCaseFolded());
        lower.sort();
        return lower;
    };
    return folded(first) == folded(second);
}

ZvResultOrError<QStringList> currentDevicesOfDesign(ZvDesignFileManager &manager)
{
    const ZvResultOrError<ZvSelectedDevices> devices = manager.readSelectedDevices();
    // A failed read is passed on, so it can't be mistaken for a design without devices.
    if (!devices.hasValue())
        return devices.status();
    QStringList partNumbers;
    for (const ZvSelectedDevice &device : devices.value())
        partNumbers.append(device.partNumber);
    return partNumbers;
}

} // namespace norda::config_toolkit
