#pragma once

#include <QString>

namespace norda::config_toolkit::devicedb {

// Makes the device database's schema bundle available under ":/dtd/". The
// bundle also registers itself at start-up; calling this any number of
// times is harmless. Main thread only.
void registerDeviceDbSchemas();

// The target namespace of the bundle's schema of that name, such as
// "zvdataconnections_v1".
QString deviceDbSchemaNamespace(const QString &schemaName);

} // namespace norda::config_toolkit::devicedb
