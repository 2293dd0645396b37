#include "queryapi/filehelpers.h"

#include "queryapi/queryapierror.h"
#include "queryapi/wholefilewrite.h"

#include <QDateTime>
#include <QFile>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <optional>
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

// The folders of one walk from the top down to the current one, by canonical
// path. Symlinked folders are followed, so a link back to a folder on this
// path would otherwise be walked again and again without end.
class FolderPath
{
public:
    // False, and nothing entered, when the folder is already on the path.
    bool enter(const QString &canonicalPath)
    {
        if (m_folders.contains(canonicalPath))
            return false;
        m_folders.append(canonicalPath);
        return true;
    }
    void leave() { m_folders.removeLast(); }

private:
    QStringList m_folders;
};

// Copies `from` over the existing file `to`. The copy is written beside it and
// renamed over it, so a failed copy leaves `to` as it was.
bool replaceWithCopy(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    WholeFileOptions options;
    options.permissions = source.permissions(); // like a fresh copy
    return writeWholeFile(to, source, options).ok();
}

bool copyTree(const QDir &source, const QDir &destination, bool overwrite, FolderPath &walking)
{
    if (!source.exists())
        return true;
    if (!walking.enter(source.canonicalPath()))
        return true; // a link back up the tree: its content is being copied already
    const bool copied = [&] {
        if (!destination.exists() && !QDir().mkpath(destination.absolutePath()))
            return false;

        const QStringList subDirs =
            source.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, nameOrder);
        for (const QString &name : subDirs) {
            if (!copyTree(QDir(source.filePath(name)), QDir(destination.filePath(name)), overwrite,
                          walking))
                return false;
        }

        const QStringList files = source.entryList(QDir::Files | QDir::Hidden, nameOrder);
        for (const QString &name : files) {
            const QString target = destination.filePath(name);
            const bool copiedFile = overwrite && QFileInfo::exists(target)
                                        ? replaceWithCopy(source.filePath(name), target)
                                        : QFile::copy(source.filePath(name), target);
            if (!copiedFile)
                return false;
            touchFile(target);
        }
        return true;
    }();
    walking.leave();
    return copied;
}

void hashEntry(const QFileInfo &entry, QCryptographicHash &hash, FolderPath &walking)
{
    if (entry.isDir()) {
        if (!walking.enter(entry.canonicalFilePath()))
            return; // a link back up the tree: hashed once, where it really is
        const QFileInfoList children =
            QDir(entry.absoluteFilePath())
                .entryInfoList(QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot, nameOrder);
        for (const QFileInfo &child : children)
            hashEntry(child, hash, walking);
        walking.leave();
        return;
    }
    QFile file(entry.absoluteFilePath());
    if (file.open(QIODevice::ReadOnly))
        hash.addData(&file);
}

} // namespace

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
    FolderPath walking;
    return copyTree(source, destination, overwrite, walking);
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
    FolderPath walking;
    hashEntry(entry, hash, walking);
}

bool fileContainsLine(const QString &path, const QString &line)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QTextStream stream(&file);
    QString current;
    while (stream.readLineInto(&current)) {
        if (current == line)
            return true;
    }
    return false;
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
