/*
 * Loads a module package, with its external and internal pins and their inner pin positions, from
 * an XML file. readModulePackageFile opens the file, validates it against the schemas on request,
 * reads its bytes and hands the root element to readModulePackageElement, which uses the pin
 * helpers for the children. Those helpers leave the reader on the end tag of the element they were
 * given, which the loops depend on. Parse errors travel as exceptions inside the file reader and
 * leave it as a status.
 */
#include "devicedb/readers/modulepackagereader.h"

#include "devicedb/readers/pinsreader.h"
#include "queryapi/outsidexmlreader.h"
#include "queryapi/wholefileread.h"
#include "toolkit/xmlparseexception.h"
#include "toolkit/xmlschemaset.h"

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>

namespace norda::config_toolkit::devicedb {

using namespace viewstudio;
using viewhobto::ZvHwSignal;

namespace {

namespace queryapi = varentek::lvx::lvxqueryapi;
namespace toolkit = varentek::lvx::shared_toolkit;
namespace xml = varentek::lvx::shared_toolkit::xml_utils;

QString trModule(const char *text)
{
    return QCoreApplication::translate("devicedb", text);
}

xml::XmlParseException streamException(const QString &path, const OutsideXmlReader &reader)
{
    return xml::XmlParseException(path, int(reader.lineNumber()), int(reader.columnNumber()), reader.errorString());
}

} // namespace

const QString &modulePackageSchemaPath(int version)
{
    // Any version other than 1 gives the version 2 path.
    static const QString version1 = QStringLiteral(":/dtd/zvmodulepackage_v1.xsd");
    static const QString version2 = QStringLiteral(":/dtd/zvmodulepackage_v2.xsd");
    return version == 1 ? version1 : version2;
}

QStringList readInnerPinPositions(OutsideXmlReader &reader)
{
    QStringList positions;
    while (reader.readNextStartElement()) {
        if (reader.name() == u"InnerPin")
            positions.append(attributeText(reader, QLatin1String("position")));
        // Needed after a matched InnerPin too: without it the next call would meet that pin's end
        // tag and end the loop after the first pin. The position is read before, as skipping moves
        // the reader off the start tag.
        reader.skipCurrentElement();
    }
    return positions;
}

std::pair<QString, ZvHwModuleExternalPin> readExternalPinElement(OutsideXmlReader &reader)
{
    ZvHwModuleExternalPin pin;
    pin.pin.name = attributeText(reader, QLatin1String("name"));
    pin.pin.position = attributeText(reader, QLatin1String("position"));
    pin.pin.displayPosition = attributeText(reader, QLatin1String("displayPosition"));
    const QString moduleConnection = attributeText(reader, QLatin1String("moduleConnection"));
    // An empty moduleConnection is treated like a missing one: the flag is left as it was
    // constructed.
    if (!moduleConnection.isEmpty()) {
        pin.moduleConnection = moduleConnection;
        pin.hasModuleConnection = true;
    }
    // Comes last because it moves the reader on to the end tag, away from the attributes read
    // above.
    pin.innerPositions = readInnerPinPositions(reader);
    // A pair sets its first member before its second, so the position is copied before the pin is
    // moved from.
    return {pin.pin.position, std::move(pin)};
}

std::shared_ptr<ZvHwModulePinPackage> readModulePackageElement(OutsideXmlReader &reader)
{
    auto package = std::make_shared<ZvHwModulePinPackage>();
    package->name = attributeText(reader, QLatin1String("name"));
    package->innerPackage = attributeText(reader, QLatin1String("innerPackage"));
    const QString layout = attributeText(reader, QLatin1String("layout"));
    const auto layoutType = toLayoutType(layout);
    // Checked even when schema validation was not asked for; readModulePackageFile turns the
    // exception into a failed status.
    if (!layoutType)
        throw xml::XmlParseException(reader, trModule("Unrecognized layout type %1").arg(layout));
    package->layout = *layoutType;
    package->x = reader.attributes().value(QLatin1String("x")).toInt(nullptr, 10);
    package->y = reader.attributes().value(QLatin1String("y")).toInt(nullptr, 10);

    while (reader.readNextStartElement()) {
        if (reader.name() == u"ExternalPin") {
            auto [position, pin] = readExternalPinElement(reader);
            // The first pin of a position stays.
            if (!package->externalPins.contains(position))
                package->externalPins.insert(position, std::move(pin));
        } else if (reader.name() == u"InternalPin") {
            const ZvHwSignal signal = viewhobto::readSignalAttributes(reader, reader.attributes());
            package->internalPins.insert(signal.toTextWithConnection(), readInnerPinPositions(reader));
        } else {
            reader.skipCurrentElement();
        }
    }
    return package;
}

ZvPartFileResult<ZvHwModulePinPackage> readModulePackageFile(const QString &path, bool validate)
{
    // One set is requested for both versions' schemas; the reading afterwards does not tell the
    // versions apart.
    xml::XmlSchemaSet &schemas = partFileSchemaSet({modulePackageSchemaPath(1), modulePackageSchemaPath(2)});
    try {
        // Opened before validation as well: the validator must never open a
        // named pipe or a device by name.
        queryapi::RegularFile file(path);
        if (const queryapi::WholeFileRead opened = queryapi::openRegularFile(file); !opened.ok())
            throw xml::XmlParseException(trModule("Could not open file %1 : %2").arg(path, opened.cause));
        if (validate) {
            // Rewinds the file; throws for a document without a root.
            const toolkit::ToolkitStatus validation = schemas.validate(file, path);
            if (validation.isError())
                throw xml::XmlParseException(validation.message());
        }
        const ZvResultOrError<QByteArray> bytes = readPartFileBytes(file, path);
        if (!bytes.hasValue())
            return bytes.status();

        // Declared ahead of the reader, so it is destroyed after it.
        queryapi::OutsideDocumentBudget budget = partFileBudget(path);
        OutsideXmlReader reader(bytes.value(), budget);
        if (!reader.readNextStartElement())
            throw streamException(path, reader);
        if (reader.name() != u"ModulePackage")
            throw xml::XmlParseException(trModule("Unrecognized element %1").arg(reader.name()));
        std::shared_ptr<ZvHwModulePinPackage> package = readModulePackageElement(reader);
        // The element loops end the same way on an error as on an end tag, so this test is what
        // keeps a partial package from being returned.
        if (reader.hasError())
            throw streamException(path, reader);
        return package;
    } catch (const xml::XmlParseException &exception) {
        // Only XmlParseException becomes a status here; other exceptions pass through to the
        // caller.
        return toZvStatus(xml::statusFromException(exception));
    }
}

} // namespace norda::config_toolkit::devicedb
