#pragma once

#include "devicedb/views/studioviewdata.h"

#include <QMap>
#include <QString>

namespace norda::config_toolkit::devicedb {

using ZvPadTypes = QMap<QString, viewstudio::ZvPadType>;

// The pad function types of a device whose studio views give none; only
// HSIOM's connections per pin depend on the device.
viewstudio::ZvPadFunctionTypes builtinPadFunctionTypes(qint32 hsiomPerPin);
// The pad types of a device whose studio views give none.
ZvPadTypes builtinPadTypes();
// "MODULE" as every device has it: category MODULE, after every other order.
void setModulePadType(ZvPadTypes &padTypes);

} // namespace norda::config_toolkit::devicedb
