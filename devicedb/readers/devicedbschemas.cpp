#include "devicedb/readers/devicedbschemas.h"

#include <QtGlobal>

// The resource's initialiser is declared where the macro stands, so it must
// stand outside any namespace.
static void initDeviceDbSchemaBundle()
{
    Q_INIT_RESOURCE(lvx_devicedb_schemas);
}

namespace norda::config_toolkit::devicedb {

void registerDeviceDbSchemas()
{
    static const bool registered = (initDeviceDbSchemaBundle(), true);
    Q_UNUSED(registered);
}

QString deviceDbSchemaNamespace(const QString &schemaName)
{
    return QStringLiteral("http://www.varentek.com/xsd/") + schemaName;
}

} // namespace norda::config_toolkit::devicedb
