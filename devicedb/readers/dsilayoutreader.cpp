/*
 * Reads a DSI layout document from the top down, with one function for each element level: layout,
 * DSI, Connections, Connection. Each inner reader starts on its element's start tag and uses the
 * element up to its end, so that the caller's loop carries on with the next sibling. Problems are
 * raised on the stream while the functions still return what they have built.
 */
#include "devicedb/readers/dsilayoutreader.h"

#include "devicedb/readers/dcenums.h"
#include "devicedb/readers/devicedbschemas.h"
#include "queryapi/outsidexmlreader.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace norda::config_toolkit::devicedb {

using namespace viewhobto;

std::tuple<ZvHwDsi::ConnectionType, qint32, ZvHwSignalRef> readDsiConnection(OutsideXmlReader &reader)
{
    static const QMetaEnum connectionTypes = connectionTypeMetaEnum();
    const QString typeText = attributeText(reader, QLatin1String("type"));
    const std::optional<int> type = metaEnumValue(connectionTypes, typeText);
    if (!type)
        reader.raiseError(QCoreApplication::translate("devicedb", "Unrecognized connection_type %1").arg(typeText));
    const qint32 bit = attributeNumber(reader, QLatin1String("bit"));
    // The attributes have to be read before the skip below moves the stream off this element.
    const ZvHwSignalRef signal = readSignalAttributes(reader, reader.attributes());
    reader.skipCurrentElement();
    // An unknown type is passed on as value 0 just to complete the tuple; the stream already
    // carries the error.
    return {ZvHwDsi::ConnectionType(type.value_or(0)), bit, signal};
}

ZvHwDsiConnections readDsiConnections(OutsideXmlReader &reader)
{
    ZvHwDsiConnections connections;
    while (reader.readNextStartElement()) {
        if (reader.name() != u"Connection") {
            reader.skipCurrentElement();
            continue;
        }
        const auto [type, bit, signal] = readDsiConnection(reader);
        // Connections that share type and bit gather in one list in file order; the first of them
        // creates the list.
        connections[{type, bit}].append(signal);
    }
    return connections;
}

ZvHwDsi readDsiElement(OutsideXmlReader &reader)
{
    ZvHwDsi dsi;
    dsi.number = attributeNumber(reader, QLatin1String("number"));
    while (reader.readNextStartElement()) {
        // The last Connections element gives the whole map.
        if (reader.name() == u"Connections")
            dsi.connections = readDsiConnections(reader);
        else
            reader.skipCurrentElement();
    }
    return dsi;
}

QMap<qint32, ZvHwDsi> readDsiLayoutElement(OutsideXmlReader &reader)
{
    QMap<qint32, ZvHwDsi> dsis;
    // A refused version gives an empty map, and no child is read.
    if (!checkXmlVersion(reader, 1))
        return dsis;
    while (reader.readNextStartElement()) {
        if (reader.name() != u"DSI") {
            reader.skipCurrentElement();
            continue;
        }
        // A DSI is read in full even when its number is already taken, because that moves the
        // stream past it. The repeat is then dropped without an error.
        ZvHwDsi dsi = readDsiElement(reader);
        // The first DSI of a number stays.
        if (!dsis.contains(dsi.number))
            dsis.insert(dsi.number, std::move(dsi));
    }
    return dsis;
}

QMetaEnum connectionTypeMetaEnum()
{
    const QMetaObject &meta = ZvHwDsi::staticMetaObject;
    return meta.enumerator(meta.indexOfEnumerator("ConnectionType"));
}

const QString &dsiLayoutSchemaPath()
{
    // The comma operator registers the bundle before the path is first handed out, so a caller can
    // open it straight away.
    static const QString path = (registerDeviceDbSchemas(), QStringLiteral(":/dtd/zvdatadsis_v1.xsd"));
    return path;
}

ZvPartFileResult<ZvHwUdbArray> readDsiLayoutFile(const QString &path, bool validate)
{
    ZvPartFileFrame frame;
    frame.rootName = QStringLiteral("DSILayout");
    frame.schemaPath = dsiLayoutSchemaPath();
    return readPartFileModel<ZvHwUdbArray>(path, validate, frame, [](OutsideXmlReader &reader, ZvHwUdbArray &model) {
        model.dsis = readDsiLayoutElement(reader);
    });
}

} // namespace norda::config_toolkit::devicedb
