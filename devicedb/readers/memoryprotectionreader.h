#pragma once

#include "devicedb/readers/partfilereading.h"

#include <QHash>
#include <QString>

#include <memory>

#include "devicedb/readers/outsidexmlreaderfwd.h"

namespace norda::config_toolkit::devicedb {

namespace viewhobto::memory {

// A memory protection controller: it guards a region of one memory, or of
// one external reservation, in blocks of a fixed size.
struct ZvHwMpc
{
    struct ForMemory
    {};
    struct ForReservation
    {};

    ZvHwMpc(ForMemory, QString mpcId, QString memoryId, quint64 memoryOffset, quint64 size, quint32 blockSize);
    ZvHwMpc(ForReservation, QString mpcId, QString reservationId, quint64 memoryOffset, quint64 size,
            quint32 blockSize);

    QString mpcId;
    QString memoryId;
    QString reservationId;
    // Where the guarded region starts inside the memory or reservation.
    quint64 memoryOffset = 0;
    quint64 size = 0;
    quint32 blockSize = 0;
};

struct ZvHwMpcs
{
    QHash<QString, std::shared_ptr<const ZvHwMpc>> mpcs;
};

// The Mpc children of the root; a later Mpc of an ID replaces the earlier.
QHash<QString, std::shared_ptr<const ZvHwMpc>> readMpcElements(OutsideXmlReader &reader);
// A record also after an error has been raised.
std::unique_ptr<ZvHwMpc> readMpcElement(OutsideXmlReader &reader);

} // namespace viewhobto::memory

// ":/dtd/zvdatampc_v1.xsd".
const QString &memoryProtectionSchemaPath();

ZvPartFileResult<viewhobto::memory::ZvHwMpcs> readMemoryProtectionFile(const QString &path, bool validate);

} // namespace norda::config_toolkit::devicedb
