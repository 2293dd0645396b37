#pragma once

// The caches of a device, for the device's own sources and its copy with
// virtual data; not for other users.

#include "devicedb/catalog/dcdevice.h"
#include "devicedb/readers/memoryprotectionreader.h"
#include "devicedb/readers/mpclocationsreader.h"
#include "devicedb/views/hobtoview.h"
#include "devicedb/views/memories.h"
#include "devicedb/views/studioview.h"

#include <memory>
#include <optional>

namespace norda::config_toolkit::devicedb {

namespace dcdevicedetail {

// The cached value, computed on the first call.
template<typename Value, typename Compute>
const Value &computedOnce(std::optional<Value> &cache, Compute compute)
{
    if (!cache)
        cache.emplace(compute());
    return *cache;
}

// The value of the first view along the chain that has the member.
template<typename View, typename Value>
Value firstViewValue(View *view, const std::optional<Value> &(View::*member)(), Value fallback)
{
    for (; view; view = view->parentView()) {
        const std::optional<Value> &value = (view->*member)();
        if (value)
            return *value;
    }
    return fallback;
}

} // namespace dcdevicedetail

// Each empty until its getter has run, then the getter's result, failures
// included.
struct ZvDcDevice::TakenCaches
{
    std::optional<ZvDcPartResult<viewhobto::ZvHwClocks>> clocks;
    std::optional<ZvDcPartResult<viewhobto::ZvHwInterrupts>> interrupts;
    std::optional<ZvDcPartResult<viewhobto::ZvHwIpBlocks>> ipBlocks;
    std::optional<ZvResultOrError<viewhobto::memory::ZvHwMemories>> memoryData;
    std::optional<ZvDcPartResult<viewhobto::ZvHwTriggers>> triggers;
    std::optional<ZvDcPartResult<viewhobto::ZvHwUdbArray>> udbArray;
    std::optional<ZvDcPartResult<viewhobto::ZvHwAmuxBus>> amuxBus;
    std::optional<ZvDcPartResult<viewhobto::ZvHwFeatures>> features;
    std::optional<ZvDcPartResult<ZvPinPackage>> pinPackage;
    std::optional<ZvDcPartResult<viewhobto::ZvHwConnections>> connections;
    std::optional<ZvDcPartResult<viewstudio::ZvIpConnectivityMap>> ipConnectivityMap;
    std::optional<ZvDcPartResult<viewstudio::ZvProductLinks>> productLinks;
    std::optional<ZvDcPartResult<viewhobto::ZvHwPins>> pins;
    std::optional<ZvDcPartResult<viewstudio::ZvUddWoundingResourceMap>> woundingResourceMap;

    std::optional<ZvDcParameters> parameters;
    std::optional<ZvDcCategories> categories;
    std::optional<QString> padFunctionTypesIpBlock;
    std::optional<QString> pinResourceType;
    std::optional<QString> portResourceType;
    std::optional<qint32> padsPerPort;
    std::optional<qint32> pclkPerPeriGroup;
    std::optional<qint32> hsiomPerPin;
    std::optional<viewstudio::ZvPadFunctionTypes> padFunctionTypes;
    std::optional<PadTypes> padTypes;
    std::optional<viewstudio::ZvStudioProfiles> profiles;
    std::optional<QString> trigMuxConnectTemplate;
    std::optional<QString> trigMuxSelectTemplate;
    std::optional<QString> codeGenPrefix;
    std::optional<QMap<QString, viewstudio::ZvSchematicPaths>> schematicFiles;
    std::optional<QString> svdPath;
    std::optional<QString> deviceCategory;
    std::optional<QString> templateAssetTag;
    std::optional<QString> templateAssetId;
    std::optional<QString> migrationGroup;
    std::optional<QStringList> migrationTargets;

    std::optional<ZvResultOrError<QList<viewhobto::ZvHobtoCore>>> hobtoCores;
    std::optional<ZvResultOrError<QList<ZvDcCore>>> cores;
    std::optional<ZvResultOrError<ZvDcCore>> defaultCore;

    std::optional<QMap<QString, QString>> customDataValues;
    std::optional<QMap<QString, QStringList>> customDataLists;

    // Keep alive the copies that ipBlocks and ipConnectivityMap point to,
    // when the device made them. They travel with those two results, so
    // that a copy's taken-over pointers outlive the device they came from.
    std::shared_ptr<viewhobto::ZvHwIpBlocks> ownIpBlocks;
    std::shared_ptr<viewstudio::ZvIpConnectivityMap> ownIpConnectivity;
};

struct ZvDcDevice::Caches : ZvDcDevice::TakenCaches
{
    Caches() = default;
    explicit Caches(const TakenCaches &taken)
        : TakenCaches(taken)
    {}

    std::optional<ZvResultOrError<viewhobto::memory::ZvHwMpcs>> mpcs;
    std::optional<ZvResultOrError<viewstudio::ZvHwMpcLocations>> mpcLocations;
    std::optional<ZvResultOrError<QList<ZvCoreInfo>>> secureCores;
    std::optional<QString> connectivityPath;
    std::optional<QString> qspiXmlPath;
    std::optional<ToolIds> toolIds;
    std::optional<TypesMap> deviceComponents;
    std::optional<DefinesMap> deviceDefines;
    std::optional<TypesMap> deviceCapabilities;
    std::optional<TypesMap> deviceFeatures;
    std::optional<QStringList> presentationLines;
};

} // namespace norda::config_toolkit::devicedb
