#pragma once

#include <QString>

#include <set>
#include <string>
#include <utility>

namespace norda::config_toolkit {

// What a change touched on one device, so that views refresh just that:
// the locations whose state changed and the parameters (location id,
// parameter id) whose value did. Moving leaves the source empty.
struct ZvDesignChanges
{
    ZvDesignChanges() = default;
    ZvDesignChanges(std::set<QString> changedIds, std::set<std::pair<QString, QString>> changedParamIds,
                    std::string device)
        : ids(std::move(changedIds))
        , paramIds(std::move(changedParamIds))
        , deviceId(std::move(device))
    {}
    ZvDesignChanges(const ZvDesignChanges &) = default;
    ZvDesignChanges &operator=(const ZvDesignChanges &) = default;
    ZvDesignChanges(ZvDesignChanges &&other) noexcept
        : ids(std::exchange(other.ids, {}))
        , paramIds(std::exchange(other.paramIds, {}))
        , deviceId(std::exchange(other.deviceId, {}))
    {}
    ZvDesignChanges &operator=(ZvDesignChanges &&other) noexcept
    {
        ids = std::exchange(other.ids, {});
        paramIds = std::exchange(other.paramIds, {});
        deviceId = std::exchange(other.deviceId, {});
        return *this;
    }

    bool isEmpty() const { return ids.empty() && paramIds.empty(); }

    std::set<QString> ids;
    std::set<std::pair<QString, QString>> paramIds;
    std::string deviceId;
};

} // namespace norda::config_toolkit
