#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

class QByteArray;
class QJsonValue;

namespace varentek::lvx::lvxqueryapi {

class QueryAPIErrorList;

// The reading conventions that the JSON manifests (SDK and capabilities
// manifests) share: how a document is taken in, how a value is located by
// path and the texts of the findings about members and elements. `file` is
// the manifest's URL as text throughout.

// The document's top-level object; otherwise empty after appending the ERROR
// "<file>(<offset>): <parser error>" or "<file>: expected JSON object".
std::optional<QJsonObject> readJsonManifestObject(const QByteArray &bytes, const QString &file,
                                                  QueryAPIErrorList &errors);

// The path of element `index` of the array at `arrayPath`.
QString jsonElementPath(const QString &arrayPath, qsizetype index);

QString expectedStringPropertyText(const QString &file, const QString &path, const QString &key);
QString expectedArrayText(const QString &file, const QString &path, const QString &key);
QString expectedObjectText(const QString &file, const QString &path);

// The member's trimmed text when it is a string that is not blank.
std::optional<QString> nonBlankJsonString(const QJsonValue &value);

} // namespace varentek::lvx::lvxqueryapi
