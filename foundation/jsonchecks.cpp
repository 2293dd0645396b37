#include "foundation/jsonchecks.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonParseError>

#include <algorithm>

namespace norda::config_toolkit {

ZvJsonException::ZvJsonException(const QString &message)
    : std::runtime_error(message.toStdString())
{}

QLatin1StringView jsonTypeName(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Null:
        return QLatin1StringView("null");
    case QJsonValue::Bool:
        return QLatin1StringView("bool");
    case QJsonValue::Double:
        return QLatin1StringView("double");
    case QJsonValue::String:
        return QLatin1StringView("string");
    case QJsonValue::Array:
        return QLatin1StringView("array");
    case QJsonValue::Object:
        return QLatin1StringView("object");
    case QJsonValue::Undefined:
        return QLatin1StringView("undefined");
    }
    return QLatin1StringView("unknown");
}

QJsonValue::Type checkJsonValueType(const QJsonValue &value, QJsonValue::Type expected, const QString &valueName)
{
    if (value.type() == expected)
        return expected;
    throw ZvJsonException(QCoreApplication::translate("ZvJson", "%1: expected %2 but found %3")
                              .arg(valueName, jsonTypeName(expected), jsonTypeName(value.type())));
}

QString jsonToString(const QJsonValue &value, const QString &valueName)
{
    checkJsonValueType(value, QJsonValue::String, valueName);
    return value.toString();
}

QJsonArray jsonToArray(const QJsonValue &value, const QString &valueName)
{
    checkJsonValueType(value, QJsonValue::Array, valueName);
    return value.toArray();
}

QStringList jsonStringList(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        return {value.toString()};
    QStringList texts;
    for (const QJsonValue element : jsonToArray(value, key))
        texts.append(jsonToString(element, key));
    return texts;
}

QJsonObject::iterator jsonFindOrInsert(QJsonObject &object, const QString &key, const QJsonValue &defaultValue)
{
    const QJsonObject::iterator found = object.find(key);
    return found != object.end() ? found : object.insert(key, defaultValue);
}

QJsonArray jsonArrayFromDoubles(const QList<double> &values)
{
    QJsonArray array;
    for (const double value : values)
        array.append(value);
    return array;
}

QString jsonParseErrorMessage(const QString &prefix, const QByteArray &data, const QJsonParseError &error)
{
    QString message = prefix;
    if (!message.isEmpty())
        message += u':';
    const qsizetype offset = std::clamp<qsizetype>(error.offset, 0, data.size());
    qsizetype line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= offset && i < data.size(); ++i) {
        if (data.at(i) == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    // A line feed at the offset starts the line, and the error stands in its
    // first column.
    const qsizetype column = std::max<qsizetype>(1, offset - lineStart + 1);
    return message + QStringLiteral("%1:%2: %3").arg(line).arg(column).arg(error.errorString());
}

} // namespace norda::config_toolkit
