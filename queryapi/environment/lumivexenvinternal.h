#pragma once

// Internal to the environment's sources: the order of its load steps, which
// both the step list and the request loop follow.

#include "queryapi/environment/loadflags.h"

namespace varentek::lvx::lvxqueryapi {

// The order in which a request runs its steps, whatever order the factory gives.
inline constexpr LoadFlags loadStepOrder[] = {LoadFlags::APP_INFO,   LoadFlags::LVX_PACKS,     LoadFlags::TOOLS,
                                              LoadFlags::ASSET_REFS, LoadFlags::MANIFEST_DATA, LoadFlags::DEVICE_DB};

} // namespace varentek::lvx::lvxqueryapi
