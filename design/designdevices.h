#pragma once

#include "foundation/resultorerror.h"

#include <QStringList>

namespace norda::config_toolkit {

class ZvDesignFileManager;

// The part numbers of the open design's devices, in the design's order, or
// why the server could not list them.
ZvResultOrError<QStringList> currentDevicesOfDesign(ZvDesignFileManager &manager);

// The same part numbers the same number of times, ignoring case and order.
bool sameDevices(const QStringList &first, const QStringList &second);

} // namespace norda::config_toolkit
