/*
 * Prints a DSI connection type by its enumerator's name, taken from the meta-object data that
 * Q_ENUM supplies.
 */
#include "devicedb/catalog/hwrecords.h"

#include <QMetaEnum>

#include <ostream>

namespace norda::config_toolkit::devicedb::viewhobto {

std::ostream &operator<<(std::ostream &out, ZvHwDsi::ConnectionType type)
{
    const char *key = QMetaEnum::fromType<ZvHwDsi::ConnectionType>().valueToKey(int(type));
    // valueToKey gives null for a number without an enumerator, such as 9.
    if (key)
        return out << key;
    return out << int(type);
}

} // namespace norda::config_toolkit::devicedb::viewhobto
