#pragma once

#include "devicedb/readers/memoryrecords.h"
#include "devicedb/readers/partfilereading.h"
#include "foundation/resultorerror.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

class QXmlStreamWriter;

namespace norda::config_toolkit::devicedb {
struct ZvDcCore;
}

namespace norda::config_toolkit::devicedb::viewhobto::memory {

// Shared pointers by ID, kept in the order their IDs were first inserted.
template<typename Value>
class ZvInsertionOrderedMap
{
public:
    // False, changing nothing, when the ID is already held.
    bool insert(const QString &id, Value value)
    {
        if (m_values.contains(id))
            return false;
        m_values.insert(id, std::move(value));
        m_order.append(id);
        return true;
    }
    // Sets the value; a held ID keeps its place.
    void replace(const QString &id, Value value)
    {
        if (!m_values.contains(id))
            m_order.append(id);
        m_values.insert(id, std::move(value));
    }
    bool contains(const QString &id) const { return m_values.contains(id); }
    Value value(const QString &id) const { return m_values.value(id); }
    const QStringList &ids() const { return m_order; }
    bool isEmpty() const { return m_order.isEmpty(); }

private:
    QHash<QString, Value> m_values;
    QStringList m_order;
};

using ZvHwMemoryPointer = std::shared_ptr<const ZvHwMemoryBase>;
using ZvHwMemoryMap = ZvInsertionOrderedMap<ZvHwMemoryPointer>;
using ZvHwReservationMap = ZvInsertionOrderedMap<std::shared_ptr<const ZvHwExternalReservation>>;
using ZvHwMemoryViews = QHash<QString, std::shared_ptr<const ZvHwMemoryView>>;
using ZvHwBusMasters = QHash<ZvHwCoreKey, QString>;

// A byte of a memory; an empty memory ID stands for no location.
struct ZvHwMemoryLocation
{
    QString memoryId;
    quint64 offset = 0;

    friend bool operator==(const ZvHwMemoryLocation &, const ZvHwMemoryLocation &) = default;
};

// A memories file: the chip's and external memories, the reserved windows
// of the external ones, the address map each bus master sees and the view
// each core uses. Copies share the memory, reservation and view objects,
// which never change once read.
class ZvHwMemories
{
public:
    ZvHwMemories() = default;
    ZvHwMemories(QString description, ZvHwMemoryMap memories, ZvHwReservationMap reservations, ZvHwMemoryViews views,
                 ZvHwBusMasters busMasters);

    const QString &description() const { return m_description; }
    const ZvHwMemoryMap &memories() const { return m_memories; }
    const ZvHwReservationMap &reservations() const { return m_reservations; }
    const ZvHwMemoryViews &views() const { return m_views; }
    const ZvHwBusMasters &busMasters() const { return m_busMasters; }

    const ZvHwMemoryBase *memory(const QString &memoryId) const;
    const ZvHwPhysicalMemory *physicalMemory(const QString &memoryId) const;
    const ZvHwExternalMemory *externalMemory(const QString &memoryId) const;
    const ZvHwExternalReservation *reservation(const QString &reservationId) const;
    const ZvHwMemoryView *view(const QString &viewId) const;
    // In insertion order.
    QStringList memoryIds() const;
    QStringList reservationIds() const;

    // The view the core uses, or null.
    const ZvHwMemoryView *viewForCore(const ZvHwCoreKey &core) const;
    // The type is upper-cased.
    const ZvHwMemoryView *viewForCore(const QString &type, qint32 index) const;
    // By the core's type and the instance number of its define (-1 when the
    // define carries none).
    const ZvHwMemoryView *viewForCore(const ZvDcCore &core) const;

    // The byte at the bus address of the view; empty when nothing is there.
    ZvHwMemoryLocation locationOfAddress(const QString &viewId, quint64 address) const;
    // Every bus address of the view at which the byte is visible.
    QList<quint64> addressesOfLocation(const QString &viewId, const ZvHwMemoryLocation &location) const;
    // Whether the memory's first byte is visible inside the map's range.
    bool mapContainsMemoryStart(const QString &memoryId, const QString &viewId, const ZvHwMemoryViewMap &map) const;

    // A copy with the external memories of the list added after its own
    // (other memories are ignored); "Duplicate memory ID "<id>"" for the
    // first ID already held.
    ZvResultOrError<ZvHwMemories> withExternalMemories(const QList<ZvHwMemoryPointer> &memories) const;
    ZvResultOrError<ZvHwMemories> withMemories(const QList<ZvHwMemoryPointer> &memories) const
    {
        return withExternalMemories(memories);
    }

private:
    QString m_description;
    ZvHwMemoryMap m_memories;
    ZvHwReservationMap m_reservations;
    ZvHwMemoryViews m_views;
    ZvHwBusMasters m_busMasters;
};

// ":/dtd/zvdatamemories_v1.xsd".
const QString &memoriesSchemaPath();

// A memories file (root Memories, xml_version at most 1).
ZvPartFileResult<ZvHwMemories> readMemoriesFile(const QString &path, bool validate);

// The record as a whole document, sections and entries in a fixed order.
void writeMemoriesFile(QXmlStreamWriter &writer, const ZvHwMemories &memories);

} // namespace norda::config_toolkit::devicedb::viewhobto::memory
