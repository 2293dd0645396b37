/*
 * Removes user names and passwords from URLs before they are shown. The three public functions
 * differ in their input: a parsed URL, raw URL text, or a foreign message that quotes a URL. The
 * cut on plain text needs no parsing, so it also serves text that QUrl rejects.
 */
#include "queryapi/manifests/urldisplay.h"

#include <QStringList>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Drops "<user info>@" from the authority of a URL text ("scheme://authority/...").
QString cutAuthorityUserInfo(const QString &text)
{
    const qsizetype marker = text.indexOf(QLatin1String("//"));
    if (marker < 0)
        return text;
    const qsizetype start = marker + 2;
    qsizetype end = text.size();
    for (const QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = text.indexOf(stop, start);
        if (at >= 0 && at < end)
            end = at;
    }
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'), end - 1);
    if (at < start)
        return text;
    return text.left(start) + text.mid(at + 1);
}

} // namespace

QString urlForDisplay(const QUrl &url)
{
    return url.toString(QUrl::RemoveUserInfo);
}

QString urlTextForDisplay(const QString &text)
{
    const QUrl url(text, QUrl::TolerantMode);
    if (url.isValid() && url.userInfo().isEmpty())
        return cutAuthorityUserInfo(text);
    if (url.isValid())
        return cutAuthorityUserInfo(urlForDisplay(url));
    return cutAuthorityUserInfo(text);
}

QString messageWithoutUserInfo(const QString &message, const QUrl &url)
{
    // This return is also needed by the last loop: with empty user info it would search for a bare
    // "@" and delete each one in the message.
    if (url.userInfo().isEmpty())
        return message;
    const QString shown = urlForDisplay(url);
    QString result = message;
    const QStringList quoted{url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString(),
                             url.toDisplayString(QUrl::FullyEncoded)};
    for (const QString &form : quoted)
        result.replace(form, shown);
    // Any other quoting still names the user info followed by the host.
    const QString decoded = url.password(QUrl::FullyDecoded).isNull()
        ? url.userName(QUrl::FullyDecoded)
        : url.userName(QUrl::FullyDecoded) + QLatin1Char(':') + url.password(QUrl::FullyDecoded);
    // Runs after the whole-URL replacements and catches what they missed, for example "u:p@" in
    // front of a host quoted without its scheme.
    for (const QString &info : {decoded, url.userInfo(QUrl::FullyEncoded), url.userInfo()})
        result.replace(info + QLatin1Char('@'), QString());
    return result;
}

} // namespace varentek::lvx::lvxqueryapi
