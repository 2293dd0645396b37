/*
 * Makes, checks and removes a deep chain of folders with the at-family of calls, each given a
 * one-part name relative to an open folder, so no path grows with the depth. makeFolderChain and
 * folderChainStands carry one handle down level by level; removeFolderChain keeps the top handle
 * and pulls the chain up to it.
 */
#include "support/queryapi/folderchain.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lvxtest {

bool makeFolderChain(const QString &root, int depth, const QByteArray &leaf, const QByteArray &bytes)
{
    int folder = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; folder >= 0 && level < depth; ++level) {
        // A `d` that already stands makes mkdirat fail, so a chain is not built into an older one.
        const int next = ::mkdirat(folder, "d", 0700) == 0
            ? ::openat(folder, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
            : -1;
        ::close(folder);
        folder = next;
    }
    if (folder < 0)
        return false;
    const int file = ::openat(folder, leaf.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const bool written = file >= 0 && ::write(file, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (file >= 0)
        ::close(file);
    ::close(folder);
    return written;
}

void removeFolderChain(const QString &root, const QByteArray &leaf)
{
    const int top = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0)
        return;
    for (;;) {
        const int first = ::openat(top, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (first < 0)
            break;
        ::unlinkat(first, leaf.constData(), 0);
        // With d/d/d below the root, the inner d/d becomes `up`, the emptied `d` is removed and
        // `up` takes its name, leaving d/d. The last folder has nothing to move, so the rename
        // fails and the loop ends after removing it.
        const bool movedUp = ::renameat(first, "d", top, "up") == 0;
        ::close(first);
        ::unlinkat(top, "d", AT_REMOVEDIR);
        if (!movedUp || ::renameat(top, "up", top, "d") != 0)
            break;
    }
    ::close(top);
}

bool folderChainStands(const QString &root, int depth, const QByteArray &leaf)
{
    int folder = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; folder >= 0 && level < depth; ++level) {
        const int next = ::openat(folder, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(folder);
        folder = next;
    }
    if (folder < 0)
        return false;
    struct stat info {};
    const bool stands = ::fstatat(folder, leaf.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
    ::close(folder);
    return stands;
}

} // namespace lvxtest
