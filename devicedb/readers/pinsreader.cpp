/*
 * Reads a device's pads and packages from a pins file into two maps keyed by name. readPinsFile
 * sets up the frame and lets readPartFile check the root; PinsWalker then descends through the
 * Pads and Packages sections, with one method for each level of nesting. Problems such as a
 * duplicate name or an unknown layout are raised on the stream, which makes the whole file fail.
 * Pin names are rewritten into their indexed form on the way in, while pad names are stored as
 * written.
 */
#include "devicedb/readers/pinsreader.h"

#include "devicedb/readers/dcenums.h"
#include "queryapi/outsidexmlreader.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QXmlStreamReader>

namespace norda::config_toolkit::devicedb {

using namespace viewhobto;

namespace {

QString trPins(const char *text)
{
    return QCoreApplication::translate("devicedb", text);
}

// Each method starts with the stream on its element's start tag and reads through the matching end
// tag, so the caller's loop goes on with the next sibling. Attributes have to be taken before the
// first child is read, because the stream shows only the current element's.
class PinsWalker
{
public:
    explicit PinsWalker(OutsideXmlReader &reader)
        : m_reader(reader)
    {}

    void readPins(ZvHwPins &model)
    {
        if (!checkXmlVersion(m_reader, 2))
            return;
        while (m_reader.readNextStartElement()) {
            // Each section is assigned, not merged: a second Pads element would replace the first
            // one's map. The duplicate check therefore covers the pads of one section.
            if (m_reader.name() == u"Pads")
                model.pads = readPads();
            else if (m_reader.name() == u"Packages")
                model.packages = readPackages();
            else
                m_reader.skipCurrentElement();
        }
    }

private:
    QMap<QString, ZvHwPad> readPads()
    {
        QMap<QString, ZvHwPad> pads;
        while (m_reader.readNextStartElement()) {
            if (m_reader.name() != u"Pad") {
                m_reader.skipCurrentElement();
                continue;
            }
            ZvHwPad pad = readPad();
            // Tested before inserting because QMap::insert would silently replace the earlier pad
            // of that name.
            if (pads.contains(pad.name))
                m_reader.raiseError(trPins("Duplicate pad %1").arg(pad.name));
            else
                pads.insert(pad.name, std::move(pad));
        }
        return pads;
    }

    ZvHwPad readPad()
    {
        ZvHwPad pad;
        pad.number = attributeNumber(m_reader, QLatin1String("number"));
        pad.name = attributeText(m_reader, QLatin1String("name"));
        pad.type = attributeText(m_reader, QLatin1String("type"));
        pad.ioSupply = attributeText(m_reader, QLatin1String("io_supply"));
        // Parsed here instead of with attributeNumber, so that an absent or unreadable port
        // becomes -1 and stays distinct from port 0. The same goes for port_pin.
        bool ok = false;
        const qint32 port = m_reader.attributes().value(QLatin1String("port")).toInt(&ok, 10);
        pad.port = ok ? port : -1;
        const qint32 portPin = m_reader.attributes().value(QLatin1String("port_pin")).toInt(&ok, 10);
        pad.portPin = ok ? portPin : -1;
        while (m_reader.readNextStartElement()) {
            if (m_reader.name() == u"FixedFunction") {
                ZvHwPadFunction function;
                function.type = attributeText(m_reader, QLatin1String("type"));
                function.sel = attributeNumber(m_reader, QLatin1String("sel"));
                function.define = attributeText(m_reader, QLatin1String("define"));
                function.signal = readSignalAttributes(m_reader, m_reader.attributes());
                pad.fixedFunctions.append(std::move(function));
            }
            // Runs for FixedFunction as well, after its attributes were copied; it moves to the
            // child's end tag so that the loop can reach the next child.
            m_reader.skipCurrentElement();
        }
        return pad;
    }

    QMap<QString, ZvHwPinPackage> readPackages()
    {
        QMap<QString, ZvHwPinPackage> packages;
        while (m_reader.readNextStartElement()) {
            if (m_reader.name() != u"Package") {
                m_reader.skipCurrentElement();
                continue;
            }
            ZvHwPinPackage package = readPackage();
            if (packages.contains(package.name))
                m_reader.raiseError(trPins("Duplicate package %1").arg(package.name));
            else
                packages.insert(package.name, std::move(package));
        }
        return packages;
    }

