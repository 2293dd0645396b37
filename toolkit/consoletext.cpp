/*
 * Converts between the forms of text that the console works with: rich text to plain text, error
 * lists to JSON and back or to lines, exceptions to lines, and file URLs to their spelling on
 * disk. The HTML conversion applies shared patterns in a fixed order, each step working on the
 * result of the one before. The path functions build on one another: canonicalUrl() calls
 * exactCasePath(), which looks up part after part in its folder.
 */
#include "toolkit/consoletext.h"

#include "queryapi/queryapierror.h"
#include "toolkit/consolenotices.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace varentek::lvx::shared_toolkit {

using lvxqueryapi::LoggingLevels;
using lvxqueryapi::QueryAPIError;
using lvxqueryapi::QueryAPIErrorList;

namespace {

const QRegularExpression &listItemPattern()
{
    static const QRegularExpression pattern(QStringLiteral("<li>"), QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &blockTagPattern()
{
    // Takes opening and closing tags, with or without attributes. The open end after the name also
    // lets "p" match longer names such as "pre".
    static const QRegularExpression pattern(QStringLiteral("</?(div|br|p|h[1-6]|hr)[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &linkPattern()
{
    static const QRegularExpression pattern(QStringLiteral("<a[^>]*href\\s*=\\s*\"([^\"]+)\"[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &anyTagPattern()
{
    static const QRegularExpression pattern(QStringLiteral("<[^>]+>"));
    return pattern;
}

const QRegularExpression &lineBreakPattern()
{
    // White space includes line feeds, so a run of breaks with the blanks around it shrinks to
    // one: "a  \n\n  b" becomes "a\nb".
    static const QRegularExpression pattern(QStringLiteral("\\s*\\n\\s*"));
    return pattern;
}

// Built once, never changed: safe to read from any thread.
const QHash<QString, int> &levelsByName()
{
    static const QHash<QString, int> levels = [] {
        QHash<QString, int> names;
        // Relies on the levels being numbered from 0 up to FATAL; a level above FATAL would not be
        // found by its name.
        for (int level = 0; level <= static_cast<int>(LoggingLevels::FATAL); ++level)
            names.insert(levelName(level), level);
        return names;
    }();
    return levels;
}

// The entry of `folder` whose name equals `name` ignoring case: the exact
// spelling when there is one, else the first in name order.
QString entryIgnoringCase(const QString &folder, const QString &name)
{
    QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    // The listing comes in file-system order, so sorting makes the choice repeatable. Capitals
    // sort first: for "readme", "README" wins over "ReadMe".
    std::sort(entries.begin(), entries.end());
    QString found;
    for (const QString &entry : std::as_const(entries)) {
        // The loop goes on after a case-insensitive hit, because the exact spelling may sort
        // later.
        if (entry == name)
            return entry;
        if (found.isEmpty() && entry.compare(name, Qt::CaseInsensitive) == 0)
            found = entry;
    }
    return found;
}

} // namespace

QString ansiLinkStyle(const QString &text)
{
    // Bold, underlined and bright white; the reset at the end keeps the style from running into
    // the text that follows.
    return QStringLiteral("\x1b[1;4;97m%1\x1b[0m").arg(text);
}

QString htmlToText(const QString &richText)
{
    return htmlToText(richText, ansiEscapesSupported());
}

QString htmlToText(const QString &richText, bool ansiLinks)
{
    // A back-reference, not the address itself: replace() fills in the captured link target, also
    // when the reference sits inside the ANSI style.
    const QString target = QStringLiteral("\\1");
    QString text = richText;
    text.replace(listItemPattern(), QStringLiteral("\n- "));
    text.replace(blockTagPattern(), QStringLiteral("\n"));
    text.replace(linkPattern(), QLatin1Char('[') + (ansiLinks ? ansiLinkStyle(target) : target) + QLatin1Char(']'));
    // Must follow the three replacements above, since it would delete the tags they look for. It
    // also drops the closing link tag, so a link to u with the text doc ends up as "[u]doc".
    text.replace(anyTagPattern(), QString());
    // Comes last to merge the breaks that neighbouring block tags leave behind.
    text.replace(lineBreakPattern(), QStringLiteral("\n"));
    return text;
}

int levelFromName(const QString &name)
{
    // The lookup is case-sensitive, and an unknown name gives the same 0 as the name of level 0.
    return levelsByName().value(name, 0);
}

bool errorsFromJson(const QString &json, QueryAPIErrorList &errors)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return false;
    // Cleared only after parsing succeeded, so a failure leaves the caller's list as it was. Valid
    // JSON that is not an array yields an empty list and true.
    errors.clear();
    const QJsonArray entries = document.array();
    for (const QJsonValue &entry : entries) {
        // An entry that is not an object reads as an empty one, giving level 0 and an empty
        // message.
        const QJsonObject object = entry.toObject();
        errors.append(QueryAPIError(static_cast<LoggingLevels>(levelFromName(object.value("type").toString())),
                                    object.value("what").toString()),
                      true);
    }
    return true;
}

QString errorsToJson(const QueryAPIErrorList &errors)
{
    // The keys and the level names must stay in step with errorsFromJson(), which reads them back.
    QJsonArray entries;
    for (const QueryAPIError &error : errors) {
        // A QueryAPIError holds its message as UTF-8.
        entries.append(QJsonObject{{"type", levelName(error.level())}, {"what", QString::fromUtf8(error.what())}});
    }
    return QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Indented));
}

QString errorsText(const QueryAPIErrorList &errors)
{
    QString text;
    for (const QueryAPIError &error : errors) {
        const QStringList lines = error.messageLines();
        for (const QString &line : lines)
            text += line + QLatin1Char('\n');
    }
    return text;
}

QStringList exceptionLines(const std::exception &exception)
{
    // The message is decoded with the local encoding, unlike that of a QueryAPIError. Lines that
    // are kept are not trimmed, and a message of blanks alone gives an empty list.
    QStringList lines = QString::fromLocal8Bit(exception.what()).split(QLatin1Char('\n'));
    lines.removeIf([](const QString &line) { return line.trimmed().isEmpty(); });
    return lines;
}

QString exactCasePath(const QString &path)
{
    // Resolves a relative path against the current folder and removes "." and ".." before the
    // walk. The root itself has no parts and gives an empty result.
    const QStringList parts =
        QDir::cleanPath(QFileInfo(path).absoluteFilePath()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    // Paths here start at the root; there is no drive to carry over.
    QString result;
    for (const QString &part : parts) {
        // With "tmp/log.txt" on disk under the root, "/TMP/Log.txt" grows to "/tmp" and then
        // "/tmp/log.txt". One part without a match makes the whole result empty.
        const QString entry = entryIgnoringCase(result.isEmpty() ? QStringLiteral("/") : result, part);
        if (entry.isEmpty())
            return {};
        result += QLatin1Char('/') + entry;
    }
    return result;
}

QString canonicalUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isLocalFile())
        return url;
    QString path = parsed.toLocalFile();
    const QString onDisk = exactCasePath(path);
    // Takes the disk spelling only where it differs in nothing but case. An empty result, or a
    // path that cleaning has changed, leaves the original in use.
    if (onDisk.compare(path, Qt::CaseInsensitive) == 0)
        path = onDisk;
    // Follows symbolic links and is empty for a file that does not exist, hence the empty result
    // below.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return {};
    return QUrl::fromLocalFile(canonical).toString();
}

bool sameLocation(const QString &first, const QString &second)
{
    // Compares without touching the disk: percent-encoding is evened out, but letter case and
    // symbolic links still count. Anything other than two local files is compared as plain text.
    const QUrl a(first, QUrl::TolerantMode);
    const QUrl b(second, QUrl::TolerantMode);
    if (a.isLocalFile() && b.isLocalFile())
        return a.toLocalFile() == b.toLocalFile();
    return first == second;
}

} // namespace varentek::lvx::shared_toolkit
