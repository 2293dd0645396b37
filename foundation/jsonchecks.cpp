/*
 * Reads JSON values strictly, so that a value of the wrong type stops the caller with a
 * ZvJsonException instead of turning into an empty default. The string, array and list readers all
 * pass through checkJsonValueType, which words the message from the name the caller gives the
 * value. Type names and parse error texts are delegated to the query API.
 */
#include "foundation/jsonchecks.h"

#include "queryapi/jsonhelpers.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonParseError>


namespace norda::config_toolkit {

ZvJsonException::ZvJsonException(const QString &message)
    : std::runtime_error(message.toStdString())
{}

QLatin1StringView jsonTypeName(QJsonValue::Type type)
{
    return varentek::lvx::lvxqueryapi::jsonTypeName(type);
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
    // A missing key yields an undefined value, which fails the array check below: for the key
    // "tags" the message reads "tags: expected array but found undefined".
    const QJsonValue value = object.value(key);
    if (value.isString())
        return {value.toString()};
    QStringList texts;
    // One bad element discards the whole list: ["a", 3] throws at the 3, and the "a" already
    // collected is lost.
    for (const QJsonValue element : jsonToArray(value, key))
        texts.append(jsonToString(element, key));
    return texts;
}

QJsonObject::iterator jsonFindOrInsert(QJsonObject &object, const QString &key, const QJsonValue &defaultValue)
{
    const QJsonObject::iterator found = object.find(key);
    // The iterator points into the caller's object, so use it before the object is changed again.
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
    return varentek::lvx::lvxqueryapi::jsonParseErrorMessage(prefix, data, error);
}

} // namespace norda::config_toolkit