    ZvHwPinPackage readPackage()
    {
        ZvHwPinPackage package;
        package.name = attributeText(m_reader, QLatin1String("name"));
        const QString layout = attributeText(m_reader, QLatin1String("layout"));
        const std::optional<ZvHwPinPackage::LayoutType> layoutType = toLayoutType(layout);
        // Returns with only the name set and the children unread. readPackages still stores this
        // package, but the raised error makes readPinsFile return a status instead of the model.
        if (!layoutType) {
            m_reader.raiseError(trPins("Unrecognized layout type %1").arg(layout));
            return package;
        }
        package.layout = *layoutType;
        package.x = attributeNumber(m_reader, QLatin1String("x"));
        package.y = attributeNumber(m_reader, QLatin1String("y"));
        while (m_reader.readNextStartElement()) {
            if (m_reader.name() == u"Pin")
                package.pins.append(readPin());
            else
                m_reader.skipCurrentElement();
        }
        return package;
    }

    // Pads are kept as names and not looked up, so Packages may come before Pads in the file.
    ZvHwPackagePin readPin()
    {
        ZvHwPackagePin pin;
        pin.name = normalizePinName(attributeText(m_reader, QLatin1String("name")));
        pin.position = attributeText(m_reader, QLatin1String("position"));
        pin.displayPosition = attributeText(m_reader, QLatin1String("displayPosition"));
        while (m_reader.readNextStartElement()) {
            if (m_reader.name() == u"Pad")
                pin.pads.append(attributeText(m_reader, QLatin1String("name")));
            m_reader.skipCurrentElement();
        }
        return pin;
    }

    OutsideXmlReader &m_reader;
};

} // namespace

const QString &pinsSchemaPath(int version)
{
    // Static strings, because the function returns a reference that must outlive the call.
    static const QString version1 = QStringLiteral(":/dtd/zvdatapins_v1.xsd");
    static const QString version2 = QStringLiteral(":/dtd/zvdatapins_v2.xsd");
    return version == 1 ? version1 : version2;
}

QString formatIndexedName(const QString &name, int index)
{
    return QStringLiteral("%1[%2]").arg(name, QString::number(index));
}

// Each part between slashes is treated on its own, and the order is kept. "P6.1/P7.x/VDD" splits
// into three parts: "P6.1" becomes "P6[1]", "P7.x" is dropped and "VDD" is kept, giving
// "P6[1]/VDD". A name whose only part is dropped comes back empty.
QString normalizePinName(const QString &name)
{
    if (!name.contains(u'.'))
        return name;
    QStringList parts;
    for (const QString &part : name.split(u'/')) {
        const QStringList fields = part.split(u'.');
        // Only a part with exactly one dot is rewritten; "VDD" has one field and "A.1.2" has
        // three, so both stay as they are.
        if (fields.size() != 2) {
            parts.append(part);
            continue;
        }
        bool ok = false;
        const int index = fields.at(1).toInt(&ok, 10);
        // "P6.x" names no pin of the port: the part is left out.
        if (ok)
            parts.append(formatIndexedName(fields.at(0), index));
    }
    return parts.join(u'/');
}

// An unknown key gives no value instead of a default layout, which lets readPackage raise an error
// quoting the text.
std::optional<ZvHwPinPackage::LayoutType> toLayoutType(const QString &key)
{
    static const QMetaEnum layouts = QMetaEnum::fromType<ZvHwPinPackage::LayoutType>();
    const std::optional<int> value = metaEnumValue(layouts, key);
    if (!value)
        return std::nullopt;
    return ZvHwPinPackage::LayoutType(*value);
}

ZvPartFileResult<ZvHwPins> readPinsFile(const QString &path, bool validate)
{
    ZvPartFileFrame frame;
    frame.rootName = QStringLiteral("Pins");
    // The set is used for validation only: rootCheck keeps its default, Name, so without
    // validation the version is judged by xml_version in readPins. The pointer stays valid because
    // the set is cached for the process.
    frame.schemaSet = &partFileSchemaSet({pinsSchemaPath(1), pinsSchemaPath(2)});
    auto model = std::make_shared<ZvHwPins>();
    const ZvStatus status =
        readPartFile(path, validate, frame, [&](OutsideXmlReader &reader) { PinsWalker(reader).readPins(*model); });
    if (!status.isSuccess())
        return status;
    return model;
}

} // namespace norda::config_toolkit::devicedb
