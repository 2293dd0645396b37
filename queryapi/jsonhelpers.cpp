#include "queryapi/jsonhelpers.h"

#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"

#include <QFile>
#include <QJsonValue>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString missingPropertyMessage(const QString &filePath, QLatin1String key)
{
    return QStringLiteral("error parsing file '%1' - missing required property '%2'").arg(filePath, key);
}

} // namespace

bool readRequiredJsonArray(const QString &filePath, const QJsonObject &object, QLatin1String key,
                           QJsonArray &out, bool optional, QueryAPIErrorList &errors,
                           Logger &logger, const QString &detail)
{
    QString message;
    const auto it = object.constFind(key);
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonDocument();
    return QJsonDocument::fromJson(file.readAll());
}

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

} // namespace varentek::lvx::lvxqueryapi
