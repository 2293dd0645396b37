#pragma once

class QUrl;

namespace varentek::lvx::shared_toolkit {

// Links in texts that come from outside (messages, device data) may name
// any scheme; only web pages and local files are handed to the desktop.
bool isOpenableExternalLink(const QUrl &url);

// Opens the link with the desktop's handler when its scheme is one of
// those; false when it was refused or the desktop could not open it.
bool openExternalLink(const QUrl &url);

} // namespace varentek::lvx::shared_toolkit
