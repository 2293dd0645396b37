#pragma once

#include "foundation/records/devicerecord.h"

#include <vector>

namespace norda::config_toolkit {

// One device of the open design, as the manager lists it.
using ZvSelectedDevice = ZvDeviceRecord;
using ZvSelectedDevices = std::vector<ZvSelectedDevice>;

} // namespace norda::config_toolkit
