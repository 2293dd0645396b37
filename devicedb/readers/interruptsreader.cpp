/*
 * Reads an interrupt layout document into a map from interrupt number to the signal and deep sleep
 * flag of that line. The file function sets up the root name and schema, and the element function
 * walks the root's children and raises problems on the stream.
 */
#include "devicedb/readers/interruptsreader.h"

#include "devicedb/readers/devicedbschemas.h"
#include "queryapi/outsidexmlreader.h"
#include "toolkit/xmlutils.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace norda::config_toolkit::devicedb {

using namespace viewhobto;

QMap<qint32, ZvHwInterrupt> readInterruptLayoutElement(OutsideXmlReader &reader)
{
    QMap<qint32, ZvHwInterrupt> interrupts;
    if (!checkXmlVersion(reader, 1))
        return interrupts;
    while (reader.readNextStartElement()) {
        if (reader.name() == u"Interrupt") {
            // Number, flag and signal are all attributes of the same element, so they must be read
            // before the skip at the end of the loop.
            const qint32 number = attributeNumber(reader, QLatin1String("number"));
            ZvHwInterrupt interrupt;
            interrupt.deepSleep =
                varentek::lvx::shared_toolkit::xml_utils::toBool(reader.attributes().value(QLatin1String("deep_sleep")));
            interrupt.signal = readSignalAttributes(reader, reader.attributes());
            // The first line of a number stays in the map; a second one raises an error even if
            // both are identical.
            if (interrupts.contains(number))
                reader.raiseError(QCoreApplication::translate("devicedb", "Duplicate interrupt %1").arg(number));
            else
                interrupts.insert(number, interrupt);
        }
        reader.skipCurrentElement();
    }
    return interrupts;
}

const QString &interruptLayoutSchemaPath()
{
    // The bundle is registered once, before the path is first returned.
    static const QString path = (registerDeviceDbSchemas(), QStringLiteral(":/dtd/zvdatainterrupts_v1.xsd"));
    return path;
}

ZvPartFileResult<ZvHwInterrupts> readInterruptLayoutFile(const QString &path, bool validate)
{
    ZvPartFileFrame frame;
    frame.rootName = QStringLiteral("InterruptLayout");
    frame.schemaPath = interruptLayoutSchemaPath();
    return readPartFileModel<ZvHwInterrupts>(path, validate, frame,
                                             [](OutsideXmlReader &reader, ZvHwInterrupts &model) {
                                                 model.interrupts = readInterruptLayoutElement(reader);
                                             });
}

} // namespace norda::config_toolkit::devicedb
