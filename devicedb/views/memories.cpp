/*
 * Reads a memories XML document into a record, answers address questions on that record and writes
 * it back as XML. Reading gathers the sections in a parts structure and builds the record from it
 * in one step at the end. Address queries start from a view: one of its maps turns a bus address
 * into an offset, which counts either within a physical memory or within a reservation that
 * external memories occupy. The lookups return raw pointers that the record's shared pointers own,
 * so they must not outlive the last record holding the object.
 */
#include "devicedb/views/memories.h"

#include "devicedb/catalog/dccore.h"
#include "queryapi/outsidexmlreader.h"

#include <QCoreApplication>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <map>

namespace norda::config_toolkit::devicedb::viewhobto::memory {

namespace {

// Whether value lies in [start, start + size), written so that a range
// reaching past 2^64 does not wrap.
bool inAddressRange(quint64 value, quint64 start, quint64 size)
{
    // The first test must come first, as the subtraction would wrap for a value below start. With
    // start 0xFFFFFFFFFFFFF000 and size 0x1000 the sum would wrap to 0, yet value
    // 0xFFFFFFFFFFFFF800 gives 0x800 < 0x1000 and is found. A size of 0 contains nothing.
    return value >= start && value - start < size;
}

// What the walk collects before the record is built.
struct ZvMemoriesParts
{
    QString description;
    // Physical and external memories share this map, so an ID is unique across both kinds and the
    // first element read with it wins, whichever its kind.
    ZvHwMemoryMap memories;
    ZvHwReservationMap reservations;
    ZvHwMemoryViews views;
    ZvHwBusMasters busMasters;
};

// Each ID is taken before its pointer moves into the map: the order in
// which a call's arguments are evaluated is open.
void readPhysicalMemoriesSection(OutsideXmlReader &reader, ZvMemoriesParts &parts)
{
    while (reader.readNextStartElement()) {
        if (reader.name() == u"Description") {
            // Text inside child elements is left out. A further Description replaces the one
            // before it.
            parts.description = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (reader.name() == u"PhysicalMemory") {
            // The first memory of an ID stays.
            if (std::shared_ptr<ZvHwPhysicalMemory> memory = readPhysicalMemoryElement(reader)) {
                const QString memoryId = memory->memoryId;
                parts.memories.insert(memoryId, std::move(memory));
            }
        } else if (reader.name() == u"ExternalMemory") {
            if (std::shared_ptr<ZvHwExternalMemory> memory = readExternalMemoryElement(reader)) {
                const QString memoryId = memory->memoryId;
                parts.memories.insert(memoryId, std::move(memory));
            }
        } else if (reader.name() == u"ExternalReservation") {
            if (std::shared_ptr<ZvHwExternalReservation> reservation = readExternalReservationElement(reader)) {
                const QString reservationId = reservation->reservationId;
                // Reservations have a map of their own, so a reservation may carry the same ID as
                // a memory. Among reservations the first of an ID stays.
                parts.reservations.insert(reservationId, std::move(reservation));
            }
        } else {
            // An unknown element is passed over with all its children; otherwise the next turn
            // would take its first child for an entry of this section.
            reader.skipCurrentElement();
        }
    }
}

void readMemoryViewsSection(OutsideXmlReader &reader, ZvMemoriesParts &parts)
{
    while (reader.readNextStartElement()) {
        if (reader.name() != u"MemoryView") {
            reader.skipCurrentElement();
            continue;
        }
        // A later view of an ID replaces the earlier one.
        if (std::shared_ptr<ZvHwMemoryView> view = readMemoryViewMap(reader)) {
            const QString viewId = view->viewId;
            parts.views.insert(viewId, std::move(view));
        }
    }
}

void readBusMastersSection(OutsideXmlReader &reader, ZvMemoriesParts &parts)
{
    while (reader.readNextStartElement()) {
        if (reader.name() != u"Core") {
            reader.skipCurrentElement();
            continue;
        }
        // The core comes back by value and cannot signal failure itself, so the reader's error
        // state decides whether it is kept. A later core with the same type and index replaces the
        // view chosen earlier.
        const ZvHwBusMasterCore core = readMemoryCoreElement(reader);
        if (!reader.hasError())
            parts.busMasters.insert(ZvHwCoreKey(core.type, qint32(core.index)), core.viewId);
    }
}

void readMemoriesRoot(OutsideXmlReader &reader, ZvHwMemories &memories)
{
    // When the version check refuses the document, the caller's record is left untouched.
    if (!checkXmlVersion(reader, 1))
        return;
    // One set of parts serves the whole walk, so the sections may come in any order, and a
    // repeated section adds to what is already there.
    ZvMemoriesParts parts;
    while (reader.readNextStartElement()) {
        if (reader.name() == u"PhysicalMemories")
            readPhysicalMemoriesSection(reader, parts);
        else if (reader.name() == u"MemoryViews")
            readMemoryViewsSection(reader, parts);
        else if (reader.name() == u"BusMasters")
            readBusMastersSection(reader, parts);
        else
            reader.skipCurrentElement();
    }
    memories = ZvHwMemories(std::move(parts.description), std::move(parts.memories), std::move(parts.reservations),
                            std::move(parts.views), std::move(parts.busMasters));
}

} // namespace

ZvHwMemories::ZvHwMemories(QString description, ZvHwMemoryMap memories, ZvHwReservationMap reservations,
                           ZvHwMemoryViews views, ZvHwBusMasters busMasters)
    : m_description(std::move(description))
    , m_memories(std::move(memories))
    , m_reservations(std::move(reservations))
    , m_views(std::move(views))
    , m_busMasters(std::move(busMasters))
{}

const ZvHwMemoryBase *ZvHwMemories::memory(const QString &memoryId) const
{
    // The temporary shared pointer ends with this statement, but the map still holds the object,
    // so the raw pointer stays valid. An unknown ID gives null.
    return m_memories.value(memoryId).get();
}

const ZvHwPhysicalMemory *ZvHwMemories::physicalMemory(const QString &memoryId) const
{
    // The cast passes null through, so an unknown ID and a memory of another kind give the same
    // answer.
    return dynamic_cast<const ZvHwPhysicalMemory *>(memory(memoryId));
}

const ZvHwExternalMemory *ZvHwMemories::externalMemory(const QString &memoryId) const
{
    return dynamic_cast<const ZvHwExternalMemory *>(memory(memoryId));
}

const ZvHwExternalReservation *ZvHwMemories::reservation(const QString &reservationId) const
{
    return m_reservations.value(reservationId).get();
}

const ZvHwMemoryView *ZvHwMemories::view(const QString &viewId) const
{
    return m_views.value(viewId).get();
}

QStringList ZvHwMemories::memoryIds() const
{
    return m_memories.ids();
}

QStringList ZvHwMemories::reservationIds() const
{
    return m_reservations.ids();
}

const ZvHwMemoryView *ZvHwMemories::viewForCore(const ZvHwCoreKey &core) const
{
    const auto found = m_busMasters.constFind(core);
    // The view ID is not checked when the file is read, so a core may name a view that is not
    // held; that gives null too.
    return found == m_busMasters.cend() ? nullptr : view(found.value());
}

const ZvHwMemoryView *ZvHwMemories::viewForCore(const QString &type, qint32 index) const
{
    // Bus masters are keyed through this same constructor when read, so both sides of the lookup
    // treat the type alike.
    return viewForCore(ZvHwCoreKey(type, index));
}

const ZvHwMemoryView *ZvHwMemories::viewForCore(const ZvDcCore &core) const
{
    return viewForCore(ZvHwCoreKey::coreIndexFromName(core.type, core.define));
}

ZvHwMemoryLocation ZvHwMemories::locationOfAddress(const QString &viewId, quint64 address) const
{
    const ZvHwMemoryView *memoryView = view(viewId);
    if (!memoryView)
        return {};
    const ZvHwMemoryViewMap *map = memoryView->mapAt(address);
    if (!map)
        return {};
    // The map's offset tells where in its target the window begins. For a map at 0x20000000 with
    // offset 0x1000, address 0x20000010 gives offset 0x1010.
    const quint64 offset = address - map->address + map->offset;
    if (const ZvHwPhysicalMemory *physical = physicalMemory(map->memoryId)) {
        // A map may reach past the end of its memory; addresses there have no location.
        if (offset < physical->size)
            return {map->memoryId, offset};
        return {};
    }
    // From here on the offset counts from the start of the reservation, not of a memory.
    if (!reservation(map->reservationId))
        return {};
    // The IDs come in insertion order, so where external memories overlap inside a reservation the
    // first one inserted wins.
    for (const QString &memoryId : memoryIds()) {
        const ZvHwExternalMemory *external = externalMemory(memoryId);
        if (external && external->reservationId == map->reservationId
            && inAddressRange(offset, external->offset, external->size)) {
            // An external memory placed at 0x1000 in its reservation turns reservation offset
            // 0x1800 into its own byte 0x800.
            return {memoryId, offset - external->offset};
        }
    }
    // The offset falls into a part of the reservation that no external memory covers.
    return {};
}

QList<quint64> ZvHwMemories::addressesOfLocation(const QString &viewId, const ZvHwMemoryLocation &location) const
{
    const ZvHwMemoryView *memoryView = view(viewId);
    if (!memoryView)
        return {};
    QList<const ZvHwMemoryViewMap *> maps;
    quint64 byteOffset = location.offset;
    if (physicalMemory(location.memoryId)) {
        maps = memoryView->mapsForMemory(location.memoryId);
    } else if (const ZvHwExternalMemory *external = externalMemory(location.memoryId);
               external && reservation(external->reservationId)) {
        // Maps refer to an external memory through its reservation, so the search uses the
        // reservation's ID and the byte's offset is moved by the memory's place in it. For an
        // unknown memory the list of maps stays empty, and so does the result.
        maps = memoryView->mapsForMemory(external->reservationId);
        byteOffset += external->offset;
    }
    // Sorting by address, with the map ID to break ties, makes the result independent of the order
    // in which the view returns its maps.
    std::sort(maps.begin(), maps.end(), [](const ZvHwMemoryViewMap *a, const ZvHwMemoryViewMap *b) {
        return a->address != b->address ? a->address < b->address : a->mapId < b->mapId;
    });
    QList<quint64> addresses;
    for (const ZvHwMemoryViewMap *map : std::as_const(maps)) {
        // This is the reverse of the step in locationOfAddress: byte 0x1010 seen through a map at
        // 0x20000000 with offset 0x1000 and size 0x100 appears at 0x20000010. A map whose offset
        // is 0x2000 does not show that byte.
        if (inAddressRange(byteOffset, map->offset, map->size))
            addresses.append(map->address + (byteOffset - map->offset));
    }
    return addresses;
}

bool ZvHwMemories::mapContainsMemoryStart(const QString &memoryId, const QString &viewId,
                                          const ZvHwMemoryViewMap &map) const
{
    // A reservation ID on the map takes precedence; its memory ID is compared only when there is
    // none.
    if (!map.reservationId.isEmpty()) {
        const ZvHwExternalMemory *external = externalMemory(memoryId);
        if (!external || external->reservationId != map.reservationId)
            return false;
    } else if (map.memoryId != memoryId) {
        return false;
    }
    // These addresses come from all maps of the view that show the memory's first byte, so they
    // are narrowed to this map's range afterwards. If the byte is not visible at all, the list is
    // empty and the answer is false.
    const QList<quint64> addresses = addressesOfLocation(viewId, ZvHwMemoryLocation{memoryId, 0});
    return std::any_of(addresses.cbegin(), addresses.cend(),
                       [&](quint64 address) { return inAddressRange(address, map.address, map.size); });
}

ZvResultOrError<ZvHwMemories> ZvHwMemories::withExternalMemories(const QList<ZvHwMemoryPointer> &memories) const
{
    // Only the map is copied; the memory objects stay shared, and this record does not change.
    ZvHwMemoryMap extended = m_memories;
    for (const ZvHwMemoryPointer &memory : memories) {
        // A null entry fails the cast as well and is ignored like a memory of another kind.
        if (!std::dynamic_pointer_cast<const ZvHwExternalMemory>(memory))
            continue;
        // The insert also refuses an ID that came earlier in the same list. The partly extended
        // copy is then dropped.
        if (!extended.insert(memory->memoryId, memory)) {
            return failureStatus(
                QCoreApplication::translate("devicedb", "Duplicate memory ID \"%1\"").arg(memory->memoryId));
        }
    }
    return ZvHwMemories(m_description, std::move(extended), m_reservations, m_views, m_busMasters);
}

const QString &memoriesSchemaPath()
{
    // The static keeps the string alive for the references handed out.
    static const QString path = QStringLiteral(":/dtd/zvdatamemories_v1.xsd");
    return path;
}

ZvPartFileResult<ZvHwMemories> readMemoriesFile(const QString &path, bool validate)
{
    ZvPartFileFrame frame;
    frame.rootName = QStringLiteral("Memories");
    frame.schemaPath = memoriesSchemaPath();
    return readPartFileModel<ZvHwMemories>(path, validate, frame, readMemoriesRoot);
}

void writeMemoriesFile(QXmlStreamWriter &writer, const ZvHwMemories &memories)
{
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("Memories"));
    // The schema's resource path, not its namespace: readers ignore it.
    writer.writeDefaultNamespace(memoriesSchemaPath());
    // This must stay within the version that readMemoriesRoot accepts, or written files could not
    // be read back.
    writer.writeAttribute(QStringLiteral("xml_version"), QStringLiteral("1"));

