#pragma once

// The device views' gadgets have no equality of their own: the meta-type
// system must not offer one. Tests compare their fields instead.

#include "devicedb/catalog/hwrecords.h"
#include "devicedb/views/studioviewdata.h"

#include "support/foundation/printers.h"

#include <QMap>
#include <QString>

#include <map>
#include <tuple>
#include <utility>

namespace devicedbtest {

inline auto fieldsOf(const norda::config_toolkit::devicedb::viewhobto::ZvHwPadFunction &function)
{
    return std::make_tuple(function.type, function.sel, function.define, function.signal);
}

inline auto fieldsOf(const norda::config_toolkit::devicedb::viewstudio::ZvPadType &padType)
{
    return std::make_tuple(padType.value, static_cast<int>(padType.category), padType.order);
}

template<typename Record>
auto fieldsOf(const QMap<QString, Record> &records)
{
    std::map<QString, decltype(fieldsOf(std::declval<const Record &>()))> fields;
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        fields.emplace(it.key(), fieldsOf(it.value()));
    return fields;
}

} // namespace devicedbtest
