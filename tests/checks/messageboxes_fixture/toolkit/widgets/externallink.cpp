// The link helper itself hands links to the desktop.
#include <QDesktopServices>

bool openExternalLink(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
