/*
 * Reads an analog mux bus file into lists of segments and switches. readAmuxBusFile describes the
 * expected root and schema, and passes readAmuxBus to the shared file reading as the step that
 * fills the model. Below that, each nested reader starts on its element's start tag and consumes
 * the element through its end tag, so the loop above can go on to the next sibling. Unknown
 * elements are skipped, while a bad bus or a duplicate raises an error on the reader.
 */
#include "devicedb/readers/amuxbusreader.h"
#include "queryapi/outsidexmlreader.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace norda::config_toolkit::devicedb {

using namespace viewhobto;

namespace {

QString trAmux(const char *text)
{
    return QCoreApplication::translate("devicedb", text);
}

ZvHwAmuxSegment readAmuxSegment(OutsideXmlReader &reader)
{
    ZvHwAmuxSegment segment;
    // Attributes belong to the current start element, so the segment's own are taken before the
    // loop below moves the reader to a child.
    segment.name = attributeText(reader, QLatin1String("name"));
    const QString bus = attributeText(reader, QLatin1String("bus"));
    // Only the length counts here; the schema's [a-z] applies when validating.
    if (bus.size() != 1) {
        reader.raiseError(trAmux("Invalid bus ID %1").arg(bus));
        return segment;
    }
    segment.bus = bus.at(0).toLatin1();
    segment.define = attributeText(reader, QLatin1String("define"));
    while (reader.readNextStartElement()) {
        if (reader.name() == u"Pad") {
            const qint32 number = attributeNumber(reader, QLatin1String("number"));
            // The first pad of a number stays and the repeat raises an error; insert alone would
            // silently overwrite it. Connections follow the same rule by name.
            if (segment.pads.contains(number))
                reader.raiseError(trAmux("Duplicate AMUX segment pad %1").arg(number));
            else
                segment.pads.insert(number, attributeText(reader, QLatin1String("name")));
        } else if (reader.name() == u"Connection") {
            const QString name = attributeText(reader, QLatin1String("name"));
            const ZvHwSignal signal = readSignalAttributes(reader, reader.attributes());
            if (segment.connections.contains(name))
                reader.raiseError(trAmux("Duplicate AMUX connection %1").arg(name));
            else
                segment.connections.insert(name, signal);
        }
        // Pad and Connection are read from their attributes alone, so this one skip takes the
        // reader past their end tags and past unknown elements too.
        reader.skipCurrentElement();
    }
    return segment;
}

QList<ZvHwAmuxSegment> readAmuxSegments(OutsideXmlReader &reader)
{
    QList<ZvHwAmuxSegment> segments;
    while (reader.readNextStartElement()) {
        // readAmuxSegment has already consumed the whole Segment, so the skip belongs to the other
        // branch only. Skipping after it as well would run to the end of Segments and lose the
        // segments that follow.
        if (reader.name() == u"Segment")
            segments.append(readAmuxSegment(reader));
        else
            reader.skipCurrentElement();
    }
    return segments;
}

QList<ZvHwAmuxSwitch> readAmuxSwitches(OutsideXmlReader &reader)
{
    QList<ZvHwAmuxSwitch> switches;
    while (reader.readNextStartElement()) {
        if (reader.name() == u"Switch") {
            const auto text = [&](const char *name) { return attributeText(reader, QLatin1String(name)); };
            // The braces fill the record in member order, so a change to the order of its fields
            // must be made here too.
            switches.append(ZvHwAmuxSwitch{attributeNumber(reader, QLatin1String("number")), text("register"),
                                           text("leftA"), text("leftAMask"), text("leftB"), text("leftBMask"),
                                           text("rightA"), text("rightAMask"), text("rightB"), text("rightBMask")});
        }
        reader.skipCurrentElement();
    }
    return switches;
}

void readAmuxBus(OutsideXmlReader &reader, ZvHwAmuxBus &model)
{
    // A file that fails the version check leaves the model as it was passed in.
    if (!checkXmlVersion(reader, 1))
        return;
    while (reader.readNextStartElement()) {
        // Assigned, not appended: a second Segments element replaces the list of the first, and
        // Switches behaves alike.
        if (reader.name() == u"Segments")
            model.segments = readAmuxSegments(reader);
        else if (reader.name() == u"Switches")
            model.switches = readAmuxSwitches(reader);
        else
            reader.skipCurrentElement();
    }
}

} // namespace

const QString &amuxBusSchemaPath()
{
    static const QString path = QStringLiteral(":/dtd/zvdataamuxbus_v1.xsd");
    return path;
}

ZvPartFileResult<ZvHwAmuxBus> readAmuxBusFile(const QString &path, bool validate)
{
    ZvPartFileFrame frame;
    frame.rootName = QStringLiteral("AmuxBus");
    frame.schemaPath = amuxBusSchemaPath();
    return readPartFileModel<ZvHwAmuxBus>(path, validate, frame, readAmuxBus);
}

} // namespace norda::config_toolkit::devicedb
