#include "queryapi/filehelpers.h"

#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"
#include "queryapi/wholefilewrite.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>

#include <sys/stat.h>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Device and inode: what tells two spellings of one file apart on this platform.
std::optional<std::pair<quint64, quint64>> fileIdentity(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return std::make_pair(quint64(info.st_dev), quint64(info.st_ino));
}

QString canonicalOrAbsolute(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

constexpr QDir::SortFlags nameOrder = QDir::Name | QDir::IgnoreCase;

// Every entry of a folder, links (broken ones too) and special files included,
// so that each is judged by what it is itself.
constexpr QDir::Filters everyTreeEntry = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot;

// What an entry of a tree is by itself: a link is a link, wherever it leads.
// Trees come from downloads, so a link is never followed (it may lead out of
// the tree, or to a device that never ends) and only regular files are read.
enum class TreeEntryKind { Folder, File, Link, Other };

TreeEntryKind treeEntryKind(const QFileInfo &entry)
{
    if (entry.isSymLink())
        return TreeEntryKind::Link;
    if (entry.isDir())
        return TreeEntryKind::Folder;
    if (entry.isFile())
        return TreeEntryKind::File;
    return TreeEntryKind::Other; // fifo, socket, device
}

std::filesystem::path treeNativePath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Whether anything stands at `path`, a broken link included.
bool treeEntryExists(const QString &path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(treeNativePath(path), error));
}

// The link's own target text, as written, never resolved.
std::optional<std::filesystem::path> treeLinkTarget(const QString &link)
{
    std::error_code error;
    std::filesystem::path target = std::filesystem::read_symlink(treeNativePath(link), error);
    if (error)
        return std::nullopt;
    return target;
}

// Makes a new entry with `make` under a fresh name beside `to` and renames it
// over `to`: what stands there stays until the new entry is whole, and a link
// there is replaced itself, never written through.
bool replaceTreeEntry(const QString &to, const std::function<bool(const QString &)> &make)
{
    constexpr int namesToTry = 16;
    for (int attempt = 0; attempt < namesToTry; ++attempt) {
        const QString staged = QStringLiteral("%1.new-%2").arg(
            to, QString::number(QRandomGenerator::global()->generate64(), 36));
        if (treeEntryExists(staged))
            continue;
        if (!make(staged))
            return false;
        std::error_code error;
        std::filesystem::rename(treeNativePath(staged), treeNativePath(to), error);
        if (!error)
            return true;
        std::filesystem::remove(treeNativePath(staged), error);
        return false;
    }
    return false;
}

// A whole copy of the regular file `from` at `to`, with its mode. A failed
// copy leaves nothing at `to`, or what stood there before.
bool writeTreeFileCopy(const QString &from, const QString &to)
{
    RegularFile source(from);
    if (!openRegularFile(source).ok())
        return false;
    WholeFileOptions options;
    options.permissions = source.permissions(); // like a fresh copy
    return writeWholeFile(to, source, options).ok();
}

bool copyTreeFile(const QString &from, const QString &to, bool overwrite)
{
    const auto copyTo = [&from](const QString &staged) { return writeTreeFileCopy(from, staged); };
    const bool copied = !treeEntryExists(to) ? writeTreeFileCopy(from, to) : overwrite && replaceTreeEntry(to, copyTo);
    if (copied)
        touchFile(to);
    return copied;
}

// The link is copied as a link with the same target text.
bool copyTreeLink(const QString &from, const QString &to, bool overwrite)
{
    const std::optional<std::filesystem::path> target = treeLinkTarget(from);
    if (!target)
        return false;
    const auto makeLink = [&target](const QString &at) {
        std::error_code error;
        std::filesystem::create_symlink(*target, treeNativePath(at), error);
        return !error;
    };
    if (!treeEntryExists(to))
        return makeLink(to);
    return overwrite && replaceTreeEntry(to, makeLink);
}

// The folder at `to`, made where nothing stands. A link standing there is never
// entered: with `overwrite` it is replaced by a folder, otherwise the copy fails.
bool makeTreeFolder(const QString &to, bool overwrite)
{
    const QFileInfo target(to);
    if (target.isSymLink()) {
        if (!overwrite || !QFile::remove(to))
            return false;
    } else if (target.isDir()) {
        return true;
    }
    return QDir().mkpath(to);
}

