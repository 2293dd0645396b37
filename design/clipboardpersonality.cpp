/*
 * Writes and reads personalities in two clipboard formats. The version-1 payload is the bare
 * parameter map; the version-2 payload puts a magic number and the instance id before it and pins
 * the stream version. Reading starts from the format names, which give the template id; that id
 * picks the payload, and ClipboardPayloadReader checks each length against the remaining bytes
 * before Qt allocates for it. A refused payload ends in one translated error status, and the
 * partly filled result is dropped.
 */
#include "design/clipboardpersonality.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QMetaType>
#include <QMimeData>

namespace norda::config_toolkit {

namespace {

QString unrecognizedClipboardData()
{
    // The first argument is the translation context under which the text is looked up; changing it
    // would detach existing translations.
    return QCoreApplication::translate("ZvDesignFileDeviceModifier", "Unrecognized clipboard data format");
}

// Clipboard data come from any program: every count and length is held to
// the bytes the payload still has before anything is sized from it, and a
// parameter value is a string, as written, never an arbitrary stored type.
class ClipboardPayloadReader
{
public:
    explicit ClipboardPayloadReader(QDataStream &stream)
        : m_stream(stream)
    {
    }

    bool readString(QString &text)
    {
        quint32 length = 0;
        // The length is only peeked, because the stream operator below reads the prefix again
        // itself. With 10 bytes left, 4 are the prefix, so a length of 6 passes and 7 fails.
        if (!peekLength(length))
            return false;
        // 0xffffffff stands for a null string and carries no bytes.
        if (length != 0xffffffffu && qint64(length) > bytesLeft() - qint64(sizeof(quint32)))
            return fail();
        m_stream >> text;
        return ok();
    }

    // The map as QDataStream writes a QMap<QString, QVariant>, read entry by
    // entry: a count, then each id and its string value.
    bool readParameters(ZvClipboardParameters &parameters)
    {
        // The smallest entry: an empty id, the value's type and null flag,
        // an empty string.
        constexpr qint64 smallestEntry = sizeof(quint32) + sizeof(quint32) + sizeof(qint8) + sizeof(quint32);
        parameters.clear();
        quint32 count = 0;
        m_stream >> count;
        // An entry takes at least 4 + 4 + 1 + 4 = 13 bytes, so a count of 3 needs 39 bytes after
        // it. A forged count is thus refused before the loop starts.
        if (!ok() || qint64(count) > bytesLeft() / smallestEntry)
            return fail();
        for (quint32 i = 0; i < count; ++i) {
            QString id;
            QString value;
            if (!readString(id) || !readStringValue(value))
                return fail();
            // A repeated id replaces the earlier value. After a failure the map may still hold the
            // entries read so far, so callers must not use it.
            parameters.insert(id, value);
        }
        return true;
    }

private:
    bool readStringValue(QString &value)
    {
        quint32 type = 0;
        qint8 isNull = 0;
        // The null flag is read only to move past it; the string follows either way.
        m_stream >> type >> isNull;
        if (!ok() || type != QMetaType::QString)
            return fail();
        return readString(value);
    }

    bool peekLength(quint32 &length)
    {
        const QByteArray prefix = m_stream.device()->peek(sizeof(quint32));
        if (!ok() || prefix.size() < qsizetype(sizeof(quint32)))
            return fail();
        QDataStream peeked(prefix);
        peeked >> length;
        return true;
    }

    qint64 bytesLeft() const { return m_stream.device()->bytesAvailable(); }
    bool ok() const { return m_stream.status() == QDataStream::Ok; }
    bool fail()
    {
        // An earlier error, such as a read past the end, is kept; otherwise the stream is marked
        // corrupt so that later checks fail too.
        if (ok())
            m_stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }

    QDataStream &m_stream;
};

} // namespace

QByteArray clipboardPayloadV1(const ZvClipboardParameters &parameters)
{
    QByteArray payload;
    // No version is set here, so the map is written in the default stream version of the Qt in
    // use; parseClipboardData reads version-1 data with the default as well.
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream << parameters;
    return payload;
}

QByteArray clipboardPayloadV2(const QString &instanceId, const ZvClipboardParameters &parameters)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream.setVersion(personalityClipboardStreamVersion);
    // The order must match readClipboardPayloadV2. Values must be strings, since readStringValue
    // refuses any other stored type.
    stream << personalityClipboardMagic << instanceId << parameters;
    return payload;
}

QString personalityIdFromMimeData(const QMimeData &data)
{
    const QString v1 = QString::fromLatin1(personalityFormatV1);
    const QString v2 = QString::fromLatin1(personalityFormatV2);
    QString id;
    for (const QString &format : data.formats()) {
        // Neither prefix begins the other (";" against "-v2" after the common part), so the order
        // of the two tests does not matter.
        if (format.startsWith(v1, Qt::CaseInsensitive))
            id = QString(format).remove(v1, Qt::CaseInsensitive);
        else if (format.startsWith(v2, Qt::CaseInsensitive))
            id = format.mid(v2.size());
    }
    return id;
}

ZvStatus readClipboardPayloadV2(const QByteArray &payload, QString &instanceId, ZvClipboardParameters &parameters)
{
    QDataStream stream(payload);
    stream.setVersion(personalityClipboardStreamVersion);
    qint32 magic = 0;
    stream >> magic;
    if (stream.status() != QDataStream::Ok || magic != personalityClipboardMagic)
        return failureStatus(unrecognizedClipboardData());
    ClipboardPayloadReader reader(stream);
    if (!reader.readString(instanceId) || !reader.readParameters(parameters))
        return failureStatus(unrecognizedClipboardData());
    return successStatus();
}

ZvResultOrError<ZvClipboardPersonality> parseClipboardData(const QMimeData &data)
{
    ZvClipboardPersonality personality;
    personality.templateId = personalityIdFromMimeData(data);
    const QString v1Format = QString::fromLatin1(personalityFormatV1) + personality.templateId;
    const QString v2Format = QString::fromLatin1(personalityFormatV2) + personality.templateId;
    ZvClipboardParameters parameters;
    // Version 2 wins when both are present, and a broken version-2 payload fails without falling
    // back to version 1. With neither, the result is a success without parameters.
    if (data.hasFormat(v2Format)) {
        const ZvStatus read = readClipboardPayloadV2(data.data(v2Format), personality.instanceId, parameters);
        if (!read.isSuccess())
            return read;
    } else if (data.hasFormat(v1Format)) {
        QDataStream stream(data.data(v1Format));
        if (!ClipboardPayloadReader(stream).readParameters(parameters))
            return failureStatus(unrecognizedClipboardData());
    }
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        personality.parameters[it.key().toStdString()] = it.value().toString().toStdString();
    return personality;
}

} // namespace norda::config_toolkit
