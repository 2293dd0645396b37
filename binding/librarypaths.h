#pragma once

#include "foundation/status.h"
#include "queryapi/environment/devicelibrarypaths.h"

namespace norda::config_toolkit {

// Where the device database and device-support libraries of a design are,
// whether the command line named them, and what went wrong on the way.
struct ZvLibraryPaths
{
    varentek::lvx::lvxqueryapi::DeviceLibraryPaths paths;
    bool overridden = false;
    // A global library folder it named could not be fetched: `status` says
    // why, and the folder is not among `paths`.
    bool fetchFailed = false;
    ZvStatus status = successStatus();
};

} // namespace norda::config_toolkit
