/*
 * Converts the elements of a memories file between XML and records, and indexes the maps of a
 * memory view for lookup. A reader takes the attributes of the start element first, then consumes
 * the content up to the end tag, so a caller can loop over siblings. Failures are raised on the
 * stream along the way and tested at the end, where a failed element becomes null or a default
 * record. The two kinds of memory share one read and one write routine and differ through virtual
 * attribute methods.
 */
#include "devicedb/readers/memoryrecords.h"

#include "devicedb/readers/memoryattributes.h"
#include "foundation/numberutils.h"
#include "queryapi/outsidexmlreader.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <iterator>

namespace norda::config_toolkit::devicedb::viewhobto::memory {

namespace {

QString trMemory(const char *text)
{
    return QCoreApplication::translate("devicedb", text);
}

// Sizes are written with their digits only, offsets and addresses with at
// least eight.
QString shortestHex(quint64 value)
{
    return formatNumber(value, 16, 0);
}

QString paddedHex(quint64 value)
{
    return formatNumber(value, 16, 8);
}

// Exactly one of the two IDs names what the element refers to.
void checkOneOfTwoIds(OutsideXmlReader &reader, const QString &element, const QString &memoryId,
                      const QString &reservationId)
{
    const QString memoryIdName = QStringLiteral("memoryId");
    const QString reservationIdName = QStringLiteral("reservationId");
    if (memoryId.isEmpty() && reservationId.isEmpty())
        reader.raiseError(trMemory("<%1>: either %2 or %3 is required").arg(element, memoryIdName, reservationIdName));
    else if (!memoryId.isEmpty() && !reservationId.isEmpty())
        reader.raiseError(trMemory("<%1>: %2 cannot be used with %3").arg(element, memoryIdName, reservationIdName));
}

// Reads either kind of memory: readAttributes is virtual, so an external memory also gets its
// reservation ID and offset. Null when anything was raised, in the attributes or in the children.
template<typename Memory>
std::unique_ptr<Memory> readMemoryElement(OutsideXmlReader &reader)
{
    auto memory = std::make_unique<Memory>();
    // Must precede the loop, because moving to a child replaces the stream's current attributes.
    memory->readAttributes(reader);
    while (reader.readNextStartElement()) {
        // Assigned, not merged: the last of several Capabilities elements counts.
        if (reader.name() == u"Capabilities")
            memory->capabilities = readCapabilityList(reader);
        else
            reader.skipCurrentElement();
    }
    if (reader.hasError())
        return nullptr;
    return memory;
}

// The attributes have to follow the start tag directly, since the stream writer cannot add them
// once a child is begun. The Capabilities element is written even for an empty set, then holding a
// single None.
void writeMemory(QXmlStreamWriter &writer, const ZvHwMemoryBase &memory, const QString &element)
{
    writer.writeStartElement(element);
    memory.writeAttributes(writer);
    writer.writeStartElement(QStringLiteral("Capabilities"));
    writeCapabilityList(writer, memory.capabilities);
    writer.writeEndElement();
    writer.writeEndElement();
}

} // namespace

ZvHwMemoryBase::~ZvHwMemoryBase() = default;

void ZvHwMemoryBase::readAttributes(OutsideXmlReader &reader)
{
    memoryId = requiredAttribute(reader, u"memoryId");
    displayName = requiredAttribute(reader, u"displayName");
    effectiveName = displayName.isEmpty() ? memoryId : displayName;
    description = requiredAttribute(reader, u"description");
    size = requiredUnsignedAttribute(reader, u"size");
    // A missing attribute gives 1. "0x1000" gives 4096, while "0x100000000" does not fit in 32
    // bits and leaves 0 with an error raised.
    const QString eraseSizeText = attributeOr(reader, u"eraseSize", QStringLiteral("1"));
    const std::optional<quint32> erase = parsePrefixedUnsigned32(eraseSizeText);
    eraseSize = erase.value_or(0);
    if (!erase)
        raiseConversionError(reader, eraseSizeText);
}

void ZvHwMemoryBase::writeAttributes(QXmlStreamWriter &writer) const
{
    writer.writeAttribute(QStringLiteral("memoryId"), memoryId);
    writer.writeAttribute(QStringLiteral("displayName"), displayName);
    writer.writeAttribute(QStringLiteral("description"), description);
    writer.writeAttribute(QStringLiteral("size"), shortestHex(size));
    // Decimal, unlike the size. A decimal number other than 0 itself has no leading zero, so it is
    // not taken for octal when read back.
    writer.writeAttribute(QStringLiteral("eraseSize"), QString::number(eraseSize));
}

// An external memory passed here loses its reservation ID and offset, as only the base part is
// copied.
ZvHwPhysicalMemory::ZvHwPhysicalMemory(const ZvHwMemoryBase &other)
    : ZvHwMemoryBase(other)
{}

void ZvHwPhysicalMemory::writeElement(QXmlStreamWriter &writer) const
{
    writeMemory(writer, *this, QStringLiteral("PhysicalMemory"));
}

void ZvHwExternalMemory::writeElement(QXmlStreamWriter &writer) const
{
    writeMemory(writer, *this, QStringLiteral("ExternalMemory"));
}

void ZvHwExternalMemory::readAttributes(OutsideXmlReader &reader)
{
    ZvHwMemoryBase::readAttributes(reader);
    reservationId = requiredAttribute(reader, u"reservationId");
    offset = requiredUnsignedAttribute(reader, u"offset");
}

void ZvHwExternalMemory::writeAttributes(QXmlStreamWriter &writer) const
{
    ZvHwMemoryBase::writeAttributes(writer);
    writer.writeAttribute(QStringLiteral("reservationId"), reservationId);
    writer.writeAttribute(QStringLiteral("offset"), paddedHex(offset));
}

// The map must not be null. Its ID is tested before anything is stored, so a refused map leaves
// the three indexes in step.
bool ZvHwMemoryView::addMap(std::shared_ptr<const ZvHwMemoryViewMap> map)
{
    if (mapsById.contains(map->mapId))
        return false;
    // Taken before the move empties the shared pointer. The record itself stays put when mapsById
    // grows, so the other indexes can keep this pointer as long as the entry in mapsById lives.
    const ZvHwMemoryViewMap *raw = map.get();
    mapsById.insert(map->mapId, std::move(map));
    mapsByAddress[raw->address] = raw;
    // Memory and reservation IDs are keys of the same index, so mapsForMemory takes either.
    if (!raw->memoryId.isEmpty())
        mapsByMemory.insert(raw->memoryId, raw);
    if (!raw->reservationId.isEmpty())
        mapsByMemory.insert(raw->reservationId, raw);
    return true;
}

QList<const ZvHwMemoryViewMap *> ZvHwMemoryView::mapsForMemory(const QString &memoryOrReservationId) const
{
    return mapsByMemory.values(memoryOrReservationId);
}

std::shared_ptr<const ZvHwMemoryViewMap> ZvHwMemoryView::mapById(const QString &mapId) const
{
    return mapsById.value(mapId);
}

const ZvHwMemoryViewMap *ZvHwMemoryView::mapAt(quint64 address) const
{
    // The map before the first one that starts above the address is the candidate. With maps at
    // 0x1000 and 0x2000, the first 0x100 bytes long, 0x10FF leads back to 0x1000 and is inside
    // (0xFF < 0x100); 0x1100 leads to the same map but is outside, so the result is null.
    auto above = mapsByAddress.upper_bound(address);
    // No map starts at or below the address, or the view is empty; there is nothing to step back
    // to.
    if (above == mapsByAddress.begin())
        return nullptr;
    const ZvHwMemoryViewMap *map = std::prev(above)->second;
    // As a difference: the map's end can lie past 2^64.
    return address - map->address < map->size ? map : nullptr;
}

ZvHwCoreKey::ZvHwCoreKey(const QString &type, qint32 index)
    : type(type.toUpper())
    , index(index)
{}

ZvHwCoreKey ZvHwCoreKey::coreIndexFromName(const QString &type, const QString &coreName)
{
    // "CORE_NAME_A_1_2" gives 2, as the greedy middle part runs to the last underscore.
    // "CORE_NAME_3" lacks the further underscore the pattern asks for and gives -1.
    static const QRegularExpression indexedName(QStringLiteral("^CORE_NAME_.*_(\\d+)$"));
    const QRegularExpressionMatch match = indexedName.match(coreName);
    // Digits that overflow give 0.
    return ZvHwCoreKey(type, match.hasMatch() ? match.captured(1).toInt(nullptr, 10) : -1);
}

std::unique_ptr<ZvHwPhysicalMemory> readPhysicalMemoryElement(OutsideXmlReader &reader)
{
    return readMemoryElement<ZvHwPhysicalMemory>(reader);
}

std::unique_ptr<ZvHwExternalMemory> readExternalMemoryElement(OutsideXmlReader &reader)
{
    return readMemoryElement<ZvHwExternalMemory>(reader);
}

std::unique_ptr<ZvHwExternalReservation> readExternalReservationElement(OutsideXmlReader &reader)
{
    auto reservation = std::make_unique<ZvHwExternalReservation>();
    reservation->reservationId = requiredAttribute(reader, u"reservationId");
    reservation->size = requiredUnsignedAttribute(reader, u"size");
    // Skipping to the end tag can itself fail, hence the second test below.
    if (!reader.hasError())
        reader.skipCurrentElement();
    if (reader.hasError())
        return nullptr;
    return reservation;
}

std::unique_ptr<ZvHwMemoryViewMap> readMapElement(OutsideXmlReader &reader)
{
    auto map = std::make_unique<ZvHwMemoryViewMap>();
    map->mapId = requiredAttribute(reader, u"mapId");
    map->memoryId = attributeOr(reader, u"memoryId", QString());
    map->reservationId = attributeOr(reader, u"reservationId", QString());
    map->offset = requiredUnsignedAttribute(reader, u"offset");
    map->address = requiredUnsignedAttribute(reader, u"address");
    map->size = requiredUnsignedAttribute(reader, u"size");
    map->suffix = requiredAttribute(reader, u"suffix");
    // Run after the attribute reads, so its error replaces one they raised.
    checkOneOfTwoIds(reader, QStringLiteral("Map"), map->memoryId, map->reservationId);
    while (reader.readNextStartElement()) {
        if (reader.name() == u"CapabilitiesAdd")
            map->capabilitiesAdd = readCapabilityList(reader);
        else if (reader.name() == u"CapabilitiesRemove")
            map->capabilitiesRemove = readCapabilityList(reader);
        else
            reader.skipCurrentElement();
    }
    if (reader.hasError())
        return nullptr;
    return map;
}

std::unique_ptr<ZvHwMemoryView> readMemoryViewMap(OutsideXmlReader &reader)
{
    auto view = std::make_unique<ZvHwMemoryView>();
    view->viewId = requiredAttribute(reader, u"viewId");
    while (reader.readNextStartElement()) {
        if (reader.name() != u"Map") {
            reader.skipCurrentElement();
            continue;
        }
        std::unique_ptr<ZvHwMemoryViewMap> map = readMapElement(reader);
        // The failure is already on the reader, so the whole view ends as null below.
        if (!map)
            continue;
        // Kept for the message: addMap takes over the map, which is gone when it is refused.
        const QString mapId = map->mapId;
        if (!view->addMap(std::move(map)))
            reader.raiseError(trMemory("Duplicate map ID: \"%1\"").arg(mapId));
    }
    if (reader.hasError())
        return nullptr;
    return view;
}

ZvHwBusMasterCore readMemoryCoreElement(OutsideXmlReader &reader)
{
    // Upper-cased as in ZvHwCoreKey, so the types of the two compare equal whatever the case in
    // the file.
    const QString type = requiredAttribute(reader, u"type").toUpper();
    const QString indexText = requiredAttribute(reader, u"index");
    const QString viewId = requiredAttribute(reader, u"viewId");
    const std::optional<quint32> index = parsePrefixedUnsigned32(indexText);
    if (!index)
        raiseConversionError(reader, indexText);
    if (!reader.hasError())
        reader.skipCurrentElement();
    // Also guards the dereference of index below: an index that did not convert has raised an
    // error and ends here.
    if (reader.hasError())
        return {};
    return ZvHwBusMasterCore{type, *index, viewId};
}

void writeExternalReservationElement(QXmlStreamWriter &writer, const ZvHwExternalReservation &reservation)
{
    writer.writeStartElement(QStringLiteral("ExternalReservation"));
    writer.writeAttribute(QStringLiteral("reservationId"), reservation.reservationId);
    writer.writeAttribute(QStringLiteral("size"), shortestHex(reservation.size));
    writer.writeEndElement();
}

void writeMemoryViewElement(QXmlStreamWriter &writer, const ZvHwMemoryView &view)
{
    writer.writeStartElement(QStringLiteral("MemoryView"));
    writer.writeAttribute(QStringLiteral("viewId"), view.viewId);
    for (const auto &[address, map] : view.mapsByAddress)
        writeMapElement(writer, *map);
    writer.writeEndElement();
}

void writeMapElement(QXmlStreamWriter &writer, const ZvHwMemoryViewMap &map)
{
    writer.writeStartElement(QStringLiteral("Map"));
    writer.writeAttribute(QStringLiteral("mapId"), map.mapId);
    if (!map.memoryId.isEmpty())
        writer.writeAttribute(QStringLiteral("memoryId"), map.memoryId);
    if (!map.reservationId.isEmpty())
        writer.writeAttribute(QStringLiteral("reservationId"), map.reservationId);
    writer.writeAttribute(QStringLiteral("offset"), paddedHex(map.offset));
    writer.writeAttribute(QStringLiteral("address"), paddedHex(map.address));
    writer.writeAttribute(QStringLiteral("size"), shortestHex(map.size));
    writer.writeAttribute(QStringLiteral("suffix"), map.suffix);
    // Omitted for an empty set, and the reader then keeps its default of 0. Without this test the
    // list would hold None.
    if (map.capabilitiesAdd != 0) {
        writer.writeStartElement(QStringLiteral("CapabilitiesAdd"));
        writeCapabilityList(writer, map.capabilitiesAdd);
        writer.writeEndElement();
    }
    if (map.capabilitiesRemove != 0) {
        writer.writeStartElement(QStringLiteral("CapabilitiesRemove"));
        writeCapabilityList(writer, map.capabilitiesRemove);
        writer.writeEndElement();
    }
    writer.writeEndElement();
}

void writeMemoryCoreElement(QXmlStreamWriter &writer, const ZvHwBusMasterCore &core)
{
    writer.writeStartElement(QStringLiteral("Core"));
    writer.writeAttribute(QStringLiteral("type"), core.type);
    writer.writeAttribute(QStringLiteral("index"), QString::number(core.index));
    writer.writeAttribute(QStringLiteral("viewId"), core.viewId);
    writer.writeEndElement();
}

// Whatever kind of memory comes in, the result is a plain physical one with its own ownership. The
// source is not changed.
std::unique_ptr<ZvHwPhysicalMemory> copyPhysicalMemoryWithSize(const ZvHwMemoryBase &memory, quint64 size)
{
    auto copy = std::make_unique<ZvHwPhysicalMemory>(memory);
    copy->size = size;
    return copy;
}

} // namespace norda::config_toolkit::devicedb::viewhobto::memory
