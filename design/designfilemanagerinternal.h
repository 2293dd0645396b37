#pragma once

// Internal to the design-file manager's sources: how its per-device
// operations reach the device's modifier.

#include "design/devicemodifier.h"
#include "foundation/status.h"

#include <QCoreApplication>
#include <QString>

#include <type_traits>

namespace norda::config_toolkit {

inline ZvStatus deviceNotFound(const QString &deviceId)
{
    return failureStatus(QCoreApplication::translate("QObject", "Device id not found: %1.").arg(deviceId));
}

// The modifier's answer, or notFound without a modifier.
template<typename Call, typename Result = std::invoke_result_t<Call, ZvDesignFileDeviceModifier &>>
Result forwardToModifier(ZvDesignFileDeviceModifier *modifier, Call &&call, Result notFound = Result())
{
    if (!modifier)
        return notFound;
    return call(*modifier);
}

template<typename Call>
void forwardCallToModifier(ZvDesignFileDeviceModifier *modifier, Call &&call)
{
    if (modifier)
        call(*modifier);
}

} // namespace norda::config_toolkit
