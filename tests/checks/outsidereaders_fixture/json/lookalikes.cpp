// Nothing here parses JSON or CBOR text: the program's own fromJson of an
// object already parsed, a CBOR value written, and names in comments
// (QJsonDocument::fromJson, QCborValue::fromCbor) and literals.
#include <QCborValue>
#include <QJsonDocument>

const char *const help = "QJsonDocument::fromJson(bytes) and QCborValue::fromCbor(bytes) parse";

Board Board::fromJson(const QJsonObject &object)
{
    return Board(object.value(u"name").toString());
}

QJsonDocument boardDocument(const QVariantMap &map)
{
    return QJsonDocument::fromVariant(map);
}

QByteArray boardCbor(const QVariantMap &map)
{
    return QCborValue::fromVariant(map).toCbor();
}
