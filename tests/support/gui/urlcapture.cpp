#include "support/gui/urlcapture.h"

#include <QDesktopServices>

namespace lvxtest {

UrlCapture::UrlCapture(const QString &scheme)
    : m_scheme(scheme)
{
    QDesktopServices::setUrlHandler(m_scheme, this, "openUrl");
}

UrlCapture::~UrlCapture()
{
    QDesktopServices::unsetUrlHandler(m_scheme);
}

void UrlCapture::openUrl(const QUrl &url)
{
    m_urls.append(url);
}

} // namespace lvxtest
