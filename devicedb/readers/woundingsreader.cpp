/*
 * Reads a Woundings document into hashes keyed by wounding name, or by memory ID for memories. The
 * file function hands readPartFile a lambda that walks from the root element; the walk picks a
 * helper by element name, and the helpers append straight into the model's lists by reference.
 * Each helper has to leave the stream at the end of the element it was given, since the loop that
 * called it goes on from there.
 */
#include "devicedb/readers/woundingsreader.h"
#include "queryapi/outsidexmlreader.h"

#include <QXmlStreamReader>

namespace norda::config_toolkit::devicedb {

using namespace viewstudio;

namespace {

QString nameOf(const QXmlStreamAttributes &attributes)
{
    return attributes.value(QLatin1String("name")).toString();
}

} // namespace

const QString &woundingsSchemaPath()
{
    static const QString path = QStringLiteral(":/dtd/zvchipresourcewoundings_v1.xsd");
    return path;
}

QStringList &blocksForWounding(const QXmlStreamAttributes &attributes, QHash<QString, QStringList> &woundings)
{
    // The reference points into the hash and may not outlive a later insertion, so callers use it
    // at once, for one element.
    return woundings[nameOf(attributes)];
}

void readWoundingBlocks(OutsideXmlReader &reader, QStringList &blocks)
{
    while (reader.readNextStartElement()) {
        if (reader.name() == u"Block")
            blocks.append(nameOf(reader.attributes()));
        // Needed for a Block too: without it, the next read would go down into this child.
        reader.skipCurrentElement();
    }
}

void readResourceIndexes(OutsideXmlReader &reader, QHash<qint32, QStringList> &indexes)
{
    while (reader.readNextStartElement()) {
        if (reader.name() != u"ResourceIndex") {
            reader.skipCurrentElement();
            continue;
        }
        // A missing or non-numeric index converts to 0. Elements that repeat an index add to the
        // same list.
        const qint32 index = reader.attributes().value(QLatin1String("index")).toInt(nullptr, 10);
        readWoundingBlocks(reader, indexes[index]);
    }
}

void readWoundingsElement(OutsideXmlReader &reader, ZvUddWoundingResourceMap &model)
{
    // A failed version check returns before the first child, so the model is left as it was.
    if (!checkXmlVersion(reader, 1))
        return;
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        // Taken before a helper moves the stream on to other elements.
        const QXmlStreamAttributes attributes = reader.attributes();
        if (name == u"MemoryWounding") {
            const QString memoryId = attributes.value(QLatin1String("memoryId")).toString();
            // The first wounding of a memory wins.
            if (!model.memoryWoundings.contains(memoryId))
                model.memoryWoundings.insert(memoryId, nameOf(attributes));
            reader.skipCurrentElement();
        } else if (name == u"BooleanWounding") {
            // Unlike a memory, a wounding name that comes twice gets the blocks of both elements.
            readWoundingBlocks(reader, blocksForWounding(attributes, model.booleanWoundings));
        } else if (name == u"NaWounding") {
            readWoundingBlocks(reader, blocksForWounding(attributes, model.naWoundings));
        } else if (name == u"RemoveListWounding") {
            readWoundingBlocks(reader, blocksForWounding(attributes, model.removeListWoundings));
        } else if (name == u"IndexResourceWounding") {
            readResourceIndexes(reader, model.indexResourceWoundings[nameOf(attributes)]);
        } else {
            reader.skipCurrentElement();
        }
    }
}

ZvPartFileResult<ZvUddWoundingResourceMap> readChipResourceWoundingsFile(const QString &path, bool validate)
{
    ZvPartFileFrame frame;
    frame.rootName = QStringLiteral("Woundings");
    frame.schemaPath = woundingsSchemaPath();
    frame.unpack = false;
    auto model = std::make_shared<ZvUddWoundingResourceMap>();
    const ZvStatus status =
        readPartFile(path, validate, frame, [&](OutsideXmlReader &reader) { readWoundingsElement(reader, *model); });
    // On failure the model is dropped, along with whatever the walk had already put in it.
    if (!status.isSuccess())
        return status;
    return model;
}

} // namespace norda::config_toolkit::devicedb
