#include "design/clipboardpersonality.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

namespace norda::config_toolkit {

namespace {

QString unrecognizedClipboardData()
{
    return QCoreApplication::translate("ZvDesignFileDeviceModifier", "Unrecognized clipboard data format");
}

} // namespace

QByteArray clipboardPayloadV1(const ZvClipboardParameters &parameters)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream << parameters;
    return payload;
}

QByteArray clipboardPayloadV2(const QString &instanceId, const ZvClipboardParameters &parameters)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream.setVersion(personalityClipboardStreamVersion);
    stream << personalityClipboardMagic << instanceId << parameters;
    return payload;
}

QString personalityIdFromMimeData(const QMimeData &data)
{
    const QString v1 = QString::fromLatin1(personalityFormatV1);
    const QString v2 = QString::fromLatin1(personalityFormatV2);
    QString id;
    for (const QString &format : data.formats()) {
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
    stream >> instanceId >> parameters;
    if (stream.status() != QDataStream::Ok)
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
    if (data.hasFormat(v2Format)) {
        const ZvStatus read = readClipboardPayloadV2(data.data(v2Format), personality.instanceId, parameters);
        if (!read.isSuccess())
            return read;
    } else if (data.hasFormat(v1Format)) {
        QDataStream stream(data.data(v1Format));
        stream >> parameters;
        if (stream.status() != QDataStream::Ok)
            return failureStatus(unrecognizedClipboardData());
    }
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        personality.parameters[it.key().toStdString()] = it.value().toString().toStdString();
    return personality;
}

} // namespace norda::config_toolkit