bool copyTree(const QDir &source, const QDir &destination, bool overwrite)
{
    const QFileInfoList entries = source.entryInfoList(everyTreeEntry | QDir::Hidden, nameOrder);
    for (const QFileInfo &entry : entries) {
        if (treeEntryKind(entry) != TreeEntryKind::Folder)
            continue;
        const QString target = destination.filePath(entry.fileName());
        if (!makeTreeFolder(target, overwrite)
            || !copyTree(QDir(entry.absoluteFilePath()), QDir(target), overwrite))
            return false;
    }
    for (const QFileInfo &entry : entries) {
        const QString from = entry.absoluteFilePath();
        const QString to = destination.filePath(entry.fileName());
        switch (treeEntryKind(entry)) {
        case TreeEntryKind::File:
            if (!copyTreeFile(from, to, overwrite))
                return false;
            break;
        case TreeEntryKind::Link:
            if (!copyTreeLink(from, to, overwrite))
                return false;
            break;
        case TreeEntryKind::Folder:
        case TreeEntryKind::Other: // not content: fifos, sockets and devices are left out
            break;
        }
    }
    return true;
}

void hashTreeFile(const QString &path, QCryptographicHash &hash)
{
    RegularFile file(path);
    if (openRegularFile(file).ok())
        hash.addData(&file);
}

void hashTreeEntry(const QFileInfo &entry, QCryptographicHash &hash);

void hashTreeFolder(const QString &path, QCryptographicHash &hash)
{
    const QFileInfoList children = QDir(path).entryInfoList(everyTreeEntry, nameOrder);
    for (const QFileInfo &child : children)
        hashTreeEntry(child, hash);
}

void hashTreeEntry(const QFileInfo &entry, QCryptographicHash &hash)
{
    switch (treeEntryKind(entry)) {
    case TreeEntryKind::Folder:
        hashTreeFolder(entry.absoluteFilePath(), hash);
        break;
    case TreeEntryKind::File:
        hashTreeFile(entry.absoluteFilePath(), hash);
        break;
    case TreeEntryKind::Link:
        if (const std::optional<std::filesystem::path> target = treeLinkTarget(entry.absoluteFilePath()))
            hash.addData(QByteArray::fromStdString(target->native()));
        break;
    case TreeEntryKind::Other:
        break;
    }
}

} // namespace

std::optional<QByteArray> linkTargetText(const QString &link)
{
    const std::optional<std::filesystem::path> target = treeLinkTarget(link);
    if (!target)
        return std::nullopt;
    return QByteArray::fromStdString(target->native());
}

bool makeLinkWithText(const QByteArray &target, const QString &link)
{
    std::error_code error;
    std::filesystem::create_symlink(std::filesystem::path(target.toStdString()), treeNativePath(link), error);
    return !error;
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
    // The two folders named by the caller are taken as they are, links or not.
    if (!source.exists())
        return true;
    if (!destination.exists() && !QDir().mkpath(destination.absolutePath()))
        return false;
    return copyTree(source, destination, overwrite);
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

QString directoryChecksum(const QDir &dir)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    hashDirectoryContents(QFileInfo(dir.absolutePath()), hash);
    return QString::fromLatin1(hash.result().toHex());
}

void hashDirectoryContents(const QFileInfo &entry, QCryptographicHash &hash)
{
    // The entry named by the caller is taken as it is, link or not; below it
    // nothing is followed.
    if (entry.isDir())
        hashTreeFolder(entry.absoluteFilePath(), hash);
    else if (entry.isFile())
        hashTreeFile(entry.absoluteFilePath(), hash);
}

QString readTextFile(const QString &path)
{
    const WholeFileRead read = readWholeFile(path, readcaps::plainText);
    return read.ok() ? decodeTextFile(read.bytes) : QString();
}

QString decodeTextFile(const QByteArray &bytes)
{
    // The buffer in text mode reads line ends as a file in text mode does.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    QTextStream stream(&buffer);
    stream.setEncoding(QStringConverter::Utf8);
    return stream.readAll();
}

bool fileContainsLine(const QString &path, const QString &line)
{
    const WholeFileRead read = readWholeFile(path, readcaps::plainText);
    return read.ok() && textLines(read.bytes).contains(line);
}

QString pathInFolder(const QDir &folder, const QString &name)
{
    return folder.absolutePath() + QLatin1Char('/') + name;
}

QString absolutePathFrom(const QDir &base, const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(path);
    return QDir::cleanPath(pathInFolder(base, path));
}

QString localFileHref(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toHtmlEscaped();
}

QString userFilePath(const QString &path)
{
    return path.startsWith(QLatin1Char(':')) ? pathInFolder(QDir::current(), path) : path;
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
