#pragma once

#include "foundation/resultorerror.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

#include <map>
#include <string>

class QMimeData;

namespace norda::config_toolkit {

// A personality as copied to the clipboard: its template, its instance
// (empty for version-1 data) and its parameter values by id, UTF-8.
struct ZvClipboardPersonality
{
    QString templateId;
    QString instanceId;
    std::map<std::string, std::string> parameters;
};

// The clipboard formats: a prefix, then the template id.
inline constexpr char personalityFormatV1[] = "application/lumivex-personality;id=";
inline constexpr char personalityFormatV2[] = "application/lumivex-personality-v2;id=";
// Leads every version-2 payload.
inline constexpr qint32 personalityClipboardMagic = 0x6E2675C5;
inline constexpr int personalityClipboardStreamVersion = 22;

// Parameter id to its value text.
using ZvClipboardParameters = QMap<QString, QVariant>;

QByteArray clipboardPayloadV1(const ZvClipboardParameters &parameters);
QByteArray clipboardPayloadV2(const QString &instanceId, const ZvClipboardParameters &parameters);

// The template id the data's format names carry (compared without regard to
// case; the last name that carries one decides); empty when none does.
QString personalityIdFromMimeData(const QMimeData &data);

// Reads the data back: the version-2 payload of its template id, else the
// version-1 one, else nothing. Clipboard data come from anywhere: a wrong
// magic number or a payload that does not read whole fails with
// "Unrecognized clipboard data format".
ZvResultOrError<ZvClipboardPersonality> parseClipboardData(const QMimeData &data);

// Reads a version-2 payload alone into the instance id and parameters.
ZvStatus readClipboardPayloadV2(const QByteArray &payload, QString &instanceId, ZvClipboardParameters &parameters);

} // namespace norda::config_toolkit
