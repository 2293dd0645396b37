/*
 * Places awkward file-system entries in a tree and takes snapshots that show whether a writer was
 * misled by them. placeHostileEntry puts its links so that they lead into a UserFolder; comparing
 * that folder's snapshots from before and after the code under test ran reveals a write that went
 * through. Snapshots and removal treat a link as an entry of its own, as following it would read
 * or delete something outside the tree.
 */
#include "support/queryapi/hostileentries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lvxtest {

namespace {

QByteArray raw(const QString &path)
{
    return QFile::encodeName(path);
}

QByteArray contentOf(const QByteArray &path)
{
    QByteArray bytes;
    // Should the entry change after the caller's lstat, O_NOFOLLOW makes the open fail on a link
    // and O_NONBLOCK keeps it from waiting on a pipe.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return "<unreadable>";
    char buffer[4096];
    for (ssize_t read; (read = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, read);
    ::close(fd);
    return bytes;
}

void snapshotInto(const QByteArray &root, const QByteArray &relative, QList<QByteArray> &entries)
{
    const QByteArray folder = relative.isEmpty() ? root : root + '/' + relative;
    DIR *listing = ::opendir(folder.constData());
    if (!listing)
        return;
    // The names are collected and the listing closed before going deeper, so these calls hold one
    // directory open at a time however deep the tree is.
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(listing);
    for (const QByteArray &name : std::as_const(names)) {
        const QByteArray inside = relative.isEmpty() ? name : relative + '/' + name;
        const QByteArray path = root + '/' + inside;
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0)
            continue;
        if (S_ISLNK(info.st_mode)) {
            char target[4096];
            const ssize_t length = ::readlink(path.constData(), target, sizeof target);
            // readlink adds no terminating NUL, so the length marks the end; a failure (-1) gives
            // an empty text.
            entries.append(inside + " link " + QByteArray(target, length > 0 ? length : 0));
        } else if (S_ISDIR(info.st_mode)) {
            entries.append(inside + " folder");
            snapshotInto(root, inside, entries);
        } else if (S_ISREG(info.st_mode)) {
            entries.append(inside + " file " + contentOf(path));
        } else {
            entries.append(inside + " other");
        }
    }
}

bool copyInto(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    const QDir source(from);
    for (const QFileInfo &entry : source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        // Links to folders are neither entered nor copied, which rules out endless loops; a link
        // to a file is copied as that file's content.
        if (entry.isDir() && !entry.isSymLink()) {
            if (!copyInto(entry.filePath(), target))
                return false;
        } else if (entry.isFile() && !QFile::copy(entry.filePath(), target)) {
            return false;
        }
    }
    return true;
}

bool removeEntry(const QString &path)
{
    const QFileInfo entry(path);
    if (entry.isDir() && !entry.isSymLink())
        return QDir(path).removeRecursively();
    // exists() follows links and is false for a dangling one, so isSymLink() must also be asked
    // before deciding that nothing is left to remove.
    return !entry.exists() && !entry.isSymLink() ? true : QFile::remove(path);
}

} // namespace

QByteArray longName(const QByteArray &prefix)
{
    // With a 10-byte prefix, 240 letters follow; `prefix` must not be longer than 250 bytes.
    return prefix + QByteArray(250 - prefix.size(), 'n');
}

QList<QByteArray> treeSnapshot(const QString &root)
{
    QList<QByteArray> entries;
    snapshotInto(raw(root), QByteArray(), entries);
    // readdir promises no order, so unsorted lists of equal trees could differ.
    std::sort(entries.begin(), entries.end());
    return entries;
}

UserFolder::UserFolder(const QString &path)
    : m_path(path)
{
    QDir().mkpath(path);
    QFile file(preciousFile());
    if (file.open(QIODevice::WriteOnly))
        file.write("the user's own");
}

bool placeHostileEntry(HostileEntry entry, const QString &target, const UserFolder &user)
{
    if (entry == HostileEntry::LongName)
        return true;
    const QString folder = QFileInfo(target).absolutePath();
    if (entry == HostileEntry::NameNotUtf8) {
        if (!QDir().mkpath(folder))
            return false;
        // The byte 0xE9 followed by a dot is not valid UTF-8. The name is joined as bytes because
        // decoding it into a QString would replace that byte.
        const int fd = ::open((raw(folder) + "/caf\xe9.txt").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, "latin", 5) == 5;
        return ::close(fd) == 0 && written;
    }
    if (entry == HostileEntry::LinkedFolder) {
        const QString mirror = user.path() + QLatin1Char('/') + QFileInfo(target).fileName();
        // The copy comes before the removal, so a failed copy leaves the target in place.
        if (QFileInfo(target).isDir() && !copyInto(target, mirror))
            return false;
        return removeEntry(target) && QDir().mkpath(folder) && QFile::link(mirror, target);
    }
    if (!QDir().mkpath(folder) || !removeEntry(target))
        return false;
    switch (entry) {
    case HostileEntry::DanglingLink:
        return QFile::link(user.notYetFile(), target);
    case HostileEntry::LinkToUsersFile:
        return QFile::link(user.preciousFile(), target);
    case HostileEntry::NamedPipe:
        return ::mkfifo(raw(target).constData(), 0600) == 0;
    case HostileEntry::HardLinkToUsersFile:
        // A hard link cannot cross file systems, so the user's folder and `target` must lie on the
        // same one.
        return ::link(raw(user.preciousFile()).constData(), raw(target).constData()) == 0;
    case HostileEntry::LinkedFolder:
    case HostileEntry::NameNotUtf8:
    case HostileEntry::LongName:
        break;
    }
    return false;
}

} // namespace lvxtest
