/*
 * Reads, writes, renames, lists and removes entries below one root folder, held open as a
 * descriptor, without following a link inside the tree. A call splits its relative name into
 * folder and last part, parentOf opens the folder through openFolderBeneath, and the system call
 * then acts on the last part relative to that descriptor. Failures come back as a TreeResult,
 * whose refused flag separates a link or a way out of the tree from an ordinary system error. The
 * writeWhole overloads meet in writeWholeInto, which fills a temporary file before the name
 * changes. State shared by the whole process is limited to the test switches, the step hook, the
 * openat2 flag and the cached umask.
 */
#include "queryapi/outsidetree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace varentek::lvx::lvxqueryapi {

namespace {

// These two are set through the ForTesting functions. They force the paths meant for a kernel
// without openat2 and for a file system whose rename takes no flags, and they act on every tree in
// the process.
std::atomic<bool> forceComponentWalk{false};
std::atomic<bool> renameFlagsRefused{false};
// Set once the kernel has said it has no openat2.
std::atomic<bool> openat2Missing{false};

// readWhole checks its limit after each chunk, so it reads at most one chunk past that limit.
constexpr qint64 copyChunkSize = 64 * 1024;

// Repeats a call that a signal interrupted. It fits calls that return a negative number and set
// errno, and the caller must read errno before anything else can change it. Closing does not go
// through here: on Linux the descriptor is gone even after EINTR, and a second close could hit a
// number already given out again.
int retryOnInterrupt(const auto &call)
{
    int result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

QString decodedName(const QByteArray &relative)
{
    return QFile::decodeName(relative);
}

// Expects the mode of the entry itself, from a look that follows no link, or Link could not come
// out. Missing is not returned here; callers use it when there is no mode at all.
TreeEntryType entryTypeOf(mode_t mode)
{
    if (S_ISLNK(mode))
        return TreeEntryType::Link;
    if (S_ISDIR(mode))
        return TreeEntryType::Folder;
    if (S_ISREG(mode))
        return TreeEntryType::File;
    return TreeEntryType::Other;
}

// Why an entry of this type is no file to read or write, empty for a file.
QString notAFileCause(TreeEntryType type)
{
    switch (type) {
    case TreeEntryType::Link:
        return QStringLiteral("it is a link; nothing in the tree is reached through a link");
    case TreeEntryType::Folder:
        return QStringLiteral("it is a folder");
    case TreeEntryType::Other:
        return QStringLiteral("it is not a regular file");
    case TreeEntryType::Missing:
    case TreeEntryType::File:
        break;
    }
    return {};
}

// The file creation mask, read without changing it.
mode_t processUmask()
{
    // Worked out on the first call and kept for the life of the process, so a later change of the
    // mask is not noticed. The umask call itself can only report the mask by setting another one,
    // which would touch files that other threads create meanwhile.
    static const mode_t mask = [] {
        QByteArray status(4096, '\0');
        const int descriptor = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
        const ssize_t length = descriptor >= 0 ? ::read(descriptor, status.data(), size_t(status.size())) : -1;
        if (descriptor >= 0)
            ::close(descriptor);
        if (length > 0) {
            status.truncate(length);
            for (const QByteArray &line : status.split('\n')) {
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    // The kernel prints the mask in octal: "Umask:\t0022" gives 022, and a new
                    // file then gets 0666 & ~022 = 0644.
                    const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok)
                        return mode_t(value);
                }
            }
        }
        // Used when the status file cannot be read or holds no such line.
        return mode_t(022);
    }();
    return mask;
}

