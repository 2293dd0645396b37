/*
 * Reads an IpBlocks document into block instances, grouped by block type and then by instance
 * number. One pass over the root collects the versions from IpBlock elements and uses them for the
 * IpParameter elements that follow, so the order of elements in the file matters. Duplicates raise
 * an error on the stream, and the entry read first is kept.
 */
#include "devicedb/readers/ipblocksreader.h"

#include "devicedb/readers/devicedbschemas.h"
#include "queryapi/outsidexmlreader.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace norda::config_toolkit::devicedb {

using namespace viewhobto;

std::pair<ZvHwIpBlock, qint32> readIpParameterElement(OutsideXmlReader &reader, const ZvIpBlockVersions &versions)
{
    ZvHwIpBlock block;
    block.type = attributeText(reader, QLatin1String("type"));
    // The block attribute stands in when type is missing or empty.
    if (block.type.isEmpty())
        block.type = attributeText(reader, QLatin1String("block"));
    const qint32 instance = attributeNumber(reader, QLatin1String("inst"));
    // Finds only versions read so far: a type with no earlier IpBlock element gets 0.
    block.version = versions.value(block.type, 0);
    while (reader.readNextStartElement()) {
        if (reader.name() == u"Parameter") {
            const QString name = attributeText(reader, QLatin1String("name"));
            // Parameter names must be unique within one IpParameter element; other instances may
            // use the same names.
            if (block.parameters.contains(name))
                reader.raiseError(QCoreApplication::translate("devicedb", "Duplicate parameter %1").arg(name));
            else
                block.parameters.insert(name, attributeNumber(reader, QLatin1String("value")));
        }
        reader.skipCurrentElement();
    }
    return {std::move(block), instance};
}

void readIpParametersElement(OutsideXmlReader &reader, const ZvIpBlockVersions &versions,
                             QMap<QString, ZvHwIpBlockInstances> &blocks)
{
    while (reader.readNextStartElement()) {
        if (reader.name() != u"IpParameter") {
            reader.skipCurrentElement();
            continue;
        }
        auto [block, instance] = readIpParameterElement(reader, versions);
        // The key is used here before the block is moved away below. Instance numbers need to be
        // unique only within a type, but that holds across several IpParameters elements, since
        // they all fill the same map.
        ZvHwIpBlockInstances &instances = blocks[block.type];
        if (instances.contains(instance))
            reader.raiseError(QCoreApplication::translate("devicedb", "Duplicate IpParameter instance %1").arg(instance));
        else
            instances.insert(instance, std::move(block));
    }
}

QMap<QString, ZvHwIpBlockInstances> readIpBlocksElement(OutsideXmlReader &reader)
{
    QMap<QString, ZvHwIpBlockInstances> blocks;
    if (!checkXmlVersion(reader, 1))
        return blocks;
    ZvIpBlockVersions versions;
    while (reader.readNextStartElement()) {
        if (reader.name() == u"IpBlock") {
            const QString type = attributeText(reader, QLatin1String("type"));
            if (versions.contains(type))
                reader.raiseError(QCoreApplication::translate("devicedb", "Duplicate IpBlock type %1").arg(type));
            else
                versions.insert(type, attributeNumber(reader, QLatin1String("version")));
            reader.skipCurrentElement();
        } else if (reader.name() == u"IpParameters") {
            // This call already reads to the end of the element. A skip after it, as in the other
            // branches, would swallow the rest of the root.
            readIpParametersElement(reader, versions, blocks);
        } else {
            reader.skipCurrentElement();
        }
    }
    return blocks;
}

const QString &ipBlocksSchemaPath()
{
    // Registers the schema bundle before the path into it is first given out.
    static const QString path = (registerDeviceDbSchemas(), QStringLiteral(":/dtd/zvdataipblocks_v1.xsd"));
    return path;
}

ZvPartFileResult<ZvHwIpBlocks> readIpBlocksFile(const QString &path, bool validate)
{
    ZvPartFileFrame frame;
    frame.rootName = QStringLiteral("IpBlocks");
    frame.schemaPath = ipBlocksSchemaPath();
    return readPartFileModel<ZvHwIpBlocks>(path, validate, frame, [](OutsideXmlReader &reader, ZvHwIpBlocks &model) {
        model.blocks = readIpBlocksElement(reader);
    });
}

} // namespace norda::config_toolkit::devicedb
