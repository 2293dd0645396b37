#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>

struct QJsonParseError;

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

// The parsed file, or a null document when it cannot be read (see
// readWholeFile: regular files of up to readcaps::propsJson bytes) or parsed.
QJsonDocument readJsonFile(const QString &path);

// Removes "//" line comments (through the line break) from JSON text.
// A "//" inside a string literal, such as a URL, is part of the string.
QByteArray stripLineComments(const QByteArray &json);

// "null", "bool", "double", "string", "array", "object", "undefined", or
// "unknown" for a type value Qt does not have.
QLatin1StringView jsonTypeName(QJsonValue::Type type);

// "<prefix>:<line>:<column>: <error>" (no prefix and colon for an empty
// prefix); line and column count from 1, a line feed at the offset counting.
QString jsonParseErrorMessage(const QString &prefix, const QByteArray &data, const QJsonParseError &error);

} // namespace varentek::lvx::lvxqueryapi
