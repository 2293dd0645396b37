#pragma once

#include "devicedb/catalog/hwrecords.h"
#include "devicedb/readers/partfilereading.h"

#include <QMap>
#include <QString>

#include <optional>

namespace norda::config_toolkit::devicedb {

namespace viewhobto {

// A pins file: the device's pads and packages, each by name.
struct ZvHwPins
{
    QMap<QString, ZvHwPad> pads;
    QMap<QString, ZvHwPinPackage> packages;
};

} // namespace viewhobto

// ":/dtd/zvdatapins_v1.xsd" for 1, the version 2 schema for any other.
const QString &pinsSchemaPath(int version);

// "name[index]".
QString formatIndexedName(const QString &name, int index);

// The pin name as the catalog shows it: each "/"-separated part of the form
// "name.number" becomes "name[number]"; a "name.text" part is dropped.
QString normalizePinName(const QString &name);

// The layout of that key (exact, case-sensitive).
std::optional<viewhobto::ZvHwPinPackage::LayoutType> toLayoutType(const QString &key);

// A pins file (root Pins, xml_version at most 2).
ZvPartFileResult<viewhobto::ZvHwPins> readPinsFile(const QString &path, bool validate);

} // namespace norda::config_toolkit::devicedb
