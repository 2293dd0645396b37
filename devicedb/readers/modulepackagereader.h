#pragma once

#include "devicedb/catalog/modulepinpackagerecords.h"
#include "devicedb/readers/partfilereading.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

#include "devicedb/readers/outsidexmlreaderfwd.h"

namespace norda::config_toolkit::devicedb {

// ":/dtd/zvmodulepackage_v1.xsd" for 1, the version 2 schema for any other.
const QString &modulePackageSchemaPath(int version);

// A module package file (root ModulePackage, versions 1 and 2 read alike).
// Every failure is code -1; what the walk finds wrong carries the stream's
// position, a wrong root only its name.
ZvPartFileResult<viewstudio::ZvHwModulePinPackage> readModulePackageFile(const QString &path, bool validate);

// With the stream on the root. Throws XmlParseException for an unknown
// layout; other errors are raised on the stream.
std::shared_ptr<viewstudio::ZvHwModulePinPackage> readModulePackageElement(OutsideXmlReader &reader);
// With the stream on an ExternalPin: its position and the pin.
std::pair<QString, viewstudio::ZvHwModuleExternalPin> readExternalPinElement(OutsideXmlReader &reader);
// The positions of the InnerPin children; reads to the element's end.
QStringList readInnerPinPositions(OutsideXmlReader &reader);

} // namespace norda::config_toolkit::devicedb
