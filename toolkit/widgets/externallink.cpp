/*
 * Decides by URL scheme and link source whether a link may leave the application, and routes a
 * text browser's clicks through that decision instead of the browser's own navigation.
 */
#include "toolkit/widgets/externallink.h"

#include <QDesktopServices>
#include <QTextBrowser>
#include <QUrl>

namespace varentek::lvx::shared_toolkit {

namespace {

bool hasScheme(const QUrl &url, QLatin1String scheme)
{
    return url.scheme().compare(scheme, Qt::CaseInsensitive) == 0;
}

} // namespace

bool isOpenableExternalLink(const QUrl &url, LinkSource source)
{
    if (!url.isValid())
        return false;
    if (hasScheme(url, QLatin1String("http")) || hasScheme(url, QLatin1String("https")))
        return true;
    return source == LinkSource::OwnText && hasScheme(url, QLatin1String("file"));
}

bool openExternalLink(const QUrl &url, LinkSource source)
{
    // Short-circuits, so a refused link never reaches the desktop; a link without a scheme is
    // refused too.
    return isOpenableExternalLink(url, source) && QDesktopServices::openUrl(url);
}

void openLinksExternally(QTextBrowser *browser, LinkSource source)
{
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    // The source is captured by value, since the lambda outlives this call.
    QObject::connect(browser, &QTextBrowser::anchorClicked, browser,
                     [source](const QUrl &url) { openExternalLink(url, source); });
}

} // namespace varentek::lvx::shared_toolkit
