#pragma once

#include "queryapi/environment/loadstep.h"

namespace varentek::lvx::lvxqueryapi {

// Finds the device database folder of the application (or the manifest's
// default one) and waits until the global content manager has it on disk.
// A request without any device database ends without DEVICE_DB, unless a
// typed application needs one.
class DeviceDbLoadStep : public LoadStep
{
public:
    LoadFlags baseFlag() const override { return LoadFlags::DEVICE_DB; }
    LoadStepStart start(LumivexEnv &env) override;
    std::optional<LoadFlags> completeSuccessfully(LumivexEnv &env) override;
};

} // namespace varentek::lvx::lvxqueryapi
