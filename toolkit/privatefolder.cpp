#include "toolkit/privatefolder.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace varentek::lvx::shared_toolkit {

namespace {

// Taken before anything else runs: the translation lookup may change errno.
QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

unsigned currentUserId()
{
    return unsigned(geteuid());
}

QString ensurePrivateFolder(const QString &path)
{
    const QByteArray nativePath = QFile::encodeName(path);
    if (::mkdir(nativePath.constData(), S_IRWXU) != 0 && errno != EEXIST) {
        const QString reason = systemErrorText(errno);
        return QCoreApplication::translate("shared_toolkit", "Cannot create folder %1: %2").arg(path, reason);
    }
    struct stat info {};
    if (::lstat(nativePath.constData(), &info) != 0) {
        const QString reason = systemErrorText(errno);
        return QCoreApplication::translate("shared_toolkit", "Cannot inspect folder %1: %2").arg(path, reason);
    }
    if (S_ISLNK(info.st_mode))
        return QCoreApplication::translate("shared_toolkit", "Folder %1 is a symbolic link.").arg(path);
    if (!S_ISDIR(info.st_mode))
        return QCoreApplication::translate("shared_toolkit", "%1 is not a folder.").arg(path);
    if (info.st_uid != geteuid())
        return QCoreApplication::translate("shared_toolkit", "Folder %1 belongs to another user.").arg(path);
    return {};
}

bool isOwnRegularFile(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISREG(info.st_mode) && info.st_uid == geteuid();
}

} // namespace varentek::lvx::shared_toolkit
