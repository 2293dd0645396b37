/*
 * Reads JSON files, fetches typed members from parsed objects and words the errors. The two member
 * readers share one message for a missing key, change `out` only on success, and record a reported
 * failure in the error list. Parsing, comment stripping and locating a parse error are separate
 * steps for the caller to combine: readJsonFile() parses the bytes as they are, comments included.
 */
#include "queryapi/jsonhelpers.h"

#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"

#include <QByteArray>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString missingPropertyMessage(const QString &filePath, QLatin1String key)
{
    // Both values go in through one arg() call, so a "%2" inside the path stays as it is; chained
    // calls would put the key there.
    return QStringLiteral("error parsing file '%1' - missing required property '%2'").arg(filePath, key);
}

} // namespace

bool readRequiredJsonArray(const QString &filePath, const QJsonObject &object, QLatin1String key,
                           QJsonArray &out, bool optional, QueryAPIErrorList &errors,
                           Logger &logger, const QString &detail)
{
    QString message;
    const auto it = object.constFind(key);
    // `optional` excuses only absence. A member that is present with the value null is found here,
    // is no array, and is reported as the wrong type.
    if (it == object.constEnd()) {
        if (optional)
            return true;
        message = missingPropertyMessage(filePath, key);
    } else if (it->isArray()) {
        out = it->toArray();
        return true;
    } else {
        message = QStringLiteral("error parsing file '%1' - required property '%2' is not a JSON array")
                      .arg(filePath, key);
    }
    errors.addLoggedError(logger, message, detail, LoggingLevels::WARNING, LoggingLevels::ERROR);
    return false;
}

bool readRequiredJsonProperty(const QString &filePath, const QJsonObject &object, QLatin1String key,
                              QString &out, bool report, QueryAPIErrorList &errors, Logger *logger,
                              const QString &detail)
{
    const auto it = object.constFind(key);
    if (it != object.constEnd() && it->isString()) {
        out = it->toString();
        return true;
    }
    // A caller that leaves `report` unset cannot tell a missing member from one of another type:
    // both are just false.
    if (!report)
        return false;

    const QString message =
        it == object.constEnd()
            ? missingPropertyMessage(filePath, key)
            : QStringLiteral("error parsing file '%1' - required property '%2' is not a string")
                  .arg(filePath, key);
    errors.append(QueryAPIError(LoggingLevels::WARNING, message));
    if (logger)
        logger->writeMessage(LoggingLevels::ERROR, 0, detail + QStringLiteral(": ") + message);
    return false;
}

QJsonDocument readJsonFile(const QString &path)
{
    const WholeFileRead read = readWholeFile(path, readcaps::propsJson);
    // An unreadable file and malformed JSON both end in a null document, and the parse error's
    // position is not kept.
    if (!read.ok())
        return QJsonDocument();
    return QJsonDocument::fromJson(read.bytes);
}

// Copies the text in one pass, tracking whether it is inside a string literal, because only
// outside one does "//" start a comment. For example, {"a":1, // x, a line feed and "b":2} become
// {"a":1, "b":2}. Each comment removed with its line break joins two lines, so line numbers in the
// result can be lower than in the input.
QByteArray stripLineComments(const QByteArray &json)
{
    const QString text = QString::fromUtf8(json);
    QString result;
    result.reserve(text.size());

    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inString) {
            result += c;
            if (c == QLatin1Char('\\') && i + 1 < text.size())
                result += text.at(++i); // an escaped quote does not end the string
            else if (c == QLatin1Char('"'))
                inString = false;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('/')) {
            const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), i + 2);
            // A comment on a last line without a line break runs to the end of the text, so
            // nothing is left to copy.
            if (lineEnd < 0)
                break;
            i = lineEnd; // the line break goes with the comment
            continue;
        }
        if (c == QLatin1Char('"'))
            inString = true;
        result += c;
    }
    return result.toUtf8();
}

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
    // Kept outside the switch, which has no default label, so that a compiler can still warn about
    // an enumerator without a case.
    return QLatin1StringView("unknown");
}

QString jsonParseErrorMessage(const QString &prefix, const QByteArray &data, const QJsonParseError &error)
{
    QString message = prefix;
    if (!message.isEmpty())
        message += u':';
    // Keeps the offset within the data, so that the column cannot point past the end.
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
    return message + QStringLiteral("%1:%2: %3")
                         .arg(QString::number(line), QString::number(column), error.errorString());
}

} // namespace varentek::lvx::lvxqueryapi
