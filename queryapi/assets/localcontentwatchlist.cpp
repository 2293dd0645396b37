/*
 * Converts between a list of strings and the JSON content that stores it under one member. Both
 * functions work on bytes in memory and leave file access to the caller; problems go to the error
 * list passed in, not into the result. An empty list from the parser can therefore mean either an
 * empty array or a reported problem.
 */
#include "queryapi/assets/localcontentwatchlist.h"

#include "queryapi/queryapierror.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Shared by the parser and the writer, so that what one stores the other finds.
const QLatin1String watchlistMember("watchlist");

} // namespace

QStringList parseWatchlist(const QByteArray &content, const QString &fileName, QueryAPIErrorList &errors)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(content, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        errors.append(QueryAPIError(LoggingLevels::ERROR,
                                    QStringLiteral("%1: %2").arg(fileName, parseError.errorString())));
        return {};
    }
    // A document that is no object has no member at all.
    const QJsonValue member = document.isObject() ? document.object().value(watchlistMember)
                                                  : QJsonValue(QJsonValue::Undefined);
    // Undefined is not the same as null: {"watchlist": null} passes this test and gets the
    // "expected array" warning below.
    if (member.isUndefined()) {
        errors.append(QueryAPIError(LoggingLevels::WARNING, QStringLiteral("%1: '/watchlist': not found").arg(fileName)));
        return {};
    }
    if (!member.isArray()) {
        errors.append(
            QueryAPIError(LoggingLevels::WARNING, QStringLiteral("%1: '/watchlist': expected array").arg(fileName)));
        return {};
    }
    QStringList list;
    for (const QJsonValue &element : member.toArray()) {
        // The array ["a", 1, "b"] yields "a" and "b".
        if (element.isString())
            list.append(element.toString());
    }
    return list;
}

QByteArray watchlistFileContent(const std::optional<QByteArray> &existing, const QString &fileName, const QStringList &watchlist,
                                QueryAPIErrorList &errors)
{
    QJsonObject object;
    if (existing) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(*existing, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            errors.append(QueryAPIError(LoggingLevels::WARNING,
                                        QStringLiteral("%1: %2").arg(fileName, parseError.errorString())));
        } else {
            // For a document whose top level is an array this gives an empty object, so the result
            // then holds the watch list alone.
            object = document.object();
        }
    }
    // Replaces a member of that name whatever its type was, and adds it when there is none.
    object.insert(watchlistMember, QJsonArray::fromStringList(watchlist));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace varentek::lvx::lvxqueryapi