    // This section is written even when it has no entries, whereas views and bus masters get
    // theirs only when there are some.
    writer.writeStartElement(QStringLiteral("PhysicalMemories"));
    if (!memories.description().isEmpty())
        writer.writeTextElement(QStringLiteral("Description"), memories.description());
    // Insertion order is kept, so reading the document back gives the same order and the same
    // winner among overlapping external memories.
    for (const QString &memoryId : memories.memoryIds())
        memories.memory(memoryId)->writeElement(writer);
    for (const QString &reservationId : memories.reservationIds())
        writeExternalReservationElement(writer, *memories.reservation(reservationId));
    writer.writeEndElement();

    if (!memories.views().isEmpty()) {
        writer.writeStartElement(QStringLiteral("MemoryViews"));
        // The iteration order of a QHash is arbitrary, so the IDs are sorted to give the same text
        // for the same record.
        QStringList viewIds = memories.views().keys();
        std::sort(viewIds.begin(), viewIds.end());
        for (const QString &viewId : std::as_const(viewIds))
            writeMemoryViewElement(writer, *memories.view(viewId));
        writer.writeEndElement();
    }

    if (!memories.busMasters().isEmpty()) {
        writer.writeStartElement(QStringLiteral("BusMasters"));
        // Copying into an ordered map sorts the cores by key, for the same reason.
        const std::map<ZvHwCoreKey, QString> ordered(memories.busMasters().keyValueBegin(),
                                                     memories.busMasters().keyValueEnd());
        for (const auto &[core, viewId] : ordered)
            writeMemoryCoreElement(writer, ZvHwBusMasterCore{core.type, quint32(core.index), viewId});
        writer.writeEndElement();
    }

    writer.writeEndElement();
    writer.writeEndDocument();
}

} // namespace norda::config_toolkit::devicedb::viewhobto::memory
