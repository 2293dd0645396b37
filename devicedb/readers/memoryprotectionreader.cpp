/*
 * Reads a memory protection file into a hash of Mpc records keyed by their ID.
 * readMemoryProtectionFile puts the expected root and schema into a frame and lets readPartFile
 * run readMpcElements on the stream, which in turn calls readMpcElement for each Mpc child.
 * Problems in the content are raised on the reader rather than returned, so records and hash can
 * be incomplete; the model is handed out only when readPartFile reports success.
 */
#include "devicedb/readers/memoryprotectionreader.h"

#include "devicedb/readers/memoryattributes.h"
#include "queryapi/outsidexmlreader.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

#include <utility>

namespace norda::config_toolkit::devicedb {

namespace viewhobto::memory {

// The tag argument tells this constructor from the next, whose other parameter types are the same.
// reservationId stays empty, which marks the record as guarding a memory.
ZvHwMpc::ZvHwMpc(ForMemory, QString mpcId, QString memoryId, quint64 memoryOffset, quint64 size, quint32 blockSize)
    : mpcId(std::move(mpcId))
    , memoryId(std::move(memoryId))
    , memoryOffset(memoryOffset)
    , size(size)
    , blockSize(blockSize)
{}

ZvHwMpc::ZvHwMpc(ForReservation, QString mpcId, QString reservationId, quint64 memoryOffset, quint64 size,
                 quint32 blockSize)
    : mpcId(std::move(mpcId))
    , reservationId(std::move(reservationId))
    , memoryOffset(memoryOffset)
    , size(size)
    , blockSize(blockSize)
{}

std::unique_ptr<ZvHwMpc> readMpcElement(OutsideXmlReader &reader)
{
    const QString mpcId = requiredAttribute(reader, u"mpcId");
    const QString memoryId = attributeOr(reader, u"memoryId", QString());
    const QString reservationId = attributeOr(reader, u"reservationId", QString());
    const QString element = QStringLiteral("Mpc");
    const QString memoryIdName = QStringLiteral("memoryId");
    const QString reservationIdName = QStringLiteral("reservationId");
    // An attribute that is present but empty counts as absent here.
    if (memoryId.isEmpty() && reservationId.isEmpty()) {
        reader.raiseError(QCoreApplication::translate("devicedb", "<%1>: either %2 or %3 is required")
                              .arg(element, memoryIdName, reservationIdName));
    } else if (!memoryId.isEmpty() && !reservationId.isEmpty()) {
        reader.raiseError(QCoreApplication::translate("devicedb", "<%1>: %2 cannot be used with %3")
                              .arg(element, memoryIdName, reservationIdName));
    }
    const quint64 memoryOffset = requiredUnsignedAttribute(reader, u"memoryOffset");
    const quint64 size = requiredUnsignedAttribute(reader, u"size");
    // Only the low 32 bits are kept.
    const auto blockSize = quint32(requiredUnsignedAttribute(reader, u"blockSize"));
    // Moves to the element's end tag, so that the loop in readMpcElements goes on with the next
    // sibling instead of ending at this element's end.
    if (!reader.hasError())
        reader.skipCurrentElement();
    // With both IDs given, the memory wins and the reservation ID is dropped; with neither, a
    // reservation record with an empty ID results. In both cases the error is already raised.
    if (memoryId.isEmpty())
        return std::make_unique<ZvHwMpc>(ZvHwMpc::ForReservation{}, mpcId, reservationId, memoryOffset, size, blockSize);
    return std::make_unique<ZvHwMpc>(ZvHwMpc::ForMemory{}, mpcId, memoryId, memoryOffset, size, blockSize);
}

QHash<QString, std::shared_ptr<const ZvHwMpc>> readMpcElements(OutsideXmlReader &reader)
{
    QHash<QString, std::shared_ptr<const ZvHwMpc>> mpcs;
    while (reader.readNextStartElement()) {
        if (reader.name() != u"Mpc") {
            reader.skipCurrentElement();
            continue;
        }
        std::shared_ptr<const ZvHwMpc> mpc = readMpcElement(reader);
        // Copied while mpc is still set, since the insert moves from it.
        const QString mpcId = mpc->mpcId;
        mpcs.insert(mpcId, std::move(mpc));
    }
    return mpcs;
}

} // namespace viewhobto::memory

const QString &memoryProtectionSchemaPath()
{
    static const QString path = QStringLiteral(":/dtd/zvdatampc_v1.xsd");
    return path;
}

ZvPartFileResult<viewhobto::memory::ZvHwMpcs> readMemoryProtectionFile(const QString &path, bool validate)
{
    ZvPartFileFrame frame;
    frame.rootName = QStringLiteral("MemoryProtection");
    frame.schemaPath = memoryProtectionSchemaPath();
    auto model = std::make_shared<viewhobto::memory::ZvHwMpcs>();
    const ZvStatus status = readPartFile(path, validate, frame, [&](OutsideXmlReader &reader) {
        model->mpcs = viewhobto::memory::readMpcElements(reader);
    });
    if (!status.isSuccess())
        return status;
    return model;
}

} // namespace norda::config_toolkit::devicedb
