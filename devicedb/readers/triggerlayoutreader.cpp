/*
 * Reads a trigger layout file, in either of two layouts, into one flat list of trigger groups.
 * readTriggerLayout finds the root itself and uses its namespace to choose between groups directly
 * below the root and groups nested in Peri elements. Both paths meet in readTriggerGroups, which
 * descends through inputs, outputs and targets. Every reader here expects the stream on the
 * parent's start tag and consumes it to the end tag, and unknown elements are skipped whole.
 */
#include "devicedb/readers/triggerlayoutreader.h"

#include "devicedb/readers/devicedbschemas.h"
#include "queryapi/outsidexmlreader.h"
#include "toolkit/xmlparseexception.h"
#include "toolkit/xmlschemaset.h"
#include "toolkit/xmlutils.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace norda::config_toolkit::devicedb {

using namespace viewhobto;

namespace {

namespace xml = varentek::lvx::shared_toolkit::xml_utils;

QString trTriggers(const char *text)
{
    return QCoreApplication::translate("devicedb", text);
}

// Called before the first start element, since the frame uses the Walk check. Handling the root
// here lets a missing or misnamed one become a stream error, where the NamespaceInSet check would
// let the exception leave readPartFile.
void readTriggerLayout(OutsideXmlReader &reader, xml::XmlSchemaSet &schemas, ZvHwTriggers &model)
{
    try {
        const QString rootNamespace = xml::expectStartElement(reader, QStringLiteral("TriggerLayout"));
        if (!schemas.hasSchema(rootNamespace)) {
            reader.raiseError(trTriggers("Unsupported trigger layout schema version: %1").arg(rootNamespace));
            return;
        }
        // In the version 1 namespace the groups sit directly under the root and get instance 0.
        // Any other namespace in the set goes through the Peri level, which supplies the instance.
        model.groups = rootNamespace == deviceDbSchemaNamespace(QStringLiteral("zvdatatriggers_v1"))
            ? readTriggerGroups(reader, 0)
            : readTriggerPeris(reader);
    } catch (const xml::XmlParseException &exception) {
        // Its text already holds a position: the caller's adds the path. A
        // refusal is on the reader already.
        if (!reader.refused())
            reader.raiseError(QString::fromUtf8(exception.what()));
    }
}

} // namespace

// The value returned after an error only fills the field: the raised error fails the file, so no
// model carrying it is handed out. Matching is case-sensitive.
ZvHwTriggerGroupType toTriggerGroupType(const QString &text, OutsideXmlReader &reader)
{
    if (text == u"ONE_TO_ONE")
        return ZvHwTriggerGroupType::ONE_TO_ONE;
    if (text == u"MUX")
        return ZvHwTriggerGroupType::MUX;
    if (text == u"OTHER")
        return ZvHwTriggerGroupType::OTHER;
    reader.raiseError(trTriggers("Unrecognized trigger group type %1").arg(text));
    return ZvHwTriggerGroupType::MUX;
}

// An absent trigger_on arrives as empty text, matches none of the names and is an error, not a
// default of EDGE.
ZvHwTriggerType toTriggerType(const QString &text, OutsideXmlReader &reader)
{
    if (text == u"EDGE")
        return ZvHwTriggerType::EDGE;
    if (text == u"LEVEL")
        return ZvHwTriggerType::LEVEL;
    if (text == u"BOTH")
        return ZvHwTriggerType::BOTH;
    reader.raiseError(trTriggers("Unrecognized trigger type %1").arg(text));
    return ZvHwTriggerType::EDGE;
}

ZvHwTriggerTerminal readTriggerTerminal(OutsideXmlReader &reader, qint32 number)
{
    ZvHwTriggerTerminal terminal;
    // A number of -1 means the element carries its own, as an Input does. A Target is given the
    // number of its Output instead.
    terminal.number = number == -1 ? attributeNumber(reader, QLatin1String("number")) : number;
    terminal.signal = readSignalAttributes(reader, reader.attributes());
    terminal.triggerOn = toTriggerType(attributeText(reader, QLatin1String("trigger_on")), reader);
    terminal.define = attributeText(reader, QLatin1String("define"));
    // Must follow the attribute reads, because it moves the stream to the end tag, where they are
    // no longer available.
    reader.skipCurrentElement();
    return terminal;
}

// Targets of one output share its number: an Output numbered 5 with two Target children gives two
// terminals, both numbered 5.
QList<ZvHwTriggerTerminal> readTriggerTargets(OutsideXmlReader &reader, qint32 outputNumber)
{
    QList<ZvHwTriggerTerminal> targets;
    while (reader.readNextStartElement()) {
        if (reader.name() == u"Target")
            targets.append(readTriggerTerminal(reader, outputNumber));
        else
            reader.skipCurrentElement();
    }
    return targets;
}

