/*
 * Tells from the text alone, without touching disk or network, whether a URL names a local
 * repository or an http(s) manifest.
 */
#include "queryapi/assets/gitlocalurl.h"

#include <QUrl>

namespace varentek::lvx::lvxqueryapi {

namespace {

bool hasDriveLetter(const QString &url)
{
    return url.size() >= 2 && url.at(0).isLetter() && url.at(0).unicode() < 0x80 && url.at(1) == QLatin1Char(':');
}

} // namespace

bool isLocalGitUrl(const QString &url)
{
    if (url.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return true;
    if (url.contains(QLatin1String("://")))
        return false;
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    const qsizetype slash = url.indexOf(QLatin1Char('/'));
    // In "C:/repo" the colon at 1 precedes the slash at 2, which alone would read as ssh's
    // "host:path"; the drive letter makes it local.
    return colon < 0 || (slash >= 0 && slash < colon) || hasDriveLetter(url);
}

bool isRemoteManifestUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace varentek::lvx::lvxqueryapi
