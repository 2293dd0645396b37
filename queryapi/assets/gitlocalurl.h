#pragma once

#include <QString>

class QUrl;

namespace varentek::lvx::lvxqueryapi {

// Whether git may take `url` as a repository on this computer, reached through
// its file transport: a "file:" URL, a drive letter path, or any text without
// "scheme://" whose first ':' comes after a '/' or not at all (an absolute
// path, a relative one); "host:path" is ssh. A relative submodule URL counts:
// git resolves it against the superproject's remote, which for a detached
// checkout without an "origin" remote is the superproject's own folder.
bool isLocalGitUrl(const QString &url);

// Fetched from a server: a manifest whose named repositories may not be
// folders of this computer.
bool isRemoteManifestUrl(const QUrl &url);

} // namespace varentek::lvx::lvxqueryapi
