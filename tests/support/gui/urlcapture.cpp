/*
 * Registers itself as Qt's handler for each given URL scheme, collects the URLs it is handed in a
 * list, and unregisters the schemes when destroyed.
 */
#include "support/gui/urlcapture.h"

#include <QDesktopServices>

namespace lvxtest {

UrlCapture::UrlCapture(const QString &scheme)
    : UrlCapture(QStringList{scheme})
{
}

UrlCapture::UrlCapture(const QStringList &schemes)
    : m_schemes(schemes)
{
    for (const QString &scheme : m_schemes)
        QDesktopServices::setUrlHandler(scheme, this, "openUrl");
}

UrlCapture::~UrlCapture()
{
    for (const QString &scheme : m_schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void UrlCapture::openUrl(const QUrl &url)
{
    m_urls.append(url);
}

} // namespace lvxtest
