#include "queryapi/filehelpers.h"

#include "queryapi/nativepath.h"
#include "queryapi/outsidetreecopy.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"

#include <QDateTime>
#include <QFile>
#include <QStringDecoder>
#include <QTextStream>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString canonicalOrAbsolute(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}


// The link's own target text, as written, never resolved.
std::optional<std::filesystem::path> treeLinkTarget(const QString &link)
{
    std::error_code error;
    std::filesystem::path target = std::filesystem::read_symlink(toNativePath(link), error);
    if (error)
        return std::nullopt;
    return target;
}

void hashOpenFile(const TreeFile &file, QCryptographicHash &hash)
{
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t read = ::read(file.descriptor(), buffer.data(), size_t(buffer.size()));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return;
        hash.addData(QByteArrayView(buffer.constData(), read));
    }
}

// The order the checksum has always taken a folder's entries in, as Qt's
// case-ignoring name order lists them: names compared lower-cased, decoded
// as UTF-8; the bytes decide between names that compare equal. Hidden
// entries never counted.
QList<TreeEntry> checksumOrder(QList<TreeEntry> entries)
{
    entries.removeIf([](const TreeEntry &entry) { return entry.name.startsWith('.'); });
    QList<std::pair<QString, TreeEntry>> keyed;
    keyed.reserve(entries.size());
    for (TreeEntry &entry : entries)
        keyed.append({QString::fromUtf8(entry.name).toLower(), std::move(entry)});
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        const int order = a.first.compare(b.first);
        return order != 0 ? order < 0 : a.second.name < b.second.name;
    });
    QList<TreeEntry> ordered;
    ordered.reserve(keyed.size());
    for (auto &[key, entry] : keyed)
        ordered.append(std::move(entry));
    return ordered;
}

} // namespace

std::optional<QByteArray> linkTargetText(const QString &link)
{
    const std::optional<std::filesystem::path> target = treeLinkTarget(link);
    if (!target)
        return std::nullopt;
    return QByteArray::fromStdString(target->native());
}

std::optional<FileIdentity> fileIdentity(const QString &path)
{
    struct stat info {};
    if (::stat(toNativeBytes(path).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity{quint64(info.st_dev), quint64(info.st_ino)};
}

QList<FileIdentity> enclosingFolderIdentities(const QString &path)
{
    QList<FileIdentity> folders;
    const QByteArray native = toNativeBytes(path);
    if (!native.startsWith('/'))
        return folders;
    // Links are followed as a look-up of the prefix by name follows them.
    int folder = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const QList<QByteArray> names = native.split('/');
    // The last name is the path's own, not a folder enclosing it.
    for (qsizetype at = 1; folder >= 0; ++at) {
        struct stat info {};
        if (::fstat(folder, &info) != 0)
            break;
        folders.append(FileIdentity{quint64(info.st_dev), quint64(info.st_ino)});
        if (at >= names.size() - 1)
            break;
        const int next = ::openat(folder, names.at(at).isEmpty() ? "." : names.at(at).constData(),
                                  O_PATH | O_CLOEXEC);
        ::close(folder);
        folder = next;
    }
    if (folder >= 0)
        ::close(folder);
    return folders;
}

bool isSamePath(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    const auto idA = fileIdentity(a);
    const auto idB = fileIdentity(b);
    if (idA && idB)
        return *idA == *idB;
    return canonicalOrAbsolute(a) == canonicalOrAbsolute(b);
}

bool copyDirectoryRecursively(const QDir &source, const QDir &destination, bool overwrite)
{
    return copyFolderTree(source.absolutePath(), destination.absolutePath(),
                          overwrite ? TreeCopyMode::Replace : TreeCopyMode::KeepExisting)
        .ok();
}

bool moveWithRetry(const QString &from, const QString &to, int attempts, const ErrorReporter &reporter,
                   std::chrono::milliseconds retryDelay)
{
    QString lastError;
    for (int tries = 0;; ++tries) {
        if (tries >= attempts) {
            if (reporter)
                reporter(QueryAPIError(LoggingLevels::ERROR, QStringLiteral("Failed to move %1 to %2: %3")
                                                                 .arg(from, to, lastError)));
            return false;
        }
        QFile file(from);
        if (file.rename(to))
            return true;
        lastError = file.errorString();
        if (tries + 1 < attempts && reporter)
            reporter(QueryAPIError(LoggingLevels::WARNING,
                                   QStringLiteral("Retry moving %1 to %2: %3").arg(from, to, lastError)));
        QThread::msleep(static_cast<unsigned long>(retryDelay.count()));
    }
}

bool touchFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    return file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
}

QString directoryChecksum(const QDir &dir, TreeResult *failure)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    const TreeResult walked = hashDirectoryContents(QFileInfo(dir.absolutePath()), hash);
    if (failure)
        *failure = walked;
    return walked.ok() ? QString::fromLatin1(hash.result().toHex()) : QString();
}

QString directoryChecksum(const OutsideTree &tree, const QByteArray &folder, TreeResult *failure)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    const TreeResult walked = hashDirectoryContents(tree, folder, hash);
    if (failure)
        *failure = walked;
    return walked.ok() ? QString::fromLatin1(hash.result().toHex()) : QString();
}

