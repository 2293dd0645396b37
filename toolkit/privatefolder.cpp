/*
 * Makes or checks a folder that has to belong to the current user, and tests single files for the
 * same ownership. The checks look at the path's own entry, and the first that fails decides the
 * answer. ensurePrivateFolder turns that answer into translated text, adding the system's message
 * where a system call failed.
 */
#include "toolkit/privatefolder.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace varentek::lvx::shared_toolkit {

namespace {

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

unsigned currentUserId()
{
    // The effective id, not the real one, because new files get the effective id as their owner.
    return unsigned(geteuid());
}

PrivateFolderCheck preparePrivateFolder(const std::filesystem::path &path)
{
    struct stat info {};
    // lstat reports a link itself; stat would follow it, and the link test below could not
    // succeed.
    if (::lstat(path.c_str(), &info) != 0) {
        // errno is taken at once: nothing else may overwrite it first.
        if (const int error = errno; error != ENOENT)
            return {PrivateFolderProblem::CannotInspect, error};
        // EEXIST means that the entry appeared after the first look; it then has to pass the same
        // checks as an older one.
        if (::mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST)
            return {PrivateFolderProblem::CannotCreate, errno};
        // Looked at again: someone may have put a link there in between.
        if (::lstat(path.c_str(), &info) != 0)
            return {PrivateFolderProblem::CannotInspect, errno};
    }
    if (S_ISLNK(info.st_mode))
        return {PrivateFolderProblem::SymbolicLink};
    if (!S_ISDIR(info.st_mode))
        return {PrivateFolderProblem::NotAFolder};
    if (info.st_uid != geteuid())
        return {PrivateFolderProblem::OtherOwner};
    return {};
}

QString ensurePrivateFolder(const QString &path)
{
    const PrivateFolderCheck check = preparePrivateFolder(QFile::encodeName(path).toStdString());
    switch (check.problem) {
    case PrivateFolderProblem::None:
        return {};
    case PrivateFolderProblem::CannotInspect:
        return QCoreApplication::translate("shared_toolkit", "Cannot inspect folder %1: %2")
            .arg(path, systemErrorText(check.systemError));
    case PrivateFolderProblem::CannotCreate:
        return QCoreApplication::translate("shared_toolkit", "Cannot create folder %1: %2")
            .arg(path, systemErrorText(check.systemError));
    case PrivateFolderProblem::SymbolicLink:
        return QCoreApplication::translate("shared_toolkit", "Folder %1 is a symbolic link.").arg(path);
    case PrivateFolderProblem::NotAFolder:
        return QCoreApplication::translate("shared_toolkit", "%1 is not a folder.").arg(path);
    case PrivateFolderProblem::OtherOwner:
        return QCoreApplication::translate("shared_toolkit", "Folder %1 belongs to another user.").arg(path);
    }
    return {};
}

bool isOwnRegularFile(const QString &path)
{
    struct stat info {};
    // A missing file, or one that cannot be inspected, counts as not our own.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISREG(info.st_mode) && info.st_uid == geteuid();
}

} // namespace varentek::lvx::shared_toolkit
