#include "foundation/fileutils.h"

#include "queryapi/wholefileread.h"
#include "queryapi/wholefilewrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

namespace norda::config_toolkit {

namespace {

// Only a regular file is compared: a named pipe or a device at a generated
// file's path (a project may be a clone) would block the read or feed it
// without end. No more than `bytes` is ever read.
bool fileHoldsExactly(const QString &path, const QByteArray &bytes)
{
    const varentek::lvx::lvxqueryapi::WholeFileRead read
        = varentek::lvx::lvxqueryapi::readWholeFile(path, bytes.size());
    return read.ok() && read.bytes == bytes;
}

constexpr int kSaveAttempts = 10;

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

ZvResultOrError<bool> writeFileIfChanged(const QString &path, const QByteArray &bytes)
{
    // Generated files go into a project, which may be a clone: a link there
    // is neither read nor written through (the write refuses it).
    if (!QFileInfo(path).isSymLink() && fileHoldsExactly(path, bytes))
        return false;

    namespace queryapi = varentek::lvx::lvxqueryapi;
    QDir().mkpath(QFileInfo(path).absolutePath());
    queryapi::WholeFileResult result;
    for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
        // Never written in place: a failed write leaves the old file whole.
        result = queryapi::writeWholeFileInTree(QFileInfo(path).dir(), path, bytes);
        if (result.ok())
            return true;
        // Only the final rename may succeed when tried again.
        if (result.failedStep != queryapi::WholeFileStep::Commit)
            break;
        QThread::msleep(1);
    }
    return failureStatus(result.describe(path));
}

ZvResultOrError<bool> writeTextFileIfChanged(const QString &path, const QString &text)
{
    // Line feeds stay line feeds on this platform, so the UTF-8 bytes are the file.
    return writeFileIfChanged(path, text.toUtf8());
}

} // namespace norda::config_toolkit
