#include "foundation/fileutils.h"

#include "queryapi/outsidetree.h"
#include "queryapi/writetree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

namespace norda::config_toolkit {

namespace {

namespace queryapi = varentek::lvx::lvxqueryapi;

// Writes `bytes` as the file at `path` of the project's tree; with
// `onlyIfChanged`, a file that holds them already is left alone (false).
ZvResultOrError<bool> writeInProject(const QString &projectFolder, const QString &path, const QByteArray &bytes,
                                     bool onlyIfChanged)
{
    const QFileInfo file(path);
    queryapi::TreeResult result;
    const queryapi::WriteTree output = queryapi::openWriteTree(projectFolder, file.absolutePath(), true, result);
    if (!output.isOpen())
        return failureStatus(result.describe());
    const QByteArray name = output.nameOf(file.fileName());
    const queryapi::TreeEntryType type = output.tree.type(name);
    // Only a regular file is compared, and no more than `bytes` of it read:
    // a pipe or a device would block the read or feed it without end.
    if (onlyIfChanged && type == queryapi::TreeEntryType::File) {
        QByteArray current;
        if (output.tree.readWhole(name, bytes.size(), current).ok() && current == bytes)
            return false;
    }
    if (type == queryapi::TreeEntryType::Other) {
        result = output.tree.remove(name);
        if (!result.ok())
            return failureStatus(result.describe());
    }
    // Never written in place: a failed write leaves the old file whole.
    result = output.tree.writeWhole(name, bytes);
    if (!result.ok())
        return failureStatus(result.describe());
    return true;
}

} // namespace

ZvResultOrError<std::unique_ptr<QLockFile>> lockFile(const QString &lockFilePath,
                                                     std::chrono::milliseconds timeout)
{
    auto lock = std::make_unique<QLockFile>(lockFilePath);
    if (!QFileInfo(lockFilePath).absoluteDir().exists())
        return failureStatus(QStringLiteral("Failed to create lock file; path does not exist: %1"), lockFilePath);

    lock->setStaleLockTime(0);
    if (!lockFilePath.startsWith(QLatin1Char(':')) && !lock->tryLock(int(timeout.count())))
        lock.reset();
    if (lock)
        return lock;

    if (QFileInfo::exists(lockFilePath)) {
        return failureStatus(
            QStringLiteral("A lock file exists on disk for this file indicating that the file is locked by "
                           "another application. The file can only be loaded into one application at a "
                           "time.\nLock file: %1"),
            lockFilePath);
    }
    return failureStatus(QStringLiteral("Failed to create lock file: %1"), lockFilePath);
}

QString lockFilePath(const QString &path)
{
    return path + QStringLiteral(".lock");
}

bool hasFileExtension(const QString &name, const QString &extension, Qt::CaseSensitivity caseSensitivity)
{
    const QString suffix = extension.startsWith(QLatin1Char('.')) ? extension : QLatin1Char('.') + extension;
    return name.endsWith(suffix, caseSensitivity);
}

QString fileErrorText(const QFileDevice &file)
{
    const QString error = file.errorString();
    if (error.contains(file.fileName()))
        return error;
    return QStringLiteral("%1: %2").arg(file.fileName(), error);
}

ZvStatus writeGeneratedFile(const QString &projectFolder, const QString &path, const QByteArray &bytes)
{
    return writeInProject(projectFolder, path, bytes, false).status();
}

ZvResultOrError<bool> writeFileIfChanged(const QString &projectFolder, const QString &path, const QByteArray &bytes)
{
    return writeInProject(projectFolder, path, bytes, true);
}

ZvResultOrError<bool> writeTextFileIfChanged(const QString &projectFolder, const QString &path, const QString &text)
{
    // Line feeds stay line feeds on this platform, so the UTF-8 bytes are the file.
    return writeFileIfChanged(projectFolder, path, text.toUtf8());
}

} // namespace norda::config_toolkit
