#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLatin1String>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

class Logger;
class QueryAPIErrorList;

// Reads the array member `key` of `object` into `out`. A member of another
// type is always reported; a missing one only when not `optional` (then the
// result is true and `out` is unchanged). Reports are WARNING entries in
// `errors` and ERROR lines "detail: message" in the log.
bool readRequiredJsonArray(const QString &filePath, const QJsonObject &object, QLatin1String key,
                           QJsonArray &out, bool optional, QueryAPIErrorList &errors,
                           Logger &logger, const QString &detail);

// Reads the string member `key` of `object` into `out`; false when it is
// missing or not a string, reported only when `report` is set. `logger` may
// be null.
bool readRequiredJsonProperty(const QString &filePath, const QJsonObject &object, QLatin1String key,
                              QString &out, bool report, QueryAPIErrorList &errors, Logger *logger,
                              const QString &detail);

// The parsed file, or a null document when it cannot be read or parsed.
QJsonDocument readJsonFile(const QString &path);

// Removes "//" line comments (through the line break) from JSON text.
// A "//" inside a string literal, such as a URL, is part of the string.
QByteArray stripLineComments(const QByteArray &json);

} // namespace varentek::lvx::lvxqueryapi
