#pragma once

#include "queryapi/environment/loadstep.h"

#include <QPointer>

namespace varentek::lvx::lvxqueryapi {

class AppLoader;

// Loads the application of the request's folder through an AppLoader and
// waits for it.
class AppLoadStep : public LoadStep
{
public:
    LoadFlags baseFlag() const override { return LoadFlags::APP_INFO; }
    LoadFlags modifiers() const override { return LoadFlags::APP_INFO_SPECIAL | LoadFlags::APP_INFO_APPLY_APP_SDK; }
    LoadStepStart start(LumivexEnv &env) override;
    std::optional<LoadFlags> completeSuccessfully(LumivexEnv &env) override;

private:
    // The loader that runs; null when none.
    QPointer<AppLoader> m_pendingLoader;
};

} // namespace varentek::lvx::lvxqueryapi
