#pragma once

#include "devicedb/catalog/hwrecords.h"
#include "devicedb/readers/partfilereading.h"

#include <QList>
#include <QMap>
#include <QMetaEnum>
#include <QString>

#include <tuple>

#include "devicedb/readers/outsidexmlreaderfwd.h"

namespace norda::config_toolkit::devicedb {

namespace viewhobto {

struct ZvHwUdbArray
{
    // DSI number -> DSI.
    QMap<qint32, ZvHwDsi> dsis;
};

using ZvHwDsiConnections = QMap<ZvHwDsi::ConnectionKey, QList<ZvHwSignalRef>>;

} // namespace viewhobto

// ":/dtd/zvdatadsis_v1.xsd".
const QString &dsiLayoutSchemaPath();

// Looked up by name in ZvHwDsi's meta-object.
QMetaEnum connectionTypeMetaEnum();

// A DSI layout file (root DSILayout, xml_version at most 1).
ZvPartFileResult<viewhobto::ZvHwUdbArray> readDsiLayoutFile(const QString &path, bool validate);

// With the stream on the root, a DSI, a Connections or a Connection element
// respectively; errors are raised on the stream.
QMap<qint32, viewhobto::ZvHwDsi> readDsiLayoutElement(OutsideXmlReader &reader);
viewhobto::ZvHwDsi readDsiElement(OutsideXmlReader &reader);
viewhobto::ZvHwDsiConnections readDsiConnections(OutsideXmlReader &reader);
std::tuple<viewhobto::ZvHwDsi::ConnectionType, qint32, viewhobto::ZvHwSignalRef>
readDsiConnection(OutsideXmlReader &reader);

} // namespace norda::config_toolkit::devicedb
