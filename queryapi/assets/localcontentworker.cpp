/*
 * Deletes repository folders below the "git" folder of a storage, either those of given URLs or
 * all of them. Both slots clear the error list, pass each folder to removeEntry, which renames it
 * before deleting it, and check for cancellation after each one. They end by emitting complete,
 * also after a cancel, with the errors and the removed and remaining entries.
 */
#include "queryapi/assets/localcontentworker.h"

#include "queryapi/app/directorytreeremoval.h"
#include "queryapi/assets/assetcontentpaths.h"
#include "queryapi/nativepath.h"

#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Folders of the storage that deletion walks: real folders only, never the
// target of a link, and no hidden ones.
constexpr QDir::Filters storageFolderFilter = QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks;

// A name beside `directory` that nothing uses: a temporary folder is made
// and removed again at once.
QString freshTemporaryName(const QString &parent)
{
    // The path is copied out before the destructor of `probe` deletes the folder, so the rename
    // that follows finds the name free. Using the same parent keeps that rename from having to
    // cross into another folder's file system.
    QTemporaryDir probe(parent + QLatin1String("/XXXXXX.tmp"));
    return probe.isValid() ? probe.path() : QString();
}

} // namespace

LocalContentWorker::LocalContentWorker(const QDir &dir)
    : m_dir(dir)
{
}

LocalContentWorker::~LocalContentWorker() = default;

QDir LocalContentWorker::gitDir() const
{
    return QDir(m_dir.filePath(QStringLiteral("git")));
}

// Records the error itself, so callers only have to leave their loop. A null token means that the
// operation cannot be canceled.
bool LocalContentWorker::stopWhenCanceled(const LvxCancelToken::ptr_t &cancelToken)
{
    if (!cancelToken || !cancelToken->isCanceled())
        return false;
    m_errors.append(QueryAPIError(LoggingLevels::ERROR, QStringLiteral("Operation canceled")));
    return true;
}

// Cancellation is checked after a removal, so the first asset is handled even if the token was
// canceled beforehand. With three assets and a cancel during the second, the third appears in
// neither list. An invalid URL also appears in neither, only as an error.
void LocalContentWorker::deleteRepos(const LocalContentStorage::url_list_t &assets,
                                     const LvxCancelToken::ptr_t &cancelToken)
{
    m_errors.clear();
    const QDir git = gitDir();
    QList<QUrl> removed;
    QList<QUrl> notRemoved;
    for (const QUrl &url : std::as_const(assets)) {
        const QString relative = urlToLocalPath(url);
        if (relative.isEmpty()) {
            m_errors.append(QueryAPIError(
                LoggingLevels::ERROR,
                QStringLiteral("Invalid asset URL: %1").arg(url.toString(QUrl::FullyEncoded | QUrl::RemoveUserInfo))));
        } else if (removeEntry(QFileInfo(git.filePath(relative)))) {
            removed.append(url);
        } else {
            notRemoved.append(url);
        }
        if (stopWhenCanceled(cancelToken))
            break;
    }
    emit complete(m_errors, removed, notRemoved);
}

// Works on whole top-level folders, each of which may hold several repositories, so the signal
// carries local file URLs of those folders instead of repository URLs. The folder list is taken
// once before the loop, so names created by the renames are not visited.
void LocalContentWorker::deleteAllRepos(const LvxCancelToken::ptr_t &cancelToken)
{
    m_errors.clear();
    const QDir git = gitDir();
    QList<QUrl> removed;
    QList<QUrl> notRemoved;
    for (const QFileInfo &entry : git.entryInfoList(storageFolderFilter)) {
        const QUrl url = QUrl::fromLocalFile(entry.absoluteFilePath());
        if (removeEntry(entry))
            removed.append(url);
        else
            notRemoved.append(url);
        if (stopWhenCanceled(cancelToken))
            break;
    }
    // Also after a cancel: what was already moved aside goes.
    removeTmpEntries(git, 2);
    emit complete(m_errors, removed, notRemoved);
}

bool LocalContentWorker::removeEntry(const QFileInfo &path)
{
    const QString shown = path.absoluteFilePath();
    // The link test comes first because exists() and isDir() follow links: a dangling link would
    // otherwise look like something already gone and be left behind.
    if (path.isSymLink() || (path.exists() && !path.isDir())) {
        QFile file(shown);
        if (!file.remove()) {
            m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                          QStringLiteral("Failed to remove %1: %2").arg(shown, file.errorString())));
            return false;
        }
        return true;
    }
    if (!path.exists())
        return true;

    const QString temporary = freshTemporaryName(path.absolutePath());
    std::error_code error;
    // A missing temporary name is turned into an error code, so that it shares the failure report
    // below with a failed rename.
    if (temporary.isEmpty()) {
        error = std::make_error_code(std::errc::io_error);
    } else {
        std::filesystem::rename(toNativePath(shown), toNativePath(temporary), error);
    }
    if (error) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                      QStringLiteral("Failed to remove %1: failed to move %1 to %2: %3")
                                          .arg(shown, temporary, QString::fromStdString(error.message()))));
        // The rename did not happen, so the folder is still whole under its own name.
        return false;
    }
    QString removalError;
    // If this fails, the original name is already free, but a ".tmp" folder remains for
    // removeTmpEntries to find later.
    if (removeDirectoryTree(QDir(temporary), removalError) != TreeRemoved) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, QStringLiteral("Failed to remove %1").arg(temporary)));
        return false;
    }
    return true;
}

// Matching folders are removed whole; others are searched one level less deep. With depth 2 below
// "git", "git/a.tmp" and "git/x/a.tmp" are found, but "git/x/y/a.tmp" is not. Each entry is
// handled before the results are combined, so one failure does not stop the rest.
bool LocalContentWorker::removeTmpEntries(const QDir &folder, int depth)
{
    if (depth <= 0)
        return true;
    bool allRemoved = true;
    for (const QFileInfo &entry : folder.entryInfoList(storageFolderFilter)) {
        const bool removed = entry.fileName().endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive)
                                 ? removeEntry(entry)
                                 : removeTmpEntries(QDir(entry.absoluteFilePath()), depth - 1);
        allRemoved = allRemoved && removed;
    }
    return allRemoved;
}

} // namespace varentek::lvx::lvxqueryapi
