#pragma once

#include <QString>

class QUrl;

namespace varentek::lvx::lvxqueryapi {

// Where a repository URL lives inside the local content storage's "git"
// folder: "<sha1 of the URL folder>/<name>.git", lower case. Empty when the
// URL cannot be mapped (no name, an unsupported scheme, or a name that is not
// one safe path segment), so a result never leaves the "git" folder.
QString urlToLocalPath(const QUrl &url);

// The folder name of a repository URL inside the offline content folder: the
// URL text with the characters that file systems refuse replaced by '_'.
QString urlToOfflineFolderName(const QUrl &url);

} // namespace varentek::lvx::lvxqueryapi
