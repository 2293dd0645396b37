/*
 * Reads product links from a text file, one "[text](url)" per line, into a set of text and URL
 * pairs. A file that cannot be read gives a failure, while a malformed line is logged and skipped.
 * Links that share only a text or only a URL are logged but kept.
 */
#include "devicedb/views/productlinks.h"

#include "queryapi/wholefileread.h"
#include "toolkit/logcategories.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>

namespace norda::config_toolkit::devicedb::viewstudio {

namespace {

QString trLinks(const char *text)
{
    return QCoreApplication::translate("devicedb", text);
}

void logLinkProblem(const char *format, const QString &argument)
{
    qCDebug(varentek::lvx::shared_toolkit::loggingCategoryDevelopment()).noquote() << trLinks(format).arg(argument);
}

} // namespace

ZvPartFileResult<ZvProductLinks> readProductLinksFile(const QString &path, bool validate)
{
    Q_UNUSED(validate);
    auto links = std::make_shared<ZvProductLinks>();
    QSet<QString> seenTexts;
    QSet<QString> seenUrls;

    namespace queryapi = varentek::lvx::lvxqueryapi;
    const queryapi::WholeFileRead read = queryapi::readWholeFile(path, queryapi::readcaps::listText);
    if (read.failure == queryapi::WholeFileRead::Failure::Open) {
        logLinkProblem("Failed to open file '%1'.", path);
        return failureStatus(trLinks("Failed to open file '%1'."), path);
    }
    if (!read.ok())
        return failureStatus(read.describe(path));
    for (const QString &line : queryapi::textLines(read.bytes)) {
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype open = line.indexOf(u'[');
        // The search starts at the "[", and a missing "[" also yields -1, so one check covers both
        // cases.
        const qsizetype middle = open < 0 ? -1 : line.indexOf(QLatin1String("]("), open);
        if (middle < 0) {
            logLinkProblem("Illegally formatted product link line skipped (cannot find '[]'): '%1'.", line);
            continue;
        }
        // Only the last ")" closes the URL, so the URL may hold others.
        const qsizetype urlStart = middle + 2;
        // For "[Guide](a(1).html)" middle is 6, urlStart 8 and close 17, which gives the URL
        // "a(1).html". A ")" found only inside the text lies before urlStart and is rejected;
        // "[a]()" passes with an empty URL.
        const qsizetype close = line.lastIndexOf(u')');
        if (close < urlStart) {
            logLinkProblem("Illegally formatted product link line skipped (cannot find '()'): '%1'.", line);
            continue;
        }
        const QString displayText = line.mid(open + 1, middle - open - 1);
        const QString urlText = line.mid(urlStart, close - urlStart);
        // An exact repeat stops here, before the checks below, so it is dropped without being
        // reported as a shared text or URL.
        if (!links->links.insert({displayText, QUrl(urlText, QUrl::TolerantMode)}).second)
            continue;
        if (seenTexts.contains(displayText))
            logLinkProblem("Multiple product links were added with the same display text: '%1'.", displayText);
        else
            seenTexts.insert(displayText);
        if (seenUrls.contains(urlText))
            logLinkProblem("Multiple product links were added with the same URL: '%1'.", urlText);
        else
            seenUrls.insert(urlText);
    }
    return links;
}

} // namespace norda::config_toolkit::devicedb::viewstudio
