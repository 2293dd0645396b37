#pragma once

class QTextBrowser;
class QUrl;

namespace varentek::lvx::shared_toolkit {

// Which links a text may hand to the desktop. Text from outside (downloaded
// manifests, device data, messages that carry them) opens web pages only;
// links the system writes itself (its log files, its help documents) may
// also name local files.
enum class LinkSource
{
    OutsideText,
    OwnText,
};

// Whether the link's scheme is one that text of that source may open.
bool isOpenableExternalLink(const QUrl &url, LinkSource source);

// Opens the link with the desktop's handler when its scheme is one of
// those; false when it was refused or the desktop could not open it.
bool openExternalLink(const QUrl &url, LinkSource source);

// The browser neither follows nor opens a clicked link itself: it goes to
// openExternalLink with the source given.
void openLinksExternally(QTextBrowser *browser, LinkSource source);

} // namespace varentek::lvx::shared_toolkit
