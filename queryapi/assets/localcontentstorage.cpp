/*
 * Runs the storage folder's day-to-day work: it guards the folder with a lock file, caches and
 * saves the watch list, and hands deletions to a worker on a thread of its own. A deletion passes
 * the readiness checks, travels to the worker as a signal, and comes back through workerDone(),
 * which emits updateComplete. One flag admits a single deletion at a time, and failures gather in
 * the caller's error list. Deletions need a finished load(); the lock and the watch list do not.
 */
#include "queryapi/assets/localcontentstorage.h"

#include "queryapi/assets/gitjobcmdmgr.h"
#include "queryapi/assets/localcontentwatchlist.h"
#include "queryapi/assets/localcontentworker.h"
#include "queryapi/logger.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/manifests/manifestloader.h"
#include "queryapi/wholefileread.h"
#include "queryapi/wholefilewrite.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaType>

#include <optional>

namespace varentek::lvx::lvxqueryapi {

namespace {

const QString watchlistFileName = QStringLiteral("watchlist.json");

// The queued connections to and from the worker carry these by name.
void registerLocalContentMetaTypes()
{
    // The initialiser of a local static runs once per process, however many storages are built and
    // from whichever threads.
    static const bool registered = [] {
        qRegisterMetaType<QList<QUrl>>("url_list_t");
        qRegisterMetaType<LvxCancelToken::ptr_t>("LvxCancelToken::ptr_t");
        qRegisterMetaType<QueryAPIErrorList>("QueryAPIErrorList");
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

ILocalContentStorage::~ILocalContentStorage() = default;

// Leaves the storage usable but unloaded: the folder exists and the worker thread is running,
// while the manifest database waits for load().
LocalContentStorage::LocalContentStorage(Logger *logger, QueryAPIErrorList *errors, const Version &toolsVersion,
                                         const QDir &dir, DownloadManager *downloadManager,
                                         std::shared_ptr<GitJobCmdMgr> gitJobMgr, GitQuietPolicy gitQuietPolicy,
                                         std::shared_ptr<ISettings> settings)
    : m_logger(logger)
    , m_errors(errors)
    , m_toolsVersion(toolsVersion)
    , m_dir(dir)
    , m_downloadManager(downloadManager)
    , m_gitJobMgr(std::move(gitJobMgr))
    , m_gitQuietPolicy(gitQuietPolicy)
    , m_lockFile(QFileInfo(dir.filePath(QStringLiteral("lcslock"))).absoluteFilePath())
    , m_settings(std::move(settings))
{
    // Only a dead holder makes the lock stale: with an age limit, a tool that
    // holds the lock through a long download would lose it to a second one.
    m_lockFile.setStaleLockTime(0);
    if (!m_dir.exists())
        m_dir.mkpath(QStringLiteral("."));
    registerLocalContentMetaTypes();

    // The worker gets no parent, since Qt does not move an object that has one to another thread.
    // Its deletion therefore hangs on the thread's finished signal, connected below.
    m_worker = new LocalContentWorker(m_dir);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // Sender and receiver live in different threads, so these calls are queued: emitting returns
    // at once and the slot runs in the worker's thread. The answer comes back to this object's
    // thread the same way.
    connect(this, &LocalContentStorage::startDeleteRepos, m_worker, &LocalContentWorker::deleteRepos);
    connect(this, &LocalContentStorage::startDeleteAllRepos, m_worker, &LocalContentWorker::deleteAllRepos);
    connect(m_worker, &LocalContentWorker::complete, this, &LocalContentStorage::workerDone);

    // The job manager is optional; without one there are simply no git steps to forward.
    if (m_gitJobMgr) {
        connect(m_gitJobMgr.get(), &GitJobCmdMgr::startStep, this, &ILocalContentStorage::startStep);
        connect(m_gitJobMgr.get(), &GitJobCmdMgr::finishStep, this, &ILocalContentStorage::finishStep);
        connect(m_gitJobMgr.get(), &GitJobCmdMgr::verboseOutput, this, &ILocalContentStorage::verboseOutput);
    }
    m_thread.start(QThread::InheritPriority);
}

LocalContentStorage::~LocalContentStorage()
{
    // A deletion in progress finishes first; the worker goes with the thread.
    m_thread.quit();
    // quit() only ends the event loop once the running slot returns, and a QThread must not be
    // destroyed while it still runs, hence the wait. m_loader is non-null here only when a load
    // was cut short.
    m_thread.wait();
    delete m_loader;
}

void LocalContentStorage::logWarning(const QString &text)
{
    if (m_logger)
        m_logger->writeMessage(LoggingLevels::WARNING, 0, text);
}

// A non-null m_loader is the mark of a running load: load() sets it and manifestLoadComplete()
// clears it.
bool LocalContentStorage::checkNotLoading()
{
    if (!m_loader)
        return true;
    logWarning(QStringLiteral("LocalContentStorage: operation cannot be executed during load process"));
    return false;
}

// Failure is only logged, not added to m_errors; callers that owe their user an error, such as
// deleteRepos(), append their own.
bool LocalContentStorage::checkReady()
{
    if (!checkNotLoading())
        return false;
    if (m_manifestDb)
        return true;
    logWarning(QStringLiteral("LocalContentStorage: manifest not loaded"));
    return false;
}

QDir LocalContentStorage::gitDir() const
{
    return QDir(m_dir.filePath(QStringLiteral("git")));
}

// Waits up to m_lockTimeoutMs for another holder. The lock is not recursive, so a second lock()
// without an unlock() between them fails as well.
bool LocalContentStorage::lock()
{
    if (m_lockFile.tryLock(m_lockTimeoutMs))
        return true;
    QString message = QStringLiteral("Unable to obtain the Local Content Storage lock.")
                      + QStringLiteral(" The lock file is '%1'.").arg(m_lockFile.fileName());
    qint64 pid = 0;
    QString hostName;
    QString appName;
    // The holder's details may be unreadable, for instance when it has just let go; the message
    // then does without the PID.
    if (m_lockFile.getLockInfo(&pid, &hostName, &appName))
        message += QStringLiteral(" The PID is %1.").arg(pid);
    m_errors->append(QueryAPIError(LoggingLevels::ERROR, message));
    return false;
}

void LocalContentStorage::unlock()
{
    m_lockFile.unlock();
}

QString LocalContentStorage::watchlistPath() const
{
    return QFileInfo(m_dir.filePath(watchlistFileName)).absoluteFilePath();
}

// Answers from memory unless the file's modification time is later than the remembered one: with
// 10:00:05 remembered, a file stamped 10:00:05 is not read again, one stamped 10:00:06 is.
QStringList LocalContentStorage::loadWatchlist()
{
    const QString path = watchlistPath();
    const QFileInfo info(path);
    if (!info.exists()) {
        m_watchlist.clear();
        // An invalid time forces a read as soon as the file exists again.
        m_watchlistTime = QDateTime();
        return m_watchlist;
    }
    const QDateTime modified = info.lastModified();
    if (m_watchlistTime.isValid() && modified <= m_watchlistTime)
        return m_watchlist;
    const WholeFileRead read = readWholeFile(path, readcaps::stateFile);
    if (!read.ok()) {
        m_errors->append(QueryAPIError(LoggingLevels::ERROR, read.failure == WholeFileRead::Failure::Open
                                                                 ? QStringLiteral("%1: %2").arg(path, read.cause)
                                                                 : read.describe(path)));
        // The previous list is returned, and its time stays unchanged so that the next call tries
        // the file again.
        return m_watchlist;
    }
    m_watchlist.clear();
    // This time was taken before the read, so a change that lands afterwards with a later stamp is
    // picked up by the next call.
    m_watchlistTime = modified;
    m_watchlist = parseWatchlist(read.bytes, path, *m_errors);
    return m_watchlist;
}

bool LocalContentStorage::saveWatchlist(const QStringList &watchlist)
{
    if (!m_dir.exists())
        m_dir.mkpath(QStringLiteral("."));
    const QString path = watchlistPath();
    // The other members of the file are kept; a file that cannot be opened
    // is replaced without them. One refused is left alone: the write would
    // go through a link to whatever it names.
    std::optional<QByteArray> existing;
    if (QFileInfo::exists(path)) {
        const WholeFileRead read = readWholeFile(path, readcaps::stateFile);
        if (read.ok()) {
            existing = read.bytes;
        } else if (read.failure != WholeFileRead::Failure::Open) {
            m_errors->append(QueryAPIError(LoggingLevels::ERROR, read.describe(path)));
            return false;
        }
    }
    const QByteArray content = watchlistFileContent(existing, path, watchlist, *m_errors);
    // Whole or not at all: no fallback to writing the file in place, which
    // would lose the list when the write fails part-way.
    WholeFileOptions options;
    options.readCap = readcaps::stateFile;
    const WholeFileResult result = writeWholeFile(path, content, options);
    if (result.ok()) {
        // The cache changes only after a successful write, so a failed save leaves the earlier
        // list in force. Taking the new file's time spares loadWatchlist() from rereading what was
        // just written.
        m_watchlist = watchlist;
        m_watchlistTime = QFileInfo(path).lastModified();
        return true;
    }
    // Avoids naming the file twice: a cause that already contains the file name stands as it is,
    // while "disk full" gets the path and a colon in front.
    const QString message = result.cause.contains(watchlistFileName)
                                ? result.cause
                                : QStringLiteral("%1: %2").arg(path, result.cause);
    m_errors->append(QueryAPIError(LoggingLevels::ERROR, message));
    return false;
}

// A refusal reports all URLs as failed, and does so before the call returns; an accepted call
// returns at once and reports later through workerDone().
void LocalContentStorage::deleteRepos(url_list_t urls, LvxCancelToken::ptr_t cancelToken)
{
    if (!checkReady()) {
        m_errors->append(QueryAPIError(LoggingLevels::ERROR,
                                       QStringLiteral("Internal error: cannot start deleteRepos because LCS data "
                                                      "is not loaded")));
        emit updateComplete(false, {}, urls);
        return;
    }
    if (m_deleteInProgress) {
        m_errors->append(QueryAPIError(LoggingLevels::ERROR,
                                       QStringLiteral("Internal error: cannot start deleteRepos because an "
                                                      "operation is already in progress")));
        emit updateComplete(false, {}, urls);
        return;
    }
    // Set before the signal goes out and cleared only in workerDone(), so a further request of
    // either kind is refused in between.
    m_deleteInProgress = true;
    emit startDeleteRepos(urls, cancelToken);
}

// Shares the progress flag with deleteRepos(). No URLs are known at this point, so refusals carry
// two empty lists.
void LocalContentStorage::deleteAllRepos(LvxCancelToken::ptr_t cancelToken)
{
    if (!checkReady()) {
        m_errors->append(QueryAPIError(LoggingLevels::ERROR,
                                       QStringLiteral("Internal error: cannot start deleteAllRepos because LCS "
                                                      "data is not loaded")));
        emit updateComplete(false, {}, {});
        return;
    }
    if (m_deleteInProgress) {
        m_errors->append(QueryAPIError(LoggingLevels::ERROR,
                                       QStringLiteral("Internal error: cannot start deleteAllRepos because an "
                                                      "operation is already in progress")));
        emit updateComplete(false, {}, {});
        return;
    }
    m_deleteInProgress = true;
    emit startDeleteAllRepos(cancelToken);
}

void LocalContentStorage::workerDone(const QueryAPIErrorList &errList, const QList<QUrl> &successfulUrls,
                                     const QList<QUrl> &failedUrls)
{
    // Cleared before the signal, so that a receiver of updateComplete may start the next deletion
    // straight from its handler.
    m_deleteInProgress = false;
    m_errors->append(errList, true);
    // Success is judged by the errors of this run alone; `failedUrls` is passed on but does not
    // affect the flag. The manifest database is not changed here, so groups of deleted
    // repositories stay in it until removeGroup().
    emit updateComplete(errList.errorCount() == 0, successfulUrls, failedUrls);
}

} // namespace varentek::lvx::lvxqueryapi
