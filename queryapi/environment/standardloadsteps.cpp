#include "queryapi/environment/standardloadsteps.h"

namespace varentek::lvx::lvxqueryapi {

std::vector<std::unique_ptr<LoadStep>> StandardLoadStepFactory::createSteps() const
{
    // The steps join as the data they load get their readers.
    return {};
}

} // namespace varentek::lvx::lvxqueryapi
