/*
 * Resolves the three device fields to one list; a filled mpnList hides the other two entirely.
 */
#include "foundation/designdata.h"

namespace norda::config_toolkit {

QStringList ZvDeviceChecks::deviceList() const
{
    if (!mpnList.isEmpty())
        return mpnList;
    QStringList devices;
    if (!mcu.isEmpty())
        devices.append(mcu);
    devices.append(coprocessors);
    return devices;
}

} // namespace norda::config_toolkit
