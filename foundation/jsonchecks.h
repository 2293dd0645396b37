#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

class QByteArray;
struct QJsonParseError;

namespace norda::config_toolkit {

// Malformed content met by the strict JSON readers; what() is the message in
// UTF-8.
class ZvJsonException : public std::runtime_error
{
public:
    explicit ZvJsonException(const QString &message);
};

// "null", "bool", "double", "string", "array", "object", "undefined", or
// "unknown" for a type value Qt does not have.
QLatin1StringView jsonTypeName(QJsonValue::Type type);

// The value's type when it is the expected one; otherwise throws
// "<name>: expected <type> but found <type>". A missing key reads as
// undefined.
QJsonValue::Type checkJsonValueType(const QJsonValue &value, QJsonValue::Type expected, const QString &valueName);

QString jsonToString(const QJsonValue &value, const QString &valueName);
QJsonArray jsonToArray(const QJsonValue &value, const QString &valueName);
// A string value as a list of one, else an array of strings; the key names
// the value in every check.
QStringList jsonStringList(const QJsonObject &object, const QString &key);
// The key's entry, inserted with the default when the object lacks it.
QJsonObject::iterator jsonFindOrInsert(QJsonObject &object, const QString &key, const QJsonValue &defaultValue);
QJsonArray jsonArrayFromDoubles(const QList<double> &values);

// "<prefix>:<line>:<column>: <error>" (no prefix and colon for an empty
// prefix); line and column count from 1, a line feed at the offset counting.
QString jsonParseErrorMessage(const QString &prefix, const QByteArray &data, const QJsonParseError &error);

} // namespace norda::config_toolkit
