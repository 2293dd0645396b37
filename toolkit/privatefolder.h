#pragma once

#include <QString>

namespace varentek::lvx::shared_toolkit {

// The user id that owns the files this process creates.
unsigned currentUserId();

// Creates the folder with mode 0700 when it is missing. Returns an empty text
// when the folder is a real folder (not a symbolic link) owned by the current
// user, otherwise the reason it cannot be used. Shared parents such as the
// system's temporary folder are open to every user; this keeps what we put
// there out of their reach.
QString ensurePrivateFolder(const QString &path);

// True for a regular file (not a symbolic link) owned by the current user.
bool isOwnRegularFile(const QString &path);

} // namespace varentek::lvx::shared_toolkit