// Holds one inner list per Output, in file order. An Output without targets still adds an empty
// list, so positions in the outer list match the Output elements.
QList<QList<ZvHwTriggerTerminal>> readTriggerOutputs(OutsideXmlReader &reader)
{
    QList<QList<ZvHwTriggerTerminal>> outputs;
    while (reader.readNextStartElement()) {
        if (reader.name() == u"Output")
            outputs.append(readTriggerTargets(reader, attributeNumber(reader, QLatin1String("number"))));
        else
            reader.skipCurrentElement();
    }
    return outputs;
}

QList<ZvHwTriggerTerminal> readTriggerInputs(OutsideXmlReader &reader)
{
    QList<ZvHwTriggerTerminal> inputs;
    while (reader.readNextStartElement()) {
        if (reader.name() == u"Input")
            inputs.append(readTriggerTerminal(reader, -1));
        else
            reader.skipCurrentElement();
    }
    return inputs;
}

// The instance comes from the caller because the group element is not asked for it. A repeated
// Inputs or Outputs element replaces the earlier list instead of extending it.
ZvHwTriggerGroup readTriggerGroup(OutsideXmlReader &reader, qint32 peripheralInstance)
{
    ZvHwTriggerGroup group;
    group.type = toTriggerGroupType(attributeText(reader, QLatin1String("type")), reader);
    group.name = attributeText(reader, QLatin1String("name"));
    group.number = attributeNumber(reader, QLatin1String("number"));
    group.peripheralInstance = peripheralInstance;
    while (reader.readNextStartElement()) {
        if (reader.name() == u"Inputs")
            group.inputs = readTriggerInputs(reader);
        else if (reader.name() == u"Outputs")
            group.outputs = readTriggerOutputs(reader);
        else
            reader.skipCurrentElement();
    }
    return group;
}

QList<ZvHwTriggerGroup> readTriggerGroups(OutsideXmlReader &reader, qint32 peripheralInstance)
{
    QList<ZvHwTriggerGroup> groups;
    while (reader.readNextStartElement()) {
        if (reader.name() == u"TriggerGroup")
            groups.append(readTriggerGroup(reader, peripheralInstance));
        else
            reader.skipCurrentElement();
    }
    return groups;
}

// The Peri level is flattened away, and only peripheralInstance tells the groups apart. A Peri
// with inst 2 holding three groups, followed by one with inst 4 holding one, gives four groups
// with instances 2, 2, 2 and 4. A missing inst reads as 0.
QList<ZvHwTriggerGroup> readTriggerPeris(OutsideXmlReader &reader)
{
    QList<ZvHwTriggerGroup> groups;
    while (reader.readNextStartElement()) {
        if (reader.name() == u"Peri")
            groups.append(readTriggerGroups(reader, attributeNumber(reader, QLatin1String("inst"))));
        else
            reader.skipCurrentElement();
    }
    return groups;
}

const QString &triggerLayoutSchemaPath(int version)
{
    // The comma operator runs the registration first and then yields the path, so a caller holding
    // the path knows the schemas are registered. Both statics are set up on the first call,
    // whichever version is asked for.
    static const QString version1 = (registerDeviceDbSchemas(), QStringLiteral(":/dtd/zvdatatriggers_v1.xsd"));
    static const QString version2 = (registerDeviceDbSchemas(), QStringLiteral(":/dtd/zvdatatriggers_v2.xsd"));
    return version == 1 ? version1 : version2;
}

ZvPartFileResult<ZvHwTriggers> readTriggerLayoutFile(const QString &path, bool validate)
{
    // Fetched even when validate is false, since the walk asks this set whether the root's
    // namespace is known.
    xml::XmlSchemaSet &schemas = partFileSchemaSet({triggerLayoutSchemaPath(1), triggerLayoutSchemaPath(2)});
    ZvPartFileFrame frame;
    frame.rootName = QStringLiteral("TriggerLayout");
    frame.rootCheck = ZvPartFileRootCheck::Walk;
    frame.schemaSet = &schemas;
    // Capturing the set by reference is fine here: the walk runs before readPartFileModel returns.
    return readPartFileModel<ZvHwTriggers>(path, validate, frame, [&](OutsideXmlReader &reader, ZvHwTriggers &model) {
        readTriggerLayout(reader, schemas, model);
    });
}

} // namespace norda::config_toolkit::devicedb