TreeResult hashDirectoryContents(const QFileInfo &entry, QCryptographicHash &hash)
{
    // The entry named by the caller is taken as it is, link or not; below it
    // nothing is followed.
    if (entry.isDir()) {
        const OutsideTree tree = OutsideTree::open(entry.absoluteFilePath());
        if (tree.isOpen())
            return hashDirectoryContents(tree, {}, hash);
    } else if (entry.isFile()) {
        RegularFile file(entry.absoluteFilePath());
        if (openRegularFile(file).ok())
            hash.addData(&file);
    }
    return {};
}

TreeResult hashDirectoryContents(const OutsideTree &tree, const QByteArray &folder, QCryptographicHash &hash)
{
    // A loop over a stack of the folders being hashed, each folder's entries
    // in checksum order before the next entry of the folder holding it. The
    // nesting is the tree's to choose: a folder past outsideTreeDepthLimit
    // levels, or one that cannot be listed, fails the checksum, since one
    // that left it out would miss an edit made there.
    struct Level
    {
        QByteArray relative;
        QList<TreeEntry> entries;
        qsizetype next = 0;
    };
    std::vector<Level> open;
    // The start folder's own listing fails as it always has: an empty tree.
    open.push_back({folder, checksumOrder(tree.list(folder)), 0});
    while (!open.empty()) {
        Level &level = open.back();
        if (level.next == level.entries.size()) {
            open.pop_back();
            continue;
        }
        const TreeEntry &entry = level.entries[level.next++];
        const QByteArray name = OutsideTree::join(level.relative, entry.name);
        switch (entry.type) {
        case TreeEntryType::Folder: {
            if (qsizetype(open.size()) > outsideTreeDepthLimit)
                return TreeResult::failure(tree.pathOf(name), outsideTreeDepthText());
            TreeResult listed;
            QList<TreeEntry> below = tree.list(name, &listed);
            if (!listed.ok())
                return listed;
            // Nothing of `level` is used past this push, which may move it.
            open.push_back({name, checksumOrder(std::move(below)), 0});
            break;
        }
        case TreeEntryType::File:
            if (const TreeFile file = tree.openForReading(name); file.isOpen())
                hashOpenFile(file, hash);
            break;
        case TreeEntryType::Link:
            if (const std::optional<QByteArray> target = tree.linkTarget(name))
                hash.addData(*target);
            break;
        case TreeEntryType::Other: // fifos, sockets and devices hold no content
        case TreeEntryType::Missing:
            break;
        }
    }
    return {};
}

QString readTextFile(const QString &path)
{
    const WholeFileRead read = readWholeFile(path, readcaps::plainText);
    return read.ok() ? decodeTextFile(read.bytes) : QString();
}

QString decodeTextFile(const QByteArray &bytes)
{
    // As a text stream over a device in text mode reads it, in one pass: the
    // encoding its byte-order mark names, UTF-8 without one, and every
    // carriage return dropped, a lone one too. Decoded whole: the stream's
    // pieces of 16 KiB lost the character after a broken sequence that
    // ended one.
    QStringDecoder decoder(QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8));
    QString text = decoder.decode(bytes);
    text.remove(QLatin1Char('\r'));
    return text;
}

bool fileContainsLine(const QString &path, const QString &line)
{
    const WholeFileRead read = readWholeFile(path, readcaps::plainText);
    return read.ok() && textLines(read.bytes).contains(line);
}

QString pathInFolder(const QDir &folder, const QString &name)
{
    const QString base = folder.isAbsolute() ? folder.path() : absolutePathFromCurrentFolder(folder.path());
    return base + QLatin1Char('/') + name;
}

QString absolutePathFrom(const QDir &base, const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(path);
    return absolutePathFromCurrentFolder(QDir::cleanPath(base.path() + QLatin1Char('/') + path));
}

QString localFileHref(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toHtmlEscaped();
}

QString absolutePathFromCurrentFolder(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(path);
    if (const std::optional<QString> folder = currentFolder().text())
        return QDir::cleanPath(*folder + QLatin1Char('/') + path);
    // "./" keeps a name starting with ':' a file's, not a resource's.
    const QString cleaned = QDir::cleanPath(path);
    return cleaned == QLatin1String(".") ? cleaned : QStringLiteral("./") + cleaned;
}

QString userFilePath(const QString &path)
{
    return path.startsWith(QLatin1Char(':')) ? absolutePathFromCurrentFolder(path) : path;
}

QFileInfo findMakefile(const QDir &dir)
{
    for (const char *name : {"Makefile", "makefile"}) {
        const QFileInfo candidate(dir, QString::fromLatin1(name));
        if (candidate.isFile())
            return candidate;
    }
    return QFileInfo();
}

QStringList pathComponents(const QString &path, bool absolute)
{
    const QString normalised = absolute ? QDir(path).absolutePath() : QDir::cleanPath(path);
    return normalised.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString trimTrailingChar(const QString &text, QChar ch)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == ch)
        --end;
    return text.left(end);
}

bool directoryListedInParent(const QDir &dir)
{
    const QString name = dir.dirName();
    if (name.isEmpty())
        return false;
    const QDir parent = QFileInfo(dir.absolutePath()).dir();
    const QStringList siblings = parent.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    return std::any_of(siblings.begin(), siblings.end(), [&name](const QString &sibling) {
        return sibling.compare(name, Qt::CaseInsensitive) == 0;
    });
}

void printDirectoryListing(const QDir &dir)
{
    QTextStream err(stderr);
    err << "Dir listing: " << dir.absolutePath() << '\n';
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString &entry : entries)
        err << entry << '\n';
}

} // namespace varentek::lvx::lvxqueryapi
