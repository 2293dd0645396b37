#pragma once

#include <QString>

namespace norda::config_toolkit {

// One device of the open design, as design management keeps it.
struct ZvDeviceRecord
{
    QString partNumber;
    QString deviceId;
    QString displayName;
    QString category;

    friend bool operator==(const ZvDeviceRecord &, const ZvDeviceRecord &) = default;
};

} // namespace norda::config_toolkit
