#include "toolkit/widgets/externallink.h"

#include <QDesktopServices>
#include <QUrl>

namespace varentek::lvx::shared_toolkit {

bool isOpenableExternalLink(const QUrl &url)
{
    const QString scheme = url.scheme();
    for (const QLatin1String allowed : {QLatin1String("http"), QLatin1String("https"), QLatin1String("file")}) {
        if (scheme.compare(allowed, Qt::CaseInsensitive) == 0)
            return url.isValid();
    }
    return false;
}

bool openExternalLink(const QUrl &url)
{
    return isOpenableExternalLink(url) && QDesktopServices::openUrl(url);
}

} // namespace varentek::lvx::shared_toolkit
