#pragma once

#include <QDir>
#include <QString>

class QIODevice;

namespace varentek::lvx::lvxqueryapi {

// Zip backups made beside a folder before it is deleted or replaced, and the
// checksum files that record copied content.

// Archives the folder, hidden and system entries included and links left
// out, into the first free name of "<folder>.zip", "<folder>.1.zip", ...
// beside it, so that an older backup is never replaced. The archive's path,
// or empty when the folder is missing or no archive could be made (nothing
// of a failed archive is left behind).
QString backupDirectory(const QDir &folder);

// "<folder name>.cksum" in the folder's parent.
QString checksumFilePath(const QDir &folder);

// The device's first line without its line end; empty when it cannot be read.
QString readFirstLine(QIODevice &device);

} // namespace varentek::lvx::lvxqueryapi
