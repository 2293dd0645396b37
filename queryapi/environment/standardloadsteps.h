#pragma once

#include "queryapi/environment/loadstep.h"

namespace varentek::lvx::lvxqueryapi {

// The load steps of the library. A base flag without a step here is refused
// by every request that needs it.
class StandardLoadStepFactory : public LoadStepFactory
{
public:
    std::vector<std::unique_ptr<LoadStep>> createSteps() const override;
};

} // namespace varentek::lvx::lvxqueryapi