// Whether a link stands on the way to `relative`, which failed to resolve
// as "not a folder": a link is refused as such, so the message says so.
bool linkOnTheWay(int root, const QByteArray &relative)
{
    // For "a/b/c" this looks at "a", "a/b" and "a/b/c" in turn. The look follows links in all
    // parts but the last, which is why the earlier parts must have been found to be folders before
    // going on.
    QByteArray done;
    for (const QByteArray &part : relative.split('/')) {
        done = done.isEmpty() ? part : done + '/' + part;
        struct stat info {};
        if (::fstatat(root, done.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (S_ISLNK(info.st_mode))
            return true;
        // A file or device on the way really is "not a folder", so the caller's ENOTDIR stays as
        // it is.
        if (!S_ISDIR(info.st_mode))
            return false;
    }
    return false;
}

int openFolderBeneathAnyLink(int root, const QByteArray &relative, int &error);

// A folder below `root`, resolved with no link followed and never leaving it.
int openFolderBeneath(int root, const QByteArray &relative, int &error)
{
    // The walk part by part gets ENOTDIR from openat when a part is a link, because a folder is
    // asked for without following. The check below turns that into ELOOP, the number openat2
    // gives, so both ways lead to the same message and the same refused flag.
    const int folder = openFolderBeneathAnyLink(root, relative, error);
    // Only for the message: the folder was refused either way.
    if (folder < 0 && error == ENOTDIR && linkOnTheWay(root, relative))
        error = ELOOP;
    return folder;
}

// Returns a descriptor the caller must close, or -1 with the cause in `error`; on success `error`
// is 0. The handle is opened with O_PATH: it serves as the base of further calls, but to list,
// sync or lock the folder a caller must open "." from it for reading.
int openFolderBeneathAnyLink(int root, const QByteArray &relative, int &error)
{
    if (relative.isEmpty()) {
        // An empty name means the root itself. A duplicate is handed out so that the caller can
        // close what it gets without closing the tree.
        const int copy = ::fcntl(root, F_DUPFD_CLOEXEC, 0);
        error = copy < 0 ? errno : 0;
        return copy;
    }
    if (!forceComponentWalk && !openat2Missing) {
        open_how how{};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        // RESOLVE_BENEATH fails with EXDEV when the path would leave the root, RESOLVE_NO_SYMLINKS
        // with ELOOP for a link in any part; resolveCause has words for both.
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const int folder = retryOnInterrupt(
            [&] { return int(::syscall(SYS_openat2, root, relative.constData(), &how, sizeof how)); });
        // Any answer but ENOSYS is final, a failure included. ENOSYS is remembered below, so later
        // calls go straight to the walk.
        if (folder >= 0 || errno != ENOSYS) {
            error = folder < 0 ? errno : 0;
            return folder;
        }
        openat2Missing = true;
    }
    // Part by part, each part refused when it is a link.
    int current = ::fcntl(root, F_DUPFD_CLOEXEC, 0);
    if (current < 0) {
        error = errno;
        return -1;
    }
    for (const QByteArray &part : relative.split('/')) {
        const int next = retryOnInterrupt([&] {
            return ::openat(current, part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        });
        // Saved at once, as the close that follows may overwrite errno. The walk holds a single
        // descriptor at a time: each part is opened from the one before, which is then closed.
        const int openError = errno;
        ::close(current);
        if (next < 0) {
            error = openError;
            return -1;
        }
        struct stat info {};
        // The type is checked again on what was actually opened. A failed fstat leaves `info`
        // zeroed and so ends as ENOTDIR.
        if (::fstat(next, &info) != 0 || !S_ISDIR(info.st_mode)) {
            ::close(next);
            error = S_ISLNK(info.st_mode) ? ELOOP : ENOTDIR;
            return -1;
        }
        current = next;
    }
    error = 0;
    return current;
}

// The words for ELOOP and EXDEV fit a failed path resolution only. A rename between two file
// systems also gives EXDEV, so rename builds its own text.
QString resolveCause(int error)
{
    if (error == ELOOP)
        return QStringLiteral("a link stands on the way; nothing in the tree is reached through a link");
    if (error == EXDEV)
        return QStringLiteral("the path leads out of the tree");
    return QString::fromLocal8Bit(std::strerror(error));
}

// 64 random bits in base 36 take at most 13 characters, so the name has at most 18. It may still
// be taken: callers create it in a way that fails on an existing name and try another one on
// EEXIST.
QByteArray randomHiddenName()
{
    return ".lvx-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

// Writes all of `size` bytes, trying again after a short write, so that a
// failure reports its real cause.
int writeAll(int descriptor, const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        // A short write only moves `done` on: if 60 of 100 bytes were taken, the next call asks
        // for the 40 from data + 60. On a full disk it is that next call which fails with the real
        // cause.
        const ssize_t written = ::write(descriptor, data + done, size_t(size - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Nothing written and no error given would repeat for ever, so it is reported as a full
        // disk.
        if (written == 0)
            return ENOSPC;
        done += written;
    }
    return 0;
}

// Made on first use, so it does not depend on the order in which globals are set up. Nothing locks
// it: a test must set the hook while no other thread works on a tree.
OutsideTree::StepHook &stepHook()
{
    static OutsideTree::StepHook hook;
    return hook;
}

// The error the test hook makes the step changing `path` fail with, or 0.
int refusedStep(const QString &path)
{
    const OutsideTree::StepHook &hook = stepHook();
    return hook ? hook(path) : 0;
}

// Renames the entry `fromName` of `fromFolder` to `toName` of `toFolder`
// without replacing anything, where rename cannot be told so: a second name
// made by a link, then the first removed. Not for a folder, which takes no
// second name (EINVAL, as the rename gave). Returns 0 or the error number.
int renameByLink(int fromFolder, const QByteArray &fromName, int toFolder, const QByteArray &toName)
{
    struct stat status {};
    if (::fstatat(fromFolder, fromName.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISDIR(status.st_mode))
        return EINVAL;
    // linkat fails with EEXIST when something stands at the new name, which gives the promise of
    // not replacing. With flags 0 a link is given a second name itself, not the file it points to.
    // Until the unlink below, both names exist.
    if (::linkat(fromFolder, fromName.constData(), toFolder, toName.constData(), 0) != 0)
        return errno;
    // When the first name cannot be removed the second is taken back, so that a failed rename
    // leaves the entry where it was. The error is saved first, as the clean-up may change errno.
    if (::unlinkat(fromFolder, fromName.constData(), 0) != 0) {
        const int error = errno;
        ::unlinkat(toFolder, toName.constData(), 0);
        return error;
    }
    return 0;
}

} // namespace

QString TreeResult::describe() const
{
    if (ok())
        return {};
    return path.isEmpty() ? cause : QStringLiteral("%1: %2").arg(path, cause);
}

// Only ELOOP and EXDEV set the refused flag, for a way that runs over a link or out of the tree.
// parentNotOpened picks the reported write step by this flag.
TreeResult TreeResult::systemFailure(const QString &path, int error)
{
    return TreeResult{path, resolveCause(error), error, error == ELOOP || error == EXDEV};
}

// The descriptor held so far is closed before the new one is taken, and `other` is left with -1,
// so each descriptor has one owner and is closed once.
TreeFile &TreeFile::operator=(TreeFile &&other) noexcept
{
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

TreeFile::~TreeFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

// The folder that holds an entry, open, and the entry's own name in it.
struct OutsideTree::Parent
{
    // Owns the handle, so fd() is good only while this Parent lives. writeWholeInto receives the
    // bare number and relies on its caller to keep the Parent until it returns.
    TreeFile folder;
    QByteArray name;

    bool ok() const { return folder.isOpen(); }
    int fd() const { return folder.descriptor(); }
};

// The source is left with -1, so only the new object closes the root.
OutsideTree::OutsideTree(OutsideTree &&other) noexcept
    : m_root(std::exchange(other.m_root, -1)), m_rootPath(std::move(other.m_rootPath))
{
}

OutsideTree &OutsideTree::operator=(OutsideTree &&other) noexcept
{
    if (this != &other) {
        if (m_root >= 0)
            ::close(m_root);
        m_root = std::exchange(other.m_root, -1);
        m_rootPath = std::move(other.m_rootPath);
    }
    return *this;
}

OutsideTree::~OutsideTree()
{
    if (m_root >= 0)
        ::close(m_root);
}

OutsideTree OutsideTree::open(const QString &root, TreeResult *result)
{
    // Made absolute here, so a later change of the current directory affects neither the tree nor
    // its messages. Links in the root's own path are followed as usual; the rule against links
    // starts below the root.
    const QString cleaned = QDir::cleanPath(QDir(root).absolutePath());
    const int handle = retryOnInterrupt(
        [&] { return ::open(QFile::encodeName(cleaned).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
    if (handle < 0) {
        if (result)
            *result = TreeResult::systemFailure(cleaned, errno);
        return {};
    }
    if (result)
        *result = {};
    return OutsideTree(handle, cleaned);
}

// Text for messages, the step hook and the root path of a nested tree. Entries are reached through
// descriptors, so this path can be out of date when a folder above has been moved.
QString OutsideTree::pathOf(const QByteArray &relative) const
{
    return relative.isEmpty() ? m_rootPath : m_rootPath + QLatin1Char('/') + decodedName(relative);
}

// A leading, trailing or doubled slash makes an empty part when split, so "/a", "a/" and "a//b"
// are refused along with "a/../b", while "..a" passes. A zero byte is refused because the C calls
// would end the name there.
bool OutsideTree::isRelativeName(const QByteArray &relative)
{
    if (relative.isEmpty() || relative.contains('\0'))
        return false;
    const QList<QByteArray> parts = relative.split('/');
    return std::none_of(parts.begin(), parts.end(),
                        [](const QByteArray &part) { return part.isEmpty() || part == "." || part == ".."; });
}

// Compares cleaned text only and resolves no links: for the root "/a/b" the path "/a/b/c/../d"
// gives "d". The root itself has no relative name and gives nullopt, as does a path outside it.
std::optional<QByteArray> OutsideTree::relativeNameOf(const QString &root, const QString &path)
{
    const QString cleanRoot = QDir::cleanPath(QDir(root).absolutePath());
    const QString cleanPath = QDir::cleanPath(QDir(path).absolutePath());
    // The slash at the end keeps "/data/tree2/x" from counting as inside "/data/tree". The root
    // "/" ends with one already.
    const QString prefix = cleanRoot.endsWith(QLatin1Char('/')) ? cleanRoot : cleanRoot + QLatin1Char('/');
    if (!cleanPath.startsWith(prefix) || cleanPath.size() == prefix.size())
        return std::nullopt;
    const QByteArray relative = QFile::encodeName(cleanPath.mid(prefix.size()));
    if (!isRelativeName(relative))
        return std::nullopt;
    return relative;
}

QByteArray OutsideTree::join(const QByteArray &relative, const QByteArray &name)
{
    return relative.isEmpty() ? name : relative + '/' + name;
}

// "a/b/c" gives "a/b". A plain "c" gives the empty name, which openFolderBeneath takes as the
// root.
QByteArray OutsideTree::folderOf(const QByteArray &relative)
{
    const qsizetype slash = relative.lastIndexOf('/');
    return slash < 0 ? QByteArray() : relative.left(slash);
}

// First step of the operations on a single entry. Everything above the last part must stand and be
// a folder; the last part itself is not looked at and may be missing or a link. `result` is
// written on failure only, so callers start from a fresh one or set success themselves.
OutsideTree::Parent OutsideTree::parentOf(const QByteArray &relative, TreeResult *result) const
{
    Parent parent;
    if (!isOpen() || !isRelativeName(relative)) {
        if (result)
            *result = isOpen() ? TreeResult::refusal(pathOf(relative), QStringLiteral("not a name inside the tree"))
                               : TreeResult::failure(pathOf(relative), QStringLiteral("the tree is not open"));
        return parent;
    }
    const qsizetype slash = relative.lastIndexOf('/');
    parent.name = slash < 0 ? relative : relative.mid(slash + 1);
    int error = 0;
    parent.folder = TreeFile(openFolderBeneath(m_root, folderOf(relative), error));
    if (!parent.ok() && result)
        *result = TreeResult::systemFailure(pathOf(relative), error);
    return parent;
}

// The returned tree has a descriptor of its own and does not depend on this one staying open. An
// empty name gives a second handle on the same root.
OutsideTree OutsideTree::folder(const QByteArray &relative, TreeResult *result) const
{
    if (!isOpen() || (!relative.isEmpty() && !isRelativeName(relative))) {
        if (result)
            *result = TreeResult::refusal(pathOf(relative), QStringLiteral("not a name inside the tree"));
        return {};
    }
    int error = 0;
    const int handle = openFolderBeneath(m_root, relative, error);
    if (handle < 0) {
        if (result)
            *result = TreeResult::systemFailure(pathOf(relative), error);
        return {};
    }
    if (result)
        *result = {};
    return OutsideTree(handle, pathOf(relative));
}

TreeEntryStatus OutsideTree::status(const QByteArray &relative) const
{
    // Describes the entry itself, so a link shows up as a link. A missing entry and one that
    // cannot be reached both give the default status; a caller that must tell them apart needs
    // another call.
    struct stat info {};
    if (relative.isEmpty()) {
        if (!isOpen() || ::fstat(m_root, &info) != 0)
            return {};
    } else {
        const Parent parent = parentOf(relative, nullptr);
        if (!parent.ok() || ::fstatat(parent.fd(), parent.name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return {};
    }
    // 07777 keeps the permission bits with set-id and sticky, and drops the file type, which
    // entryTypeOf has already reported.
    return TreeEntryStatus{entryTypeOf(info.st_mode), qint64(info.st_size), mode_t(info.st_mode & 07777)};
}

// An empty list means an empty folder or a failure; only `result` tells which. A listing that
// breaks off halfway returns nothing rather than a part.
QList<TreeEntry> OutsideTree::list(const QByteArray &relative, TreeResult *result) const
{
    QList<TreeEntry> entries;
    if (!relative.isEmpty() && !isRelativeName(relative)) {
        if (result)
            *result = TreeResult::refusal(pathOf(relative), QStringLiteral("not a name inside the tree"));
        return entries;
    }
    int error = 0;
    const TreeFile folderPath(openFolderBeneath(m_root, relative, error));
    // The folder handle cannot be listed, so "." is opened from it for reading. That is the same
    // folder even when its name has changed since.
    const int readable = folderPath.isOpen()
                             ? retryOnInterrupt([&] {
                                   return ::openat(folderPath.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                               })
                             : -1;
    if (folderPath.isOpen() && readable < 0)
        error = errno;
    // On success the stream owns `readable`, and closedir closes it. Only when fdopendir fails
    // must it be closed by hand.
    DIR *listing = readable >= 0 ? ::fdopendir(readable) : nullptr;
    if (!listing) {
        if (readable >= 0) {
            error = errno;
            ::close(readable);
        }
        if (result)
            *result = TreeResult::systemFailure(pathOf(relative), error);
        return entries;
    }
    // readdir returns null both at the end and on an error, and only errno tells them apart. So
    // errno is cleared here and again at the end of each round, after calls that may have set it.
    errno = 0;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        const TreeEntryType type = ::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
                                       ? entryTypeOf(info.st_mode)
                                       : TreeEntryType::Missing;
        // An entry that vanished between the listing and the look at it is left out and is no
        // failure.
        if (type != TreeEntryType::Missing)
            entries.append(TreeEntry{name, type});
        errno = 0;
    }
    // Read before closedir, which may change errno.
    error = errno;
    ::closedir(listing);
    if (error != 0) {
        if (result)
            *result = TreeResult::systemFailure(pathOf(relative), error);
        return {};
    }
    // readdir gives no useful order. Sorting by the bytes of the name makes the result the same
    // from run to run.
    std::sort(entries.begin(), entries.end(), [](const TreeEntry &a, const TreeEntry &b) { return a.name < b.name; });
    if (result)
        *result = {};
    return entries;
}

TreeFile OutsideTree::openForReading(const QByteArray &relative, TreeResult *result) const
{
    // Takes the outcome when the caller asked for none, so the lines below can write to it without
    // a check.
    TreeResult ignored;
    TreeResult &outcome = result ? *result : ignored;
    const Parent parent = parentOf(relative, &outcome);
    if (!parent.ok())
        return {};
    struct stat info {};
    // Looks before opening, since a device may act on the mere opening, and a folder or link gets
    // a cause in words this way.
    if (::fstatat(parent.fd(), parent.name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        outcome = TreeResult::systemFailure(pathOf(relative), errno);
        return {};
    }
    if (const TreeEntryType type = entryTypeOf(info.st_mode); type != TreeEntryType::File) {
        outcome = type == TreeEntryType::Link ? TreeResult::refusal(pathOf(relative), notAFileCause(type))
                                              : TreeResult::failure(pathOf(relative), notAFileCause(type));
        return {};
    }
    // Without blocking: whatever was swapped in since the look above is
    // checked again on the descriptor before a byte is read.
    TreeFile file(retryOnInterrupt([&] {
        // O_NOFOLLOW makes a link fail with ELOOP, O_NONBLOCK keeps a fifo without a writer from
        // holding up the open, and O_NOCTTY keeps a terminal from becoming the process's own.
        return ::openat(parent.fd(), parent.name.constData(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    if (!file.isOpen()) {
        outcome = errno == ELOOP ? TreeResult::refusal(pathOf(relative), notAFileCause(TreeEntryType::Link))
                                 : TreeResult::systemFailure(pathOf(relative), errno);
        return {};
    }
    if (::fstat(file.descriptor(), &info) != 0 || !S_ISREG(info.st_mode)) {
        outcome = TreeResult::failure(pathOf(relative), notAFileCause(TreeEntryType::Other));
        return {};
    }
    // O_NONBLOCK was needed for the opening only; it is taken off so that the caller gets a
    // descriptor with ordinary reads.
    const int flags = ::fcntl(file.descriptor(), F_GETFL);
    if (flags >= 0)
        ::fcntl(file.descriptor(), F_SETFL, flags & ~O_NONBLOCK);
    outcome = {};
    return file;
}

// The limit is held against the bytes really read, not the size the file reports, so a file that
// grows meanwhile is caught too. A file of exactly maxBytes passes. `bytes` is empty after any
// failure.
TreeResult OutsideTree::readWhole(const QByteArray &relative, qint64 maxBytes, QByteArray &bytes) const
{
    bytes.clear();
    TreeResult result;
    const TreeFile file = openForReading(relative, &result);
    if (!file.isOpen())
        return result;
    QByteArray buffer(copyChunkSize, Qt::Uninitialized);
    for (;;) {
        const ssize_t read = ::read(file.descriptor(), buffer.data(), size_t(buffer.size()));
        if (read < 0) {
            if (errno == EINTR)
                continue;
            bytes.clear();
            return TreeResult::systemFailure(pathOf(relative), errno);
        }
        if (read == 0)
            return {};
        // With a limit of 100000, chunks of 65536 and 34464 bytes add up to 100000 and are kept;
        // one more byte drops everything read so far.
        if (bytes.size() + read > maxBytes) {
            bytes.clear();
            return TreeResult::failure(pathOf(relative),
                                       QStringLiteral("larger than the limit of %1 bytes").arg(maxBytes));
        }
        bytes.append(buffer.constData(), read);
    }
}

namespace {

// Where a write stopped, told to the caller who asked.
TreeResult writeStoppedAt(const TreeWriteOptions &options, TreeWriteStep step, TreeResult result)
{
    // Written on success as well, with None, so that a value left from an earlier write does not
    // stay in the caller's variable.
    if (options.failedStep)
        *options.failedStep = step;
    return result;
}

// The folder of a file to write cannot be opened: a link on the way (or a
// name that is none inside the tree) is refused, anything else fails the
// opening.
TreeResult parentNotOpened(const TreeWriteOptions &options, TreeResult result)
{
    const TreeWriteStep step = result.refused ? TreeWriteStep::Refused : TreeWriteStep::Open;
    return writeStoppedAt(options, step, std::move(result));
}

// The order matters: content, mode, sync, and only then the name, so that whoever opens `name`
// finds the old file or the complete new one. `parent` stays the caller's. `fill` writes to the
// descriptor it is given and returns 0 or an error number.
TreeResult writeWholeInto(const OutsideTree &tree, int parent, const QByteArray &name, const QString &path,
                          const TreeWriteOptions &options, const TreeFill &fill)
{
    struct stat info {};
    // The mode has three sources, and the last that applies wins: this one for a new file, the
    // mode of the regular file being replaced, and options.mode.
    mode_t mode = options.newFileMode.value_or(0666 & ~processUmask());
    TreeEntryType standing = TreeEntryType::Missing;
    if (::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        standing = entryTypeOf(info.st_mode);
        const bool replaced =
            standing == TreeEntryType::File || (standing == TreeEntryType::Other && options.replaceSpecialFile);
        if (!replaced) {
            const QString why = standing == TreeEntryType::Link
                                    ? QStringLiteral("refused, it is a link; a file in %1 is never written through a "
                                                     "link")
                                          .arg(tree.rootPath())
                                    : QStringLiteral("refused, %1").arg(notAFileCause(standing));
            return writeStoppedAt(options, TreeWriteStep::Refused,
                                  standing == TreeEntryType::Link ? TreeResult::refusal(path, why)
                                                                  : TreeResult::failure(path, why));
        }
        // A special file's mode is no file's: the new file gets a new one's.
        if (standing == TreeEntryType::File)
            mode = info.st_mode & 07777;
    } else if (errno != ENOENT) {
        // Only ENOENT means a new file. After any other error it is unknown what stands at the
        // name, so nothing is written.
        return writeStoppedAt(options, TreeWriteStep::Open, TreeResult::systemFailure(path, errno));
    }
    if (options.mode)
        mode = *options.mode;

    // The content goes into a file without a name, so that a write stopped
    // by a kill or a full disk leaves nothing behind in the tree.
    int descriptor = retryOnInterrupt([&] { return ::openat(parent, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); });
    // Decides how the file gets its name later: an unnamed one must be linked into the folder, a
    // hidden one only renamed.
    const bool unnamed = descriptor >= 0;
    QByteArray temporary;
    // Not entered when the unnamed file was opened. Whatever made that fail leads here; a lasting
    // cause such as a folder without write permission turns up again in this openat and is
    // reported. Only a name already taken is worth another try.
    for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt) {
        // A file system without unnamed files: a hidden name of ours.
        temporary = randomHiddenName();
        descriptor = retryOnInterrupt([&] {
            return ::openat(parent, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0600);
        });
        if (descriptor < 0 && errno != EEXIST)
            return writeStoppedAt(options, TreeWriteStep::Open, TreeResult::systemFailure(path, errno));
    }
    if (descriptor < 0)
        return writeStoppedAt(options, TreeWriteStep::Open, TreeResult::systemFailure(path, EEXIST));

    // A refusal from the hook skips the fill and ends in the same clean-up as a real write error.
    int error = refusedStep(path);
    if (error == 0)
        error = fill(descriptor);
    // The file was created with 0600, so other users cannot open it while it fills. fchmod then
    // sets the exact mode, from which the umask takes nothing away, and it comes after the content
    // because writing can clear set-id bits.
    if (error == 0 && ::fchmod(descriptor, mode) != 0)
        error = errno;
    // Must come before the name changes, or a crash could leave the name pointing to content that
    // never reached the disk. The folder's entry is another matter, for which there is syncFolder.
    if (error == 0 && options.sync && ::fsync(descriptor) != 0)
        error = errno;
    TreeWriteStep step = TreeWriteStep::Write;
    // Last moment at which the old file still stands under its name; not called when the write has
    // failed.
    if (error == 0 && options.beforeReplace)
        options.beforeReplace();
    bool placed = false;
    if (error == 0 && unnamed) {
        // A new file takes its name in one step; one that replaces a file
        // gets a hidden name first, then renames over it.
        step = TreeWriteStep::Replace;
        // An open unnamed file is linked through its entry in /proc, which AT_SYMLINK_FOLLOW
        // resolves to the file itself. Linking straight from the descriptor would need a special
        // privilege.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(descriptor);
        placed = standing == TreeEntryType::Missing
                 && ::linkat(AT_FDCWD, self.constData(), parent, name.constData(), AT_SYMLINK_FOLLOW) == 0;
        // linkat does not replace, so a file that is to be replaced first gets a hidden name
        // beside it.
        for (int attempt = 0; !placed && attempt < 16; ++attempt) {
            temporary = randomHiddenName();
            if (::linkat(AT_FDCWD, self.constData(), parent, temporary.constData(), AT_SYMLINK_FOLLOW) == 0)
                break;
            // Cleared after a failed try, so that a name held in `temporary` is one this call
            // made, which the rename and the clean-up below rely on.
            temporary.clear();
            if (errno != EEXIST) {
                error = errno;
                break;
            }
        }
        // Sixteen tries all met a name already taken.
        if (!placed && temporary.isEmpty() && error == 0)
            error = EEXIST;
    }
    // A close can report what the writes did not (a full disk on some file systems).
    if (::close(descriptor) != 0 && error == 0 && errno != EINTR)
        error = errno;
    // Both ways come together here with a finished file under a hidden name. renameat puts it in
    // place of the old one in a single step, so the name is never without a file.
    if (error == 0 && !placed) {
        step = TreeWriteStep::Replace;
        if (::renameat(parent, temporary.constData(), parent, name.constData()) != 0)
            error = errno;
    }
    // Only names made by this call are removed: the hidden one, or the final one when it was
    // linked directly and the close then reported an error. The old file is still in place in the
    // replacing case.
    if (error != 0) {
        if (!temporary.isEmpty())
            ::unlinkat(parent, temporary.constData(), 0);
        if (placed)
            ::unlinkat(parent, name.constData(), 0);
        return writeStoppedAt(options, step, TreeResult::systemFailure(path, error));
    }
    return writeStoppedAt(options, TreeWriteStep::None, {});
}

} // namespace

TreeResult OutsideTree::writeWhole(const QByteArray &relative, const QByteArray &bytes,
                                   const TreeWriteOptions &options) const
{
    TreeResult result;
    const Parent parent = parentOf(relative, &result);
    if (!parent.ok())
        return parentNotOpened(options, result);
    return writeWholeInto(*this, parent.fd(), parent.name, pathOf(relative), options, [&bytes](int descriptor) {
        return writeAll(descriptor, bytes.constData(), bytes.size());
    });
}

// Copies from the source's current read position, which is not set back to the start.
TreeResult OutsideTree::writeWhole(const QByteArray &relative, const TreeFile &source,
                                   const TreeWriteOptions &options) const
{
    TreeResult result;
    const Parent parent = parentOf(relative, &result);
    if (!parent.ok())
        return parentNotOpened(options, result);
    QByteArray buffer(copyChunkSize, Qt::Uninitialized);
    // The fill can report only one number, for a failed read as for a failed write. This remembers
    // that it came from the source, so the message does not blame the target.
    int readError = 0;
    result = writeWholeInto(*this, parent.fd(), parent.name, pathOf(relative), options, [&](int descriptor) {
        for (;;) {
            const ssize_t read = ::read(source.descriptor(), buffer.data(), size_t(buffer.size()));
            if (read < 0) {
                if (errno == EINTR)
                    continue;
                readError = errno;
                return readError;
            }
            if (read == 0)
                return 0;
            if (const int error = writeAll(descriptor, buffer.constData(), read); error != 0)
                return error;
        }
    });
    if (readError != 0)
        result.cause = QStringLiteral("cannot read the source: %1").arg(result.cause);
    return result;
}

// The descriptor given to `fill` still belongs to writeWholeInto, which sets its mode and closes
// it; `fill` must not close it.
TreeResult OutsideTree::writeWhole(const QByteArray &relative, const TreeFill &fill,
                                   const TreeWriteOptions &options) const
{
    TreeResult result;
    const Parent parent = parentOf(relative, &result);
    if (!parent.ok())
        return parentNotOpened(options, result);
    return writeWholeInto(*this, parent.fd(), parent.name, pathOf(relative), options, fill);
}

// A folder that stands there already counts as success and keeps its mode. For a new one the
// kernel takes the umask off `mode`.
TreeResult OutsideTree::makeFolder(const QByteArray &relative, mode_t mode) const
{
    TreeResult result;
    const Parent parent = parentOf(relative, &result);
    if (!parent.ok())
        return result;
    if (const int refused = refusedStep(pathOf(relative)); refused != 0)
        return TreeResult::systemFailure(pathOf(relative), refused);
    if (::mkdirat(parent.fd(), parent.name.constData(), mode) == 0)
        return {};
    const int error = errno;
    struct stat info {};
    // mkdirat says only that something exists. The look without following tells a folder from a
    // link to one, and the link is refused.
    if (error == EEXIST && ::fstatat(parent.fd(), parent.name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(info.st_mode))
            return {};
        if (S_ISLNK(info.st_mode))
            return TreeResult::refusal(pathOf(relative), notAFileCause(TreeEntryType::Link));
        return TreeResult::failure(pathOf(relative), QStringLiteral("something other than a folder stands there"));
    }
    return TreeResult::systemFailure(pathOf(relative), error);
}

// Unlike makeFolder, this fails when anything stands there, a folder included. The error EEXIST in
// the result lets a caller recognise that case.
TreeResult OutsideTree::makeNewFolder(const QByteArray &relative, mode_t mode) const
{
    TreeResult result;
    const Parent parent = parentOf(relative, &result);
    if (!parent.ok())
        return result;
    if (const int refused = refusedStep(pathOf(relative)); refused != 0)
        return TreeResult::systemFailure(pathOf(relative), refused);
    if (::mkdirat(parent.fd(), parent.name.constData(), mode) != 0)
        return errno == EEXIST ? TreeResult{pathOf(relative), QStringLiteral("something stands there already"), EEXIST}
                               : TreeResult::systemFailure(pathOf(relative), errno);
    return {};
}

// For "a/b/c" makes "a", "a/b" and "a/b/c" in turn, passing over folders that exist. Those made
// before a failure are left standing.
TreeResult OutsideTree::makeFolders(const QByteArray &relative) const
{
    if (!isRelativeName(relative))
        return TreeResult::refusal(pathOf(relative), QStringLiteral("not a name inside the tree"));
    QByteArray done;
    for (const QByteArray &part : relative.split('/')) {
        done = join(done, part);
        if (TreeResult made = makeFolder(done); !made.ok())
            return made;
    }
    return {};
}

// `to` may be this tree or another one. Both parent folders are opened before anything changes and
// stay open through the rename, so a folder moved meanwhile does not redirect it.
TreeResult OutsideTree::rename(const QByteArray &from, const OutsideTree &to, const QByteArray &toRelative,
                               TreeRenameMode mode) const
{
    TreeResult result;
    const Parent source = parentOf(from, &result);
    if (!source.ok())
        return result;
    const Parent target = to.parentOf(toRelative, &result);
    if (!target.ok())
        return result;
    // NoReplace fails when the target exists, Exchange swaps two existing entries in one step, and
    // 0 replaces the target. Only NoReplace has a substitute further down; Exchange on a file
    // system without flags fails with EINVAL.
    const unsigned flags = mode == TreeRenameMode::NoReplace ? RENAME_NOREPLACE
                           : mode == TreeRenameMode::Exchange ? RENAME_EXCHANGE
                                                              : 0;
    int error = refusedStep(pathOf(from));
    if (error == 0) {
        if (flags != 0 && renameFlagsRefused)
            error = EINVAL;
        else if (::renameat2(source.fd(), source.name.constData(), target.fd(), target.name.constData(), flags) != 0)
            error = errno;
        else
            return {};
        // A file system whose rename takes no flags (NFS): a file is given
        // the new name as a second one, which a link makes only where
        // nothing stands, and then loses the first.
        if (error == EINVAL && mode == TreeRenameMode::NoReplace)
            error = renameByLink(source.fd(), source.name, target.fd(), target.name);
        // Reached with 0 only when the substitute by link has done the rename.
        if (error == 0)
            return {};
    }
    // ENOTEMPTY comes from a rename over a folder that has entries. Here the message names the
    // target, in the other cases the source.
    if (error == EEXIST || error == ENOTEMPTY)
        return TreeResult{to.pathOf(toRelative), QStringLiteral("something stands there already"), error, false};
    return TreeResult{pathOf(from),
                      QStringLiteral("cannot be renamed to %1: %2")
                          .arg(to.pathOf(toRelative), QString::fromLocal8Bit(std::strerror(error))),
                      error, error == ELOOP || error == EXDEV};
}

// Makes new, renamed and removed names directly in this root last through a crash. It does not
// reach into folders below: for those, call it on the tree that folder() returns.
TreeResult OutsideTree::syncFolder() const
{
    // The root is held for paths only; a sync needs a descriptor open for reading.
    const TreeFile folder(
        retryOnInterrupt([&] { return ::openat(m_root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!folder.isOpen())
        return TreeResult::systemFailure(m_rootPath, errno);
    if (::fsync(folder.descriptor()) != 0)
        return TreeResult::systemFailure(m_rootPath, errno);
    return {};
}

// An entry that is already gone, or whose parent folder is, counts as removed. A link is removed
// itself, not what it points to, and a folder goes only when it is empty.
TreeResult OutsideTree::remove(const QByteArray &relative) const
{
    TreeResult result;
    const Parent parent = parentOf(relative, &result);
    if (!parent.ok())
        return result.error == ENOENT ? TreeResult{} : result;
    struct stat info {};
    if (::fstatat(parent.fd(), parent.name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? TreeResult{} : TreeResult::systemFailure(pathOf(relative), errno);
    // unlinkat removes a folder only with this flag, and anything else only without it.
    const int flags = S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0;
    if (const int refused = refusedStep(pathOf(relative)); refused != 0)
        return TreeResult::systemFailure(pathOf(relative), refused);
    if (::unlinkat(parent.fd(), parent.name.constData(), flags) != 0 && errno != ENOENT)
        return TreeResult::systemFailure(pathOf(relative), errno);
    return {};
}

// Common frame for changes made by one system call: open the parent, ask the test hook, run
// `change`. `change` gets the parent's descriptor and the entry's name, both good only during the
// call, and must leave errno set when it returns anything but 0.
TreeResult OutsideTree::changeEntry(const QByteArray &relative,
                                    const std::function<int(int, const char *)> &change) const
{
    TreeResult result;
    const Parent parent = parentOf(relative, &result);
    if (!parent.ok())
        return result;
    if (const int refused = refusedStep(pathOf(relative)); refused != 0)
        return TreeResult::systemFailure(pathOf(relative), refused);
    if (change(parent.fd(), parent.name.constData()) != 0)
        return TreeResult::systemFailure(pathOf(relative), errno);
    return {};
}

// Stricter than remove: a missing entry is a failure here, and so is one that is not a folder.
TreeResult OutsideTree::removeEmptyFolder(const QByteArray &relative) const
{
    return changeEntry(relative, [](int folder, const char *name) { return ::unlinkat(folder, name, AT_REMOVEDIR); });
}

namespace {

// One folder being emptied: its handle, its entries as listed, and the
// next one to remove.
struct FolderBeingEmptied
{
    // Closed for the folder the walk starts at, which is the caller's.
    TreeFile own;
    // The handle used for all calls: the caller's for the first folder, that of `own` for the
    // others.
    int descriptor = -1;
    QString path;
    QList<QByteArray> names;
    // Moves on before the entry is dealt with, so names[next - 1] is the one at work, also while a
    // folder below is being emptied.
    qsizetype next = 0;
};

// Empties the open folder `folder` (path for messages); the first failure
// is kept, a busy entry before any other. A loop over a stack of the open
// folders, each level holding its folder open: the nesting is the tree's to
// choose, so a folder past outsideTreeDepthLimit levels is not entered.
void emptyFolder(int folder, const QString &path, TreeResult &failure)
{
    // After a permission error, EBUSY takes its place; an ETXTBSY that follows changes nothing, as
    // a busy entry is already held.
    const auto keep = [&failure](const TreeResult &found) {
        const bool busy = found.error == EBUSY || found.error == ETXTBSY;
        const bool heldBusy = failure.error == EBUSY || failure.error == ETXTBSY;
        if (failure.ok() || (busy && !heldBusy))
            failure = found;
    };
    const auto record = [&keep](const QString &where, int error) { keep(TreeResult::systemFailure(where, error)); };
    // Makes the folder writable for its owner and lists it; false where it
    // cannot be listed.
    const auto enter = [&record](FolderBeingEmptied &level) {
        struct stat own {};
        // Removing an entry needs write permission on its folder, so a mode of 0555 becomes 0755.
        // If the change fails, the removals below report the cause.
        if (::fstat(level.descriptor, &own) == 0 && !(own.st_mode & S_IWUSR))
            ::fchmod(level.descriptor, (own.st_mode & 07777) | S_IWUSR);
        // closedir closes what it was given, while the level needs its own handle for the
        // removals, so a duplicate is listed. The two share one read position, which does no harm
        // as each folder is listed once.
        const int readable = ::fcntl(level.descriptor, F_DUPFD_CLOEXEC, 0);
        DIR *listing = readable >= 0 ? ::fdopendir(readable) : nullptr;
        if (!listing) {
            record(level.path, errno);
            if (readable >= 0)
                ::close(readable);
            return false;
        }
        // All names are collected before anything is removed, since what readdir returns is not
        // certain once entries vanish during the listing.
        while (const dirent *entry = ::readdir(listing)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                level.names.append(name);
        }
        ::closedir(listing);
        return true;
    };
    // Removes the entry of `level` listed last, once a folder is emptied.
    const auto removeEntry = [&failure, &record](const FolderBeingEmptied &level, bool isFolder) {
        // Relies on `next` having moved past the entry already.
        const QByteArray &name = level.names[level.next - 1];
        const QString entryPath = level.path + QLatin1Char('/') + decodedName(name);
        if (const int refused = refusedStep(entryPath); refused != 0) {
            record(entryPath, refused);
            return;
        }
        if (::unlinkat(level.descriptor, name.constData(), isFolder ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
            // A folder left full by a failure inside it has said why already.
            if (!(errno == ENOTEMPTY && !failure.ok()))
                record(entryPath, errno);
        }
    };

    std::vector<FolderBeingEmptied> open;
    open.push_back({TreeFile(), folder, path, {}, 0});
    if (!enter(open.back()))
        return;
    while (!open.empty()) {
        FolderBeingEmptied &level = open.back();
        // The folder is done: popping closes its handle, then the parent removes it, as its
        // names[next - 1] is this very folder. `level` is gone after the pop, so the loop starts
        // over.
        if (level.next == level.names.size()) {
            open.pop_back();
            if (!open.empty())
                removeEntry(open.back(), true);
            continue;
        }
        const QByteArray &name = level.names[level.next++];
        const QString entryPath = level.path + QLatin1Char('/') + decodedName(name);
        struct stat info {};
        if (::fstatat(level.descriptor, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                record(entryPath, errno);
            continue;
        }
        // Links land here too, as the look did not follow them: the link goes and its target
        // stays.
        if (!S_ISDIR(info.st_mode)) {
            removeEntry(level, false);
            continue;
        }
        // The start folder counts as one in the size. With a limit of 3, folders are entered at
        // sizes 1, 2 and 3 and refused at 4, so three levels below the start are emptied. The
        // refused folder stays, and so do those above it.
        if (qsizetype(open.size()) > outsideTreeDepthLimit) {
            keep(TreeResult::failure(entryPath, outsideTreeDepthText()));
            continue;
        }
        // O_NOFOLLOW matters even after the look above: a folder swapped for a link since then
        // fails to open, where otherwise the link's target would be emptied.
        TreeFile child(retryOnInterrupt([&] {
            return ::openat(level.descriptor, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }));
        if (!child.isOpen()) {
            record(entryPath, errno);
            continue;
        }
        // The descriptor is filled in from `own` on the next line, once the handle has been moved
        // there.
        FolderBeingEmptied below{std::move(child), -1, entryPath, {}, 0};
        below.descriptor = below.own.descriptor();
        // `level` is not used past this push, which may move it.
        open.push_back(std::move(below));
        // A folder that cannot be listed may still be empty, so its removal is tried all the same.
        if (!enter(open.back())) {
            open.pop_back();
            removeEntry(open.back(), true);
        }
    }
}

} // namespace

QString outsideTreeDepthText()
{
    return QStringLiteral("nested deeper than %1 folder levels").arg(outsideTreeDepthLimit);
}

// Removes a folder with all it holds, or a single entry. What can be removed goes even when
// something else fails, and the result names one failure, as emptyFolder picks it. Something
// already missing counts as success.
TreeResult OutsideTree::removeTree(const QByteArray &relative) const
{
    TreeResult result;
    const Parent parent = parentOf(relative, &result);
    if (!parent.ok())
        return result.error == ENOENT ? TreeResult{} : result;
    struct stat info {};
    if (::fstatat(parent.fd(), parent.name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? TreeResult{} : TreeResult::systemFailure(pathOf(relative), errno);
    // A file or a link is a single entry; what a link points to is not entered.
    if (!S_ISDIR(info.st_mode))
        return remove(relative);
    const TreeFile folder(retryOnInterrupt([&] {
        return ::openat(parent.fd(), parent.name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }));
    if (!folder.isOpen())
        return TreeResult::systemFailure(pathOf(relative), errno);
    TreeResult failure;
    emptyFolder(folder.descriptor(), pathOf(relative), failure);
    // The hook is asked about the folder itself only when everything inside is gone.
    if (const int refused = failure.ok() ? refusedStep(pathOf(relative)) : 0; refused != 0)
        return TreeResult::systemFailure(pathOf(relative), refused);
    // Tried after a failure inside as well, but then its own error is dropped: a folder left full
    // would hide the cause already found.
    if (::unlinkat(parent.fd(), parent.name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT && failure.ok())
        failure = TreeResult::systemFailure(pathOf(relative), errno);
    return failure;
}

// Returns the text stored in the link without following it; nullopt for a missing entry, one that
// is no link, or a target longer than the largest buffer.
std::optional<QByteArray> OutsideTree::linkTarget(const QByteArray &relative) const
{
    const Parent parent = parentOf(relative, nullptr);
    if (!parent.ok())
        return std::nullopt;
    for (qsizetype capacity = 256; capacity <= 1024 * 1024; capacity *= 4) {
        QByteArray target(capacity, Qt::Uninitialized);
        const ssize_t length = ::readlinkat(parent.fd(), parent.name.constData(), target.data(), size_t(capacity));
        if (length < 0)
            return std::nullopt;
        // readlinkat cuts a long target without saying so, so a buffer filled to the brim may hold
        // only a part and is tried again four times as large: 256, 1024, 4096 and so on up to 1
        // MiB. It writes no closing zero either, hence the truncate.
        if (length < capacity) {
            target.truncate(length);
            return target;
        }
    }
    return std::nullopt;
}

// The target is stored as given, not resolved or checked, so it may be missing or lie outside the
// tree. An existing entry is not replaced: symlinkat fails with EEXIST.
TreeResult OutsideTree::makeLink(const QByteArray &target, const QByteArray &relative) const
{
    if (target.isEmpty() || target.contains('\0'))
        return TreeResult::failure(pathOf(relative), QStringLiteral("a link needs a target"));
    return changeEntry(relative,
                       [&target](int folder, const char *name) { return ::symlinkat(target.constData(), folder, name); });
}

TreeResult OutsideTree::touch(const QByteArray &relative) const
{
    return changeEntry(relative, [](int folder, const char *name) {
        // A null time sets both access and modification time to now. For a link its own times
        // change, and a missing entry is an error, as nothing is created.
        return ::utimensat(folder, name, nullptr, AT_SYMLINK_NOFOLLOW);
    });
}

// Creates the file under its final name at once, so others can see it half written, unlike with
// writeWhole. Of the options only the mode and the sync are used.
TreeResult OutsideTree::writeNew(const QByteArray &relative, const QByteArray &bytes,
                                 const TreeWriteOptions &options) const
{
    TreeResult result;
    const Parent parent = parentOf(relative, &result);
    if (!parent.ok())
        return result;
    const mode_t mode = options.mode.value_or(0666 & ~processUmask());
    if (const int refused = refusedStep(pathOf(relative)); refused != 0)
        return TreeResult::systemFailure(pathOf(relative), refused);
    const int descriptor = retryOnInterrupt([&] {
        // O_EXCL fails when anything stands at the name, a link with no target included. The file
        // begins with 0600 and gets its real mode after the content.
        return ::openat(parent.fd(), parent.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
    });
    if (descriptor < 0) {
        if (errno == EEXIST)
            return TreeResult{pathOf(relative), QStringLiteral("something stands there already"), EEXIST};
        return TreeResult::systemFailure(pathOf(relative), errno);
    }
    int error = writeAll(descriptor, bytes.constData(), bytes.size());
    if (error == 0 && ::fchmod(descriptor, mode) != 0)
        error = errno;
    if (error == 0 && options.sync && ::fsync(descriptor) != 0)
        error = errno;
    if (::close(descriptor) != 0 && error == 0 && errno != EINTR)
        error = errno;
    // O_EXCL made sure that this call created the name, so the clean-up does not delete a file
    // that stood there before.
    if (error != 0) {
        ::unlinkat(parent.fd(), parent.name.constData(), 0);
        return TreeResult::systemFailure(pathOf(relative), error);
    }
    return {};
}

// Opens the file, creating it when missing and leaving its content alone, but takes no lock: that
// is up to the caller. A link in its place fails with ELOOP, which systemFailure marks as refused.
TreeFile OutsideTree::openLockFile(const QByteArray &relative, TreeResult *result) const
{
    TreeResult ignored;
    TreeResult &outcome = result ? *result : ignored;
    const Parent parent = parentOf(relative, &outcome);
    if (!parent.ok())
        return {};
    // Without blocking on a fifo; what was opened is checked on the descriptor.
    TreeFile file(retryOnInterrupt([&] {
        return ::openat(parent.fd(), parent.name.constData(),
                        O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    }));
    if (!file.isOpen()) {
        outcome = TreeResult::systemFailure(pathOf(relative), errno);
        return {};
    }
    struct stat info {};
    if (::fstat(file.descriptor(), &info) != 0) {
        outcome = TreeResult::systemFailure(pathOf(relative), errno);
        return {};
    }
    if (const TreeEntryType type = entryTypeOf(info.st_mode); type != TreeEntryType::File) {
        outcome = TreeResult::failure(pathOf(relative), notAFileCause(type));
        return {};
    }
    outcome = {};
    return file;
}

// The lock lasts as long as the returned file stays open, so the caller must keep it. It binds
// only those who ask for it too, and a second call in the same process is turned away as well,
// since each call opens the folder anew.
TreeFile OutsideTree::lockRoot(TreeResult *result) const
{
    TreeResult ignored;
    TreeResult &outcome = result ? *result : ignored;
    if (!isOpen()) {
        outcome = TreeResult::failure(m_rootPath, QStringLiteral("not open"));
        return {};
    }
    // The root's own handle only names the folder, and such a handle takes no lock.
    TreeFile folder(retryOnInterrupt([&] { return ::openat(m_root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    // LOCK_NB returns at once when another holds the lock, and that comes back as a system
    // failure, not as a wait.
    if (!folder.isOpen() || retryOnInterrupt([&] { return ::flock(folder.descriptor(), LOCK_EX | LOCK_NB); }) != 0) {
        outcome = TreeResult::systemFailure(m_rootPath, errno);
        return {};
    }
    outcome = {};
    return folder;
}

void OutsideTree::setComponentWalkForTesting(bool walk)
{
    forceComponentWalk = walk;
}

void OutsideTree::setRenameFlagsRefusedForTesting(bool refused)
{
    renameFlagsRefused = refused;
}

// With only "/a" standing, "/a/b/c" is tried, then "/a/b", then "/a", while `missing` grows to
// "b", "c"; "b/c" is then made below "/a". Links in the part that stands are followed by open, but
// none below it.
OutsideTree OutsideTree::openMade(const QString &root, TreeResult *result)
{
    TreeResult ignored;
    TreeResult &outcome = result ? *result : ignored;
    // The deepest folder of the path that stands, and the names below it.
    QString standing = QDir::cleanPath(QDir(root).absolutePath());
    QStringList missing;
    for (;;) {
        OutsideTree tree = open(standing, &outcome);
        if (tree.isOpen()) {
            if (missing.isEmpty())
                return tree;
            const QByteArray relative = QFile::encodeName(missing.join(QLatin1Char('/')));
            outcome = tree.makeFolders(relative);
            // folder() gives the result a handle of its own, so it outlives `tree`, which closes
            // at the end of this block.
            return outcome.ok() ? tree.folder(relative, &outcome) : OutsideTree();
        }
        const QFileInfo entry(standing);
        // Climbs only when the folder does not exist. Any other cause, such as a file on the way
        // or no permission, is returned as it is, and above the file system's root there is
        // nothing left to try.
        if (outcome.error != ENOENT || entry.isRoot())
            return {};
        missing.prepend(entry.fileName());
        standing = entry.absolutePath();
    }
}

void OutsideTree::setStepHookForTesting(StepHook hook)
{
    // An empty hook turns it off again, as refusedStep then returns 0 for every path.
    stepHook() = std::move(hook);
}

} // namespace varentek::lvx::lvxqueryapi
