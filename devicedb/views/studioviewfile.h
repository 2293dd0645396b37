#pragma once

#include "devicedb/views/studioviewdata.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class QXmlStreamAttributes;

namespace varentek::lvx::shared_toolkit::xml_utils {
class XmlSchemaSet;
}

namespace norda::config_toolkit::devicedb::viewstudio {

// ":/dtd/zvstudioview_v1.xsd" for 1, the version 2 schema for any other.
QString studioViewSchemaPath(int version);
const QString &studioUddViewArchSchemaPath();
const QString &studioUddViewDieSchemaPath();
// ":/dtd/zvdatawoundings_v1.xsd", the parameters form of a studio view (the
// chip woundings file has woundingsSchemaPath()).
const QString &studioWoundingsSchemaPath();
// The five schemas whose namespaces a studio view.xml may declare; they
// serve only that test. Main thread only.
varentek::lvx::shared_toolkit::xml_utils::XmlSchemaSet &studioViewSchemaSet();

// The location attribute joined to the view folder (an absolute one as is).
QString readLocationAttribute(const QString &viewFolder, const QXmlStreamAttributes &attributes);
// The value attribute; empty when absent.
QString readValueAttribute(const QXmlStreamAttributes &attributes);
// visPath, semPath and ipPath, each joined to the view folder.
ZvSchematicPaths readSchematicPaths(const QString &viewFolder, const QXmlStreamAttributes &attributes);
// name and the types list (empty when types is absent).
std::pair<QString, QStringList> readTypedName(const QXmlStreamAttributes &attributes);
// name and the define of a DevDef.
std::pair<QString, ZvDeviceDefine> readDeviceDefine(const QXmlStreamAttributes &attributes);

// Reads "<viewFolder>/view.xml" into data. Problems are logged at debug
// level in "development" and what was read before them stays; a file that
// cannot be read or holds no start element throws XmlParseException.
void readStudioViewFile(const QString &viewFolder, const QString &baseFolder, ZvStudioViewData &data);

// The lines of "<viewFolder>/presentation" without their line ends; absent
// (and logged) when the file does not open.
std::optional<QStringList> readPresentationFile(const QString &viewFolder);

} // namespace norda::config_toolkit::devicedb::viewstudio
