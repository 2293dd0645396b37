/*
 * Turns a manifest's bytes into a JSON object and words the findings about its contents. Reading
 * appends its own errors to the caller's list, while the text helpers only return strings and
 * leave level and list to the caller.
 */
#include "queryapi/manifests/jsonmanifestfindings.h"

#include "queryapi/queryapierror.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace varentek::lvx::lvxqueryapi {

namespace {

// The text is looked up with its %1 markers still in it, so values are filled in on the result; a
// text already filled in would match no translation.
QString findingText(const char *text)
{
    return QCoreApplication::translate("JsonManifestFindings", text);
}

} // namespace

std::optional<QJsonObject> readJsonManifestObject(const QByteArray &bytes, const QString &file,
                                                  QueryAPIErrorList &errors)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // One arg() call fills all three markers in a single pass, so a "%20" in the file's URL is
        // not mistaken for a marker.
        errors.append(QueryAPIError(LoggingLevels::ERROR,
                                    findingText("%1(%2): %3")
                                        .arg(file, QString::number(parseError.offset),
                                             parseError.errorString())));
        return std::nullopt;
    }
    // Well-formed JSON may still have an array at the top, such as [1].
    if (!document.isObject()) {
        errors.append(QueryAPIError(LoggingLevels::ERROR,
                                    findingText("%1: expected JSON object").arg(file)));
        return std::nullopt;
    }
    return document.object();
}

QString jsonElementPath(const QString &arrayPath, qsizetype index)
{
    return arrayPath + QLatin1Char('/') + QString::number(index);
}

QString expectedStringPropertyText(const QString &file, const QString &path, const QString &key)
{
    return findingText("In file '%1' at '%2' expected string property '%3'").arg(file, path, key);
}

QString expectedArrayText(const QString &file, const QString &path, const QString &key)
{
    return findingText("In file '%1' at '%2' expected array '%3'").arg(file, path, key);
}

QString expectedObjectText(const QString &file, const QString &path)
{
    return findingText("In file '%1' at '%2' expected JSON object").arg(file, path);
}

std::optional<QString> nonBlankJsonString(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    // Trimming comes before the test, so "  " counts as blank and " a " comes back as "a".
    QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace varentek::lvx::lvxqueryapi
