// Nothing here parses JSON text: the program's own fromJson of an object
// already parsed, and names in comments (QJsonDocument::fromJson) and
// literals.
#include <QJsonDocument>

const char *const help = "QJsonDocument::fromJson(bytes) parses";

Board Board::fromJson(const QJsonObject &object)
{
    return Board(object.value(u"name").toString());
}

QJsonDocument boardDocument(const QVariantMap &map)
{
    return QJsonDocument::fromVariant(map);
}
