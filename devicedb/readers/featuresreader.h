#pragma once

#include "devicedb/readers/partfilereading.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include "devicedb/readers/outsidexmlreaderfwd.h"

namespace norda::config_toolkit::devicedb {

namespace viewhobto {

struct ZvHwFeatures
{
    // Feature name (case-sensitive) -> the names of its types.
    QMap<QString, QStringList> features;
};

} // namespace viewhobto

// ":/dtd/zvdatafeatures_v1.xsd".
const QString &deviceFeaturesSchemaPath();

// A device features file (root DeviceFeatures, xml_version at most 1).
ZvPartFileResult<viewhobto::ZvHwFeatures> readDeviceFeaturesFile(const QString &path, bool validate);

// With the stream on the root; errors are raised on the stream.
QMap<QString, QStringList> readDeviceFeaturesElement(OutsideXmlReader &reader);

} // namespace norda::config_toolkit::devicedb
