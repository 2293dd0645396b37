// A board's property file read as JSON, without the cost test.
#include <QJsonDocument>

QJsonObject boardProperties(const QByteArray &bytes)
{
    QJsonParseError error;
    return QJsonDocument::fromJson(bytes, &error).object();
}
