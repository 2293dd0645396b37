#pragma once

#include "toolkit/toolkitstatus.h"

#include <QDir>
#include <QList>
#include <QString>

namespace varentek::lvx::shared_toolkit {

// The process's PATH with the given folders in front, for the environment of
// a child process; the last folder of the list comes first. Fails on the
// first folder that does not exist or that PATH cannot list (see
// isSearchPathFolder). PATH itself is left alone.
ToolkitResult<QString> pathWithDirectories(const QList<QDir> &directories);

// Puts the suite shell's "bin" folder in front of the process's PATH, so that
// programs started later find the shell's tools first. Returns an empty text
// on success, else the error (PATH is then left as it was).
QString prependShellToPath(QDir toolsDirectory);

} // namespace varentek::lvx::shared_toolkit
