/*
 * Saves an undo history to a QDataStream and rebuilds it from one, refusing the whole history at
 * the first field that does not hold. Writer and reader rely on one field order (begin tag,
 * header, base state, records, end tag, configuration path), so a change on one side needs the
 * same change on the other. Strings and byte arrays are read only after their length prefix has
 * been checked, while fixed-width fields rely on the stream's status. The storage type, taken from
 * the executable's name, also forms the file name.
 */
#include "gui/windows/undostorage.h"

#include "queryapi/nativepath.h"
#include "queryapi/platform.h"
#include "toolkit/logcategories.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QtEndian>

namespace norda::config_toolkit {

namespace {

ZvStatus storageError(const QString &message)
{
    return ZvStatus(-1, message);
}

// Byte arrays and strings carry a 32-bit length prefix; a damaged one must
// not make the reader allocate more than the stream can still deliver.
bool nextLengthFits(QDataStream &in)
{
    QIODevice *device = in.device();
    if (!device || in.status() != QDataStream::Ok)
        return false;
    // Peeking leaves the prefix in place, because the extraction that follows has to read it
    // again.
    const QByteArray prefix = device->peek(4);
    if (prefix.size() < 4)
        return false;
    // Big-endian is QDataStream's default byte order; a stream set to another order would be
    // misjudged here.
    const quint32 length = qFromBigEndian<quint32>(prefix.constData());
    // This value marks a null string or byte array, which has no payload after it.
    if (length == 0xffffffffu)
        return true;
    // The peeked prefix still counts as available, hence the 4: a length of 10 needs 14 bytes
    // available.
    return qint64(length) <= device->bytesAvailable() - 4;
}

template<typename T>
bool readBounded(QDataStream &in, T &value)
{
    if (!nextLengthFits(in)) {
        // Failing the stream itself makes later reads fail too, so a caller may check the status
        // once after several fields.
        in.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    in >> value;
    return in.status() == QDataStream::Ok;
}

QString cleanedApplicationName()
{
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    QString cleaned;
    for (const QChar c : QCoreApplication::applicationName()) {
        if (!forbidden.contains(c) && c.unicode() < 127)
            cleaned.append(c);
    }
    return cleaned;
}

} // namespace

const QString &undoStorageBeginTag()
{
    static const QString tag = QStringLiteral("UndoStorageBegin");
    return tag;
}

const QString &undoStorageEndTag()
{
    static const QString tag = QStringLiteral("UndoStorageEnd");
    return tag;
}

const QString &undoStorageType()
{
    // Only the last suffix is dropped, so "Tool.v2.exe" gives "tool.v2".
    static const QString type =
        QFileInfo(varentek::lvx::lvxqueryapi::applicationFile().shown()).completeBaseName().toLower();
    return type;
}

QString undoConfiguratorIdentifier()
{
    // The name is fixed at the first call, so it must be set before then; the version is fetched
    // on each call.
    static const QString name = cleanedApplicationName();
    return name + QLatin1Char(' ') + QCoreApplication::applicationVersion();
}

const QString &undoStorageFilePath()
{
    // An empty result is kept as well: a folder missing at the first call is not looked for again.
    static const QString path = [] {
        // None without a folder named in text: the history is then not kept.
        const QString folder = varentek::lvx::lvxqueryapi::userStandardFolder(QStandardPaths::AppConfigLocation);
        if (folder.isEmpty())
            return QString();
        QString result = folder + QLatin1Char('/') + undoStorageType() + QStringLiteral("_stack.txt");
        qCInfo(varentek::lvx::shared_toolkit::loggingCategoryLocal) << "stackFilePath=" << result;
        return result;
    }();
    return path;
}

bool writeUndoStorageRecord(QDataStream &out, const ZvUndoStorageRecord &record)
{
    out << record.text << record.snapshot << record.changeId << record.noticeLevel;
    return out.status() == QDataStream::Ok;
}

bool readUndoStorageRecord(QDataStream &in, ZvUndoStorageRecord &record)
{
    // Only the text and snapshot carry a length; the two integers after them are covered by the
    // status check.
    if (!readBounded(in, record.text) || !readBounded(in, record.snapshot))
        return false;
    in >> record.changeId >> record.noticeLevel;
    return in.status() == QDataStream::Ok && record.changeId != -1;
}

bool writeUndoStorage(QDataStream &out, const ZvUndoStorage &storage)
{
    out << undoStorageBeginTag() << storage.configuratorIdentifier << storage.storageType << storage.version
        << storage.written << qint32(storage.records.size()) << storage.index << storage.baseSnapshot
        << storage.baseNoticeLevel;
    for (const ZvUndoStorageRecord &record : storage.records) {
        if (!writeUndoStorageRecord(out, record))
            return false;
    }
    // The path comes after the end tag, and the reader expects it there.
    out << undoStorageEndTag() << storage.configFilePath;
    return true;
}

ZvResultOrError<ZvUndoStorage> readUndoStorage(QDataStream &in, const QString &expectedType, int maxRecords)
{
    ZvUndoStorage storage;
    QString tag;
    if (!readBounded(in, tag) || tag != undoStorageBeginTag())
        return storageError(QStringLiteral("The file is not an undo history."));
    if (!readBounded(in, storage.configuratorIdentifier) || !readBounded(in, storage.storageType))
        return storageError(QStringLiteral("The undo history's header is damaged."));
    if (storage.storageType != expectedType)
        return storageError(QStringLiteral("The undo history belongs to another program (%1).").arg(storage.storageType));
    qint32 count = 0;
    in >> storage.version >> storage.written >> count >> storage.index;
    if (in.status() != QDataStream::Ok || !readBounded(in, storage.baseSnapshot))
        return storageError(QStringLiteral("The undo history's header is damaged."));
    in >> storage.baseNoticeLevel;
    if (in.status() != QDataStream::Ok)
        return storageError(QStringLiteral("The undo history's header is damaged."));
    // An index equal to the count is valid, so 3 steps allow 0 to 3. A negative count is refused
    // here too, since any index from 0 up exceeds it.
    if (storage.index < 0 || storage.index > count)
        return storageError(QStringLiteral("The undo history's index %1 lies outside its %2 steps.")
                                .arg(QString::number(storage.index), QString::number(count)));
    if (count > maxRecords)
        return storageError(QStringLiteral("The undo history holds %1 steps, more than %2.")
                                .arg(QString::number(count), QString::number(maxRecords)));
    // The list grows only as records are really read, so a false count reserves no memory up
    // front.
    for (qint32 i = 0; i < count; ++i) {
        ZvUndoStorageRecord record;
        if (!readUndoStorageRecord(in, record))
            return storageError(QStringLiteral("Step %1 of the undo history is damaged.").arg(i + 1));
        storage.records.append(std::move(record));
    }
    if (!readBounded(in, tag) || tag != undoStorageEndTag())
        return storageError(QStringLiteral("The undo history ends early."));
    if (!readBounded(in, storage.configFilePath))
        return storageError(QStringLiteral("The undo history names no configuration file."));
    return storage;
}

} // namespace norda::config_toolkit
