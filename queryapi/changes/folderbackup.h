#pragma once

#include <QDir>
#include <QString>

class QIODevice;

namespace varentek::lvx::lvxqueryapi {

struct TreeResult;

// Zip backups made beside a folder before it is deleted or replaced, and the
// checksum files that record copied content.

// Archives the folder, hidden and system entries included, into the first
// free name of "<folder>.zip", "<folder>.1.zip", ... beside it, so that an
// older backup is never replaced: whatever stands at a name, a dangling
// link too, is skipped. The folder is read on the tree layer, names as raw
// bytes (stored byte for byte, so a name that is not UTF-8 is restored as it
// was). A link is archived as a link (the entry holds its target text and is
// marked a link in its Unix mode, as zip tools restore them) and never
// followed; links come after every file, so that unpacking never writes a
// file through one. The archive is written whole under a hidden name and
// only then given its own. The archive's path, or empty when the folder is
// missing or no archive could be made (nothing of a failed archive is left
// behind).
QString backupDirectory(const QDir &folder);
// The same, telling in `failure` why no archive was made, naming the path.
QString backupDirectory(const QDir &folder, TreeResult &failure);

// Unpacks a backup made by backupDirectory into `folder`, which may not
// exist yet. Everything is written on the tree layer, under a hidden name
// beside the folder that becomes the folder only once every entry stands:
// nothing is written through a link or out of the folder, and links are
// made once every file stands, each with its target text as it was. False,
// with the reason in `why` and nothing left behind, when an entry cannot be
// restored or leaves the folder, or when the folder exists.
bool restoreDirectory(const QString &archive, const QDir &folder, QString &why);

// "<folder name>.cksum" in the folder's parent.
QString checksumFilePath(const QDir &folder);

// The device's first line without its line end; empty when it cannot be read.
QString readFirstLine(QIODevice &device);

} // namespace varentek::lvx::lvxqueryapi
