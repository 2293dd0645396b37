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

// Writes a generated file whole through a temporary file that replaces it,
// in the tree of the project at `projectFolder`: the project when the file's
// folder lies in it by its text, else that folder itself, which the make
// files name outside on purpose (openWriteTree; an empty `projectFolder`
// makes the folder its own tree). Missing folders are made through that
// tree. A link at `path` or on its way inside the tree is refused, never
// written through, so a project whose output folder is a link writes into no
// other project. A named pipe or other special file at `path` holds nothing
// and is replaced without being opened. Always written: the new
// modification time may be the point.
ZvStatus writeGeneratedFile(const QString &projectFolder, const QString &path, const QByteArray &bytes);
// The same, but true when written and false when the file held exactly
// `bytes` already (it is then left untouched).
ZvResultOrError<bool> writeFileIfChanged(const QString &projectFolder, const QString &path, const QByteArray &bytes);
// The same for text, stored as UTF-8 without a byte-order mark.
ZvResultOrError<bool> writeTextFileIfChanged(const QString &projectFolder, const QString &path, const QString &text);

} // namespace norda::config_toolkit
