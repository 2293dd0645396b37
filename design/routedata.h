#pragma once

#include "foundation/records/rpcconversions.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace norda::config_toolkit {

// One route of a device's routing resources, texts as the server sends them.
struct ZvRoute
{
    std::string id;
    std::string displayName;
    // Not filled from the server.
    std::string description;
    std::vector<std::string> terminals;
    ZvRouteResources locked;
    ZvRouteResources unlocked;
    bool reserved = false;
    std::string reservedReason;
    std::vector<ZvDynamicSwitchGroup> lockedDynamicSwitches;
};

// A device's routes with the status of the read that gave them.
struct ZvRouteData
{
    std::vector<ZvRoute> routes;
    std::int32_t code = 0;
    QString message;
};

} // namespace norda::config_toolkit
