// Repository downloads into the storage: one git job per repository and
// operation, then the submodules of every requested version, recursively.
#include "queryapi/assets/localcontentstorage.h"

#include "queryapi/app/directorytreeremoval.h"
#include "queryapi/assets/assetcontentpaths.h"
#include "queryapi/assets/gitcmdjob.h"
#include "queryapi/assets/gitjobcmdmgr.h"
#include "queryapi/assets/gitoperations.h"
#include "queryapi/filehelpers.h"
#include "queryapi/logger.h"
#include "queryapi/manifestdb/manifestdb.h"
#include "queryapi/manifests/urldisplay.h"

#include <QFileInfo>

namespace varentek::lvx::lvxqueryapi {

namespace {

// A bare clone has no configured fetch refspec, so the branches are named here; without the
// refspec a fetch would leave the local branches where they were. "--force" lets rewritten
// branches and moved tags replace the stored ones.
const QStringList mirrorFetchArguments{QStringLiteral("--tags"), QStringLiteral("--force"), QStringLiteral("origin"),
                                       QStringLiteral("refs/heads/*:refs/heads/*")};

// The result and error text are dropped on purpose: the one caller is already on its failure path,
// and repoJobDone reports that failure.
void removeCloneFolder(const QString &path)
{
    QString ignored;
    removeDirectoryTree(QDir(path), ignored);
}

} // namespace

// The error is appended before the signal, so a slot that reads the error list finds the reason
// there. The member lists stay untouched, because an operation still running may own them.
void LocalContentStorage::refuseUpdate(const QString &message, const url_list_t &failed)
{
    m_errors->append(QueryAPIError(LoggingLevels::ERROR, message));
    emit updateComplete(false, {}, failed);
}

// Starts one job per distinct storage path and returns before any of them has reported. The result
// comes through updateComplete: from refuseUpdate, from the end of this method when nothing was
// queued, or else from repoJobDone once the last path has left m_inFlight.
void LocalContentStorage::downloadRepos(url_list_t urls, std::shared_ptr<ManifestDb> db,
                                        LvxCancelToken::ptr_t cancelToken)
{
    if (!checkReady()) {
        refuseUpdate(QStringLiteral("Internal error: cannot start downloadRepos because LCS data is not loaded"), urls);
        return;
    }
    // The four containers cleared below belong to the running operation. Clearing them while its
    // jobs are still to report would lose their results and make repoJobDone find no entry.
    if (!m_inFlight.isEmpty()) {
        refuseUpdate(QStringLiteral("Internal error: cannot start downloadRepos because an operation is already in "
                                    "progress"),
                     urls);
        return;
    }
    m_succeededUrls.clear();
    m_failedUrls.clear();
    m_inFlight.clear();
    m_queuedRepos.clear();
    const LvxCancelToken::ptr_t token = cancelToken ? std::move(cancelToken) : LvxCancelToken::create();

    for (const QUrl &url : std::as_const(urls)) {
        const ManifestGroupPtr group = db ? db->rawGroupByRepoUrl(url) : nullptr;
        if (!group) {
            m_errors->append(QueryAPIError(
                LoggingLevels::WARNING,
                QStringLiteral("Cannot add %1 to local content because it was not found in the manifest")
                    .arg(urlForDisplay(url))));
            // Not mirrored, so not a success either.
            m_failedUrls.append(url);
            continue;
        }
        QStringList commits;
        for (const ManifestItemPtr &item : group->items())
            commits.append(item->commit());
        // A group without items asks for no version, so its URL lands in neither result list and
        // does not make the operation fail.
        if (commits.isEmpty())
            continue;
        // False here means only that the URL maps to no local path. A git failure comes later,
        // through repoJobDone.
        if (!updateRepo(url, commits, token)) {
            m_errors->append(QueryAPIError(LoggingLevels::ERROR,
                                           QStringLiteral("Invalid asset URL: %1")
                                               .arg(url.toString(QUrl::FullyEncoded | QUrl::RemoveUserInfo))));
            m_failedUrls.append(url);
        }
    }
    // m_queuedRepos is tested because entries stay in it after their job ends, so empty means no
    // job was started and none will report. With one URL missing from the manifest and one group
    // without items, this emits false with one failed URL.
    if (m_queuedRepos.isEmpty())
        emit updateComplete(m_failedUrls.isEmpty(), m_succeededUrls, m_failedUrls);
}

// Entries are keyed by local path, so URLs that map to the same path share one job. A new path
// starts a job; a path still waiting only gains commits, which repoJobDone has scanned later; a
// path already updated is scanned at once. A path whose job failed keeps `updated` false, so a
// later request in the same operation adds commits but starts no second job.
bool LocalContentStorage::updateRepo(const QUrl &url, const QStringList &commits,
                                     const LvxCancelToken::ptr_t &cancelToken)
{
    const QString path = urlToLocalPath(url);
    if (path.isEmpty())
        return false;
    const QSet<QString> commitSet(commits.cbegin(), commits.cend());
    if (const auto queued = m_queuedRepos.find(path); queued != m_queuedRepos.end()) {
        queued->commits.unite(commitSet);
        if (queued->updated)
            processSubmodules(path, cancelToken);
        return true;
    }
    m_queuedRepos.insert(path, QueuedRepo{url, false, commitSet, {}});
    // Entered before the job is added. When repoJobDone scans a parent, its submodules are thus in
    // m_inFlight before the test for emptiness, and the operation does not end early.
    m_inFlight.insert(path);

    const QDir git = gitDir();
    const QString repository = git.filePath(path);
    GitCmdJob *job = nullptr;
    // New clones are made under a ".tmp" name and moved here only after success, so a folder under
    // the final name is treated as a repository that a fetch can bring up to date.
    if (QFileInfo(repository).isDir()) {
        job = new GitCmdFetchJob(QDir(repository), mirrorFetchArguments, m_gitQuietPolicy, cancelToken, m_settings);
    } else {
        // git runs inside "git", which the first clone makes.
        git.mkpath(QStringLiteral("."));
        auto *clone = new GitCmdCloneJob(git, url.toString(QUrl::FullyEncoded), path + QLatin1String(".tmp"),
                                         m_gitQuietPolicy, cancelToken, m_settings);
        // The later fetch writes straight into refs/heads, which git refuses for a checked-out
        // branch; a bare repository has no work tree to conflict with.
        clone->setBare();
        job = clone;
    }
    const bool isClone = dynamic_cast<GitCmdCloneJob *>(job) != nullptr;
    // The output is taken while the job still exists; the rest runs queued,
    // never inside the job manager's call stack.
    connect(job, &GitCmdJob::jobComplete, this, [this, job, path, cancelToken, isClone](bool success) {
        const QString output = job->output();
        QMetaObject::invokeMethod(
            this,
            [this, path, cancelToken, isClone, success, output] {
                if (isClone)
                    cloneJobDone(path, cancelToken, success, output);
                else
                    repoJobDone(path, cancelToken, success, output);
            },
            Qt::QueuedConnection);
    });
    // All connections are made before addJob, so nothing the job emits from its start on is
    // missed.
    relayJobSignals(job);
    m_gitJobMgr->addJob(job);
    return true;
}

void LocalContentStorage::relayJobSignals(GitCmdJob *job)
{
    connect(job, &GitCmdJob::startingGitCommand, this, &ILocalContentStorage::startingGitCommand);
    connect(job, &GitCmdJob::finishedGitCommand, this, &ILocalContentStorage::finishedGitCommand);
    connect(job, &GitCmdJob::standardOutReady, this, &ILocalContentStorage::standardOutReady);
    connect(job, &GitCmdJob::standardErrorReady, this, &ILocalContentStorage::standardErrorReady);
}

// Success for repoJobDone means that the clone was also moved into place, so a finished clone that
// cannot be moved counts as failed. The move has to come first, since processSubmodules opens the
// repository under its final name.
void LocalContentStorage::cloneJobDone(const QString &path, const LvxCancelToken::ptr_t &cancelToken, bool success,
                                       const QString &output)
{
    if (!m_queuedRepos.contains(path)) {
        qWarning("LocalContentStorage: internal error: asset not queued: %s", qPrintable(path));
        return;
    }
    const QDir git = gitDir();
    const QString clone = git.filePath(path + QLatin1String(".tmp"));
    bool moved = false;
    if (success) {
        moved = moveWithRetry(clone, git.filePath(path), 10,
                              [this](const QueryAPIError &message) { reportMoveMessage(message); });
    }
    // A failed clone, or one that cannot be moved into place, leaves nothing
    // behind for the next operation to trip over.
    if (!moved)
        removeCloneFolder(clone);
    repoJobDone(path, cancelToken, moved, output);
}

// Called back by moveWithRetry while cloneJobDone waits for it, so these messages precede the
// final result of the repository.
void LocalContentStorage::reportMoveMessage(const QueryAPIError &message)
{
    m_errors->append(message, true);
    const QString text = QString::fromUtf8(message.what());
    if (m_logger)
        m_logger->writeMessage(message.level(), 0, text);
    emit verboseOutput(0, text);
}

// The path leaves m_inFlight first, then the scan may add submodules, and only then is the set
// tested. If A is the last one in flight and has a new submodule B, the set goes from {A} to {} to
// {B}; nothing is emitted until B reports. Submodule URLs join the same result lists as the
// requested ones.
void LocalContentStorage::repoJobDone(const QString &path, const LvxCancelToken::ptr_t &cancelToken, bool success,
                                      const QString &output)
{
    m_inFlight.remove(path);
    if (const auto queued = m_queuedRepos.find(path); queued != m_queuedRepos.end()) {
        if (success) {
            m_succeededUrls.append(queued->url);
            // Set before the scan: if a submodule leads back to this path, updateRepo must see it
            // as updated, or the added commits would be merged but not scanned.
            queued->updated = true;
            processSubmodules(path, cancelToken);
        } else {
            m_failedUrls.append(queued->url);
            m_errors->append(QueryAPIError(LoggingLevels::ERROR,
                                           QStringLiteral("Failed to update local content repository for %1: %2")
                                               .arg(urlForDisplay(queued->url), output)));
        }
    } else {
        qWarning("LocalContentStorage: internal error: asset not queued: %s", qPrintable(path));
    }
    if (m_inFlight.isEmpty())
        emit updateComplete(m_failedUrls.isEmpty(), m_succeededUrls, m_failedUrls);
}

// Scans only commits not seen before in this operation: with commits {a, b} and scannedCommits
// {a}, only b is read. It calls updateRepo, which may call back here for a repository already
// updated.
void LocalContentStorage::processSubmodules(const QString &path, const LvxCancelToken::ptr_t &cancelToken)
{
    const auto queued = m_queuedRepos.find(path);
    if (queued == m_queuedRepos.end())
        return;
    const QString repositoryPath = gitDir().absoluteFilePath(path);
    std::unique_ptr<GitRepository> repository =
        m_gitJobMgr->gitOperations().openRepository(QDir(repositoryPath), *m_errors);
    if (!repository)
        return;
    const QSet<QString> newCommits = queued->commits - queued->scannedCommits;
    // Marked before the loop, so a nested call for the same path finds only commits added since,
    // and repositories that refer to each other do not recurse forever.
    queued->scannedCommits = queued->commits;
    // updateRepo below may grow the hash; nothing of `queued` is used after.
    for (const QString &commit : newCommits) {
        // Manifest text: refused where git would take it for an option.
        if (isRefusedGitValue(commit))
            continue;
        for (const GitSubmoduleInfo &submodule : repository->submodulesAtRevision(commit, *m_errors)) {
            if (m_logger) {
                m_logger->writeMessage(LoggingLevels::DEBUG, 1,
                                       QStringLiteral("%1 (%2) contains submodule %3 (%4)")
                                           .arg(repositoryPath, commit, urlTextForDisplay(submodule.url),
                                                submodule.commit));
            }
            // The result is not used: a submodule URL with no place in the storage is passed over
            // without entering the failed list.
            updateRepo(QUrl(submodule.url, QUrl::TolerantMode), {submodule.commit}, cancelToken);
        }
    }
}

} // namespace varentek::lvx::lvxqueryapi
