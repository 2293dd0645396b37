#pragma once

#include "queryapi/environment/loadstep.h"

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class ManifestLoader;

// Loads the manifest data into a new database: runs a manifest loader with
// the environment's logger, download manager, error list, packs and
// settings, relays its progress and ends the step when the loader
// completes. Keeps the loader until the next manifest load.
class ManifestDataLoadStep : public LoadStep
{
public:
    ManifestDataLoadStep();
    ~ManifestDataLoadStep() override;

    LoadFlags baseFlag() const override { return LoadFlags::MANIFEST_DATA; }
    LoadFlags modifiers() const override
    {
        return LoadFlags::MANIFEST_DATA_SDK_ONLY | LoadFlags::MANIFEST_DATA_IGNORE_DEFAULT_SDK;
    }
    LoadStepStart start(LumivexEnv &env) override;
    std::optional<LoadFlags> completeSuccessfully(LumivexEnv &env) override;

private:
    struct LaterDeleter
    {
        void operator()(ManifestLoader *loader) const;
    };
    std::unique_ptr<ManifestLoader, LaterDeleter> m_loader;
};

} // namespace varentek::lvx::lvxqueryapi
