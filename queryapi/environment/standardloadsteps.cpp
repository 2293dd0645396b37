/*
 * Creates the library's load steps, fresh on each call and owned by the caller, as the factory
 * keeps no state of its own.
 */
#include "queryapi/environment/standardloadsteps.h"

#include "queryapi/app/apploadstep.h"
#include "queryapi/assets/assetrefsloadstep.h"
#include "queryapi/environment/devicedbloadstep.h"
#include "queryapi/manifests/manifestloadstep.h"
#include "queryapi/tools/toolloadsteps.h"

namespace varentek::lvx::lvxqueryapi {

std::vector<std::unique_ptr<LoadStep>> StandardLoadStepFactory::createSteps() const
{
    // The steps join as the data they load get their readers.
    std::vector<std::unique_ptr<LoadStep>> steps;
    // The caller receives the steps in the order of these calls, the application first and the
    // device database last.
    steps.push_back(std::make_unique<AppLoadStep>());
    steps.push_back(std::make_unique<PacksLoadStep>());
    steps.push_back(std::make_unique<ToolsLoadStep>());
    steps.push_back(std::make_unique<AssetRefsLoadStep>());
    steps.push_back(std::make_unique<ManifestDataLoadStep>());
    steps.push_back(std::make_unique<DeviceDbLoadStep>());
    return steps;
}

} // namespace varentek::lvx::lvxqueryapi
