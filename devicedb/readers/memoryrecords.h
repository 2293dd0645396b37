#pragma once

#include "devicedb/readers/memorycapability.h"

#include <QHash>
#include <QHashFunctions>
#include <QList>
#include <QMultiHash>
#include <QString>

#include <map>
#include <memory>

#include "devicedb/readers/outsidexmlreaderfwd.h"
class QXmlStreamWriter;

namespace norda::config_toolkit::devicedb::viewhobto::memory {

// The records of a memories file's elements, their element readers and
// writers. Element readers never throw: a failure is raised on the stream
// (the last one raised is kept) and the reader returns null, or the default
// record.

// A memory of the chip or an external one. Holders of a plain pointer can
// get the shared one back.
class ZvHwMemoryBase : public std::enable_shared_from_this<ZvHwMemoryBase>
{
public:
    ZvHwMemoryBase() = default;
    // Copies the fields only; the copy is owned apart from its source.
    ZvHwMemoryBase(const ZvHwMemoryBase &other) = default;
    ZvHwMemoryBase &operator=(const ZvHwMemoryBase &) = delete;
    virtual ~ZvHwMemoryBase();

    virtual void writeElement(QXmlStreamWriter &writer) const = 0;
    virtual void readAttributes(OutsideXmlReader &reader);
    virtual void writeAttributes(QXmlStreamWriter &writer) const;

    QString memoryId;
    QString displayName;
    QString description;
    quint64 size = 0;
    quint32 eraseSize = 1;
    ZvHwMemoryCapabilities capabilities = 0;
    // The display name, or the memory ID when that is empty; never written.
    QString effectiveName;
};

class ZvHwPhysicalMemory : public ZvHwMemoryBase
{
public:
    ZvHwPhysicalMemory() = default;
    explicit ZvHwPhysicalMemory(const ZvHwMemoryBase &other);

    void writeElement(QXmlStreamWriter &writer) const override;
};

// A memory in a reserved address window, at an offset inside it.
class ZvHwExternalMemory : public ZvHwMemoryBase
{
public:
    void writeElement(QXmlStreamWriter &writer) const override;
    void readAttributes(OutsideXmlReader &reader) override;
    void writeAttributes(QXmlStreamWriter &writer) const override;

    QString reservationId;
    quint64 offset = 0;
};

struct ZvHwExternalReservation
{
    QString reservationId;
    quint64 size = 0;
};

// A window of a memory or reservation at a bus address.
struct ZvHwMemoryViewMap
{
    QString mapId;
    QString memoryId;
    QString reservationId;
    quint64 offset = 0;
    quint64 address = 0;
    quint64 size = 0;
    QString suffix;
    ZvHwMemoryCapabilities capabilitiesAdd = 0;
    ZvHwMemoryCapabilities capabilitiesRemove = 0;

    friend bool operator==(const ZvHwMemoryViewMap &, const ZvHwMemoryViewMap &) = default;
};

// The address map that a bus master sees. Owns its maps through mapsById;
// the other two indexes point into them.
class ZvHwMemoryView
{
public:
    // False, changing nothing, when a map of that ID is already held.
    bool addMap(std::shared_ptr<const ZvHwMemoryViewMap> map);
    // Most recently added first.
    QList<const ZvHwMemoryViewMap *> mapsForMemory(const QString &memoryOrReservationId) const;
    std::shared_ptr<const ZvHwMemoryViewMap> mapById(const QString &mapId) const;
    // The map with the greatest address not above the bus address, when the
    // address lies inside it; else null.
    const ZvHwMemoryViewMap *mapAt(quint64 address) const;

    QString viewId;
    // One map per address: a later map of the same address replaces it here.
    std::map<quint64, const ZvHwMemoryViewMap *> mapsByAddress;
    QHash<QString, std::shared_ptr<const ZvHwMemoryViewMap>> mapsById;
    QMultiHash<QString, const ZvHwMemoryViewMap *> mapsByMemory;
};

struct ZvHwBusMasterCore
{
    // Upper case.
    QString type;
    quint32 index = 0;
    QString viewId;
};

// A core by type and index; the key of a device's bus-master table.
struct ZvHwCoreKey
{
    ZvHwCoreKey() = default;
    // The type is upper-cased.
    ZvHwCoreKey(const QString &type, qint32 index);
    // The index from a core name of the form "CORE_NAME_..._<digits>" (the
    // digits after the last underscore), else -1.
    static ZvHwCoreKey coreIndexFromName(const QString &type, const QString &coreName);

    QString type;
    qint32 index = 0;

    friend bool operator==(const ZvHwCoreKey &, const ZvHwCoreKey &) = default;
    friend bool operator<(const ZvHwCoreKey &a, const ZvHwCoreKey &b)
    {
        return a.type != b.type ? a.type < b.type : a.index < b.index;
    }
};

inline size_t qHash(const ZvHwCoreKey &key, size_t seed = 0)
{
    return qHash(key.type, seed) + size_t(key.index);
}

std::unique_ptr<ZvHwPhysicalMemory> readPhysicalMemoryElement(OutsideXmlReader &reader);
std::unique_ptr<ZvHwExternalMemory> readExternalMemoryElement(OutsideXmlReader &reader);
std::unique_ptr<ZvHwExternalReservation> readExternalReservationElement(OutsideXmlReader &reader);
// A whole MemoryView element with its maps.
std::unique_ptr<ZvHwMemoryView> readMemoryViewMap(OutsideXmlReader &reader);
std::unique_ptr<ZvHwMemoryViewMap> readMapElement(OutsideXmlReader &reader);
// The default record after an error; the reader's error state tells.
ZvHwBusMasterCore readMemoryCoreElement(OutsideXmlReader &reader);

void writeExternalReservationElement(QXmlStreamWriter &writer, const ZvHwExternalReservation &reservation);
// The maps in ascending address order.
void writeMemoryViewElement(QXmlStreamWriter &writer, const ZvHwMemoryView &view);
void writeMapElement(QXmlStreamWriter &writer, const ZvHwMemoryViewMap &map);
void writeMemoryCoreElement(QXmlStreamWriter &writer, const ZvHwBusMasterCore &core);

// A physical memory with the other memory's fields and the given size.
std::unique_ptr<ZvHwPhysicalMemory> copyPhysicalMemoryWithSize(const ZvHwMemoryBase &memory, quint64 size);

} // namespace norda::config_toolkit::devicedb::viewhobto::memory
