#pragma once

#include "queryapi/environment/loadstep.h"

namespace varentek::lvx::lvxqueryapi {

// Reads the asset references of every project of the loaded application, one
// AssetRefLoader per project, and waits until all of them have finished.
class AssetRefsLoadStep : public LoadStep
{
public:
    LoadFlags baseFlag() const override { return LoadFlags::ASSET_REFS; }
    LoadStepStart start(LumivexEnv &env) override;
    std::optional<LoadFlags> completeSuccessfully(LumivexEnv &env) override;

private:
    int m_pendingLoaders = 0;
};

} // namespace varentek::lvx::lvxqueryapi
