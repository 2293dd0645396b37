#pragma once

#include "foundation/resultorerror.h"

#include <QByteArray>
#include <QString>
#include <Qt>

#include <chrono>
#include <memory>

class QFileDevice;
class QLockFile;

namespace norda::config_toolkit {

inline constexpr std::chrono::milliseconds kLockFileTimeout{500};

// Takes the lock at the path and holds it until the returned object is
// destroyed. A lock held by a live process is never taken over, however
// old. Resource paths (":...") are never locked but still succeed.
ZvResultOrError<std::unique_ptr<QLockFile>> lockFile(const QString &lockFilePath,
                                                     std::chrono::milliseconds timeout = kLockFileTimeout);

// The path with ".lock" appended.
QString lockFilePath(const QString &path);

// "json" and ".json" mean the same extension.
bool hasFileExtension(const QString &name, const QString &extension, Qt::CaseSensitivity caseSensitivity);

// The device's error, prefixed with its file name unless it already names it.
QString fileErrorText(const QFileDevice &file);

// Writes the whole file through a temporary file that replaces it, creating
// missing folders; true when written, false when the content was already
// equal (the file is then left untouched). A link at `path` is refused, never
// written through (writeWholeFileInTree with the file's folder as its tree).
ZvResultOrError<bool> writeFileIfChanged(const QString &path, const QByteArray &bytes);
// The same for text, stored as UTF-8 without a byte-order mark.
ZvResultOrError<bool> writeTextFileIfChanged(const QString &path, const QString &text);

} // namespace norda::config_toolkit
