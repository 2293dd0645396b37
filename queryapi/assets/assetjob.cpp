/*
 * Brings one asset's git repository to the requested commit, with its submodules, by a chain of
 * git commands that each call back when they end. start() checks the request, cloneOrFetch() picks
 * the first command, and gitJobComplete() uses m_phase to choose the next step: clone or fetch,
 * checkout, then one submodule update per folder. A new clone is built in a staging folder and
 * published at the end, while an existing target is updated in place. One budget for time, size
 * and submodules spans the whole chain. Steps that fail end in fail() or failBeforeSteps(), both
 * of which drop the staging folder.
 */
#include "queryapi/assets/assetjob.h"

#include "queryapi/app/assetrequest.h"
#include "queryapi/assets/assetcontentpaths.h"
#include "queryapi/assets/gitcmdjob.h"
#include "queryapi/assets/gitjobcmdmgr.h"
#include "queryapi/assets/gitjobenvironment.h"
#include "queryapi/assets/gitlocalurl.h"
#include "queryapi/assets/gitoperations.h"
#include "queryapi/contentlocations.h"
#include "queryapi/logger.h"
#include "queryapi/manifests/urldisplay.h"
#include "queryapi/outsidetree.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QtGlobal>

namespace varentek::lvx::lvxqueryapi {

namespace {

// How often a tree that a command writes is measured: each walk is followed
// by a pause of at least this many times its own time, so that measuring a
// large tree costs a fifth of the time at most.
constexpr int growingTreeIntervalMs = 200;
// A walk of 500 ms is followed by a pause of 2000 ms, so measuring takes 500 of every 2500 ms.
constexpr int growingTreePauseFactor = 4;

// Both names are stored in the configuration of the repositories handled here, and a later run
// fetches from an existing target by them. Renaming one would leave targets from earlier runs
// without the remote that the fetch asks for.
const QString mainRemote = QStringLiteral("zorvik");
const QString offlineRemote = QStringLiteral("zorvik-offline");

// Hidden and system entries count: a lone ".git" may hold unpushed work.
// Listed by raw names, so that a name that is no UTF-8 counts too.
bool isEmptyDirectory(const QString &path)
{
    // A failed listing also yields no entries, so the result counts as empty only when the listing
    // itself succeeded. Without that test an unreadable folder would be taken for an empty one.
    TreeResult listed;
    const bool empty = OutsideTree::open(path).list({}, &listed).isEmpty();
    return listed.ok() && empty;
}

// Removes the folder at `path` only while it is empty, whatever came there
// since it was looked at.
bool removeEmptyDirectory(const QString &path)
{
    // The removal goes through the parent folder, by the entry's name in it; a path that gives no
    // such name counts as not removed.
    const QFileInfo folder(path);
    const std::optional<QByteArray> name = OutsideTree::relativeNameOf(folder.absolutePath(), folder.absoluteFilePath());
    return name && OutsideTree::open(folder.absolutePath()).removeEmptyFolder(*name).ok();
}

// Each entry's text, every entry followed by a line break.
QString entryTexts(const QueryAPIErrorList &errors)
{
    QString text;
    for (const QueryAPIError &error : errors)
        text += QString::fromUtf8(error.what()) + QLatin1Char('\n');
    return text;
}

// Whether `relative`, taken below the folder `base` of `root`, names a folder
// strictly inside `root` that is reached without ".." and without a symbolic
// link on the way. A downloaded .gitmodules may name any folder, and a forced
// submodule update there would throw away someone else's work.
bool isFolderInsideAsset(const QString &root, const QString &base, const QString &relative)
{
    // The path is walked part by part, starting at `root`. With base "libs/a" and relative "sub/b"
    // the parts libs, a, sub and b are each tested for a link. An absolute path is refused up
    // front, because joined to the base it would pass for a relative one.
    if (relative.isEmpty() || QDir::isAbsolutePath(relative))
        return false;
    QString walked = root;
    const QStringList parts = (base + QLatin1Char('/') + relative).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        // Refused wherever it stands: even "a/../b", which stays inside by its text, is turned
        // down.
        if (part == QLatin1String(".."))
            return false;
        if (part == QLatin1String("."))
            continue;
        walked += QLatin1Char('/') + part;
        const QFileInfo info(walked);
        if (info.isSymLink() || info.isJunction())
            return false;
    }
    // Reached when all parts were "." or empty, as with base "." and relative "./": that names the
    // asset itself, not a folder inside it.
    if (walked == root)
        return false;
    const QFileInfo info(walked);
    // A folder that is not there yet is accepted, since the submodule update is what creates it.
    // One that exists must also resolve to a place below the resolved root; the added slash keeps
    // "/x/lib2" from passing as inside "/x/lib".
    if (!info.exists())
        return true;
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    return !canonicalRoot.isEmpty() && info.canonicalFilePath().startsWith(canonicalRoot + QLatin1Char('/'));
}

} // namespace

AssetJob::AssetJob(const QString &projectDir, const QString &libsDir, const QString &sharedDir,
                   const QString &offlineContentDir, const QString &globalDir, std::shared_ptr<AssetRequest> request,
                   OperatingMode contentMode, GitQuietPolicy gitQuietPolicy, LvxCancelToken::ptr_t cancelToken,
                   Logger *logger, std::shared_ptr<ISettings> settings)
    : m_request(std::move(request))
    , m_contentMode(contentMode)
    , m_projectDir(projectDir)
    , m_libsDir(libsDir)
    , m_sharedDir(sharedDir)
    , m_offlineContentDir(offlineContentDir)
    , m_globalDir(globalDir)
    , m_gitQuietPolicy(gitQuietPolicy)
    , m_cancelToken(cancelToken ? std::move(cancelToken) : LvxCancelToken::create())
    , m_commandToken(LvxCancelToken::create())
    , m_logger(logger)
    , m_forceUpdate(isForceUpdateValue(qEnvironmentVariable("LVX_GETLIBS_FORCE_UPDATE")))
    , m_settings(std::move(settings))
    , m_budget(m_request->assetName())
    , m_growingTreeTimer(new QTimer(this))
{
    // Single shot, so that measureGrowingTrees() can choose the next pause from the time its last
    // walk took.
    m_growingTreeTimer->setSingleShot(true);
    connect(m_growingTreeTimer, &QTimer::timeout, this, &AssetJob::measureGrowingTrees);
    // Cancellation is passed one way, from the owner's token to the one the git commands get. The
    // job can thus stop its own command, as an overgrown tree requires, while m_cancelToken still
    // tells whether the owner asked for it. The signal covers later cancels; a token canceled
    // before this point needs the explicit check below.
    connect(m_cancelToken.get(), &LvxCancelToken::canceled, m_commandToken.get(), &LvxCancelToken::cancel);
    if (m_cancelToken->isCanceled())
        m_commandToken->cancel();
}

// Deleted before its end, it leaves no half asset behind either: what a
// command still fills goes when that command ends.
AssetJob::~AssetJob()
{
    // The staging object is copied into the lambda and the command itself is the context, so the
    // removal still runs after this job and its members are gone.
    if (m_staging && m_outstanding) {
        connect(m_outstanding.data(), &GitCmdJob::jobComplete, m_outstanding.data(),
                [staging = *m_staging] { staging.remove(); });
        return;
    }
    removeStaging();
}

// Accepts "1" and "true" in any letter case; an unset variable, "yes" or "0" leaves forced
// updating off.
bool AssetJob::isForceUpdateValue(const QString &value)
{
    return value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString AssetJob::targetPath() const
{
    // The resolved path serves as the test for a valid target. The result is put together from
    // parent and folder name, the same two parts that place the staging folder beside the target.
    const QString path = m_request->resolvePath(QDir(m_projectDir), QDir(m_libsDir), QDir(m_sharedDir),
                                                QDir(m_globalDir));
    if (path.isEmpty())
        return {};
    return targetParentDir() + QLatin1Char('/') + targetDirName();
}

QString AssetJob::targetParentDir() const
{
    return m_request->resolveParentPath(QDir(m_projectDir), QDir(m_libsDir), QDir(m_sharedDir), QDir(m_globalDir));
}

QString AssetJob::targetDirName() const
{
    return m_request->resolveDirName(QDir(m_projectDir), QDir(m_libsDir), QDir(m_sharedDir), QDir(m_globalDir));
}

// The folder that git commands work in: the staging folder while a new clone is being filled, the
// target itself otherwise. Resetting m_staging switches it back to the target.
QString AssetJob::workPath() const
{
    return m_staging ? m_staging->path() : targetPath();
}

QString AssetJob::displayUrl() const
{
    return m_request->url().toDisplayString(QUrl::RemoveUserInfo);
}

// A file URL is its own content folder. Other URLs map into the local storage: a URL path ending
// in "/Group/Lib" gives "/git/", the 40 digit hash of the lower-case URL up to "/group", then
// "/lib.git". Empty when the URL cannot be mapped, which is reported as verbose output and not as
// a failure.
QString AssetJob::localAssetPath()
{
    const QUrl &url = m_request->url();
    if (url.isLocalFile())
        return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toLocalFile();
    const QString relative = urlToLocalPath(url);
    if (relative.isEmpty()) {
        emitVerboseOutput(m_level + 1, tr("Unable to convert '%1' to local content path (asset: %2)")
                                           .arg(displayUrl(), m_request->assetName()));
        return {};
    }
    return localContentPathSetting(m_settings) + QLatin1String("/git/") + relative;
}

QString AssetJob::offlineAssetPath() const
{
    return m_offlineContentDir + QLatin1String("/git/") + urlToOfflineFolderName(m_request->url())
           + QLatin1Char('/') + m_request->repoName();
}

// Existence is tested on each call, and a missing folder gives an empty string. Every mode but
// offline looks in the local storage, online mode included; afterClone() uses this to register a
// local copy for online clones too.
QString AssetJob::contentSourceDir()
{
    const QString path = m_contentMode == offlineMode ? offlineAssetPath() : localAssetPath();
    return !path.isEmpty() && QFileInfo(path).isDir() ? path : QString();
}

bool AssetJob::isLocalSource() const
{
    return m_contentMode != onlineMode || m_request->url().isLocalFile();
}

void AssetJob::emitStartStep(int level, const QString &step)
{
    if (m_logger)
        m_logger->writeMessage(LoggingLevels::DEBUG, level, step);
    emit startStep(level, step);
}

void AssetJob::emitFinishStep(int level, const QString &step, bool success)
{
    if (m_logger)
        m_logger->writeMessage(LoggingLevels::DEBUG, level, step);
    emit finishStep(level, step, success);
}

void AssetJob::emitVerboseOutput(int level, const QString &step)
{
    if (m_logger)
        m_logger->writeMessage(LoggingLevels::DEBUG, level, step);
    emit verboseOutput(level, step);
}

// Returns the reason why the target cannot be used, or an empty string. It also changes the disk:
// an empty target folder is removed, so that the finished staging folder can take its place.
QString AssetJob::checkTargetPath() const
{
    const QString path = targetPath();
    if (path.isEmpty())
        return tr("the asset target path for '%1' is not valid").arg(m_request->assetName());
    const QFileInfo info(path);
    const QString shown = info.absoluteFilePath();
    // exists() follows links and is false for a broken one. Asking isSymLink() as well sends a
    // broken link on to the refusal below rather than treating the path as free.
    if (!info.exists() && !info.isSymLink())
        return {};
    if (!info.isDir())
        return tr("the asset target path '%1' exists and is not a directory").arg(shown);
    if (isEmptyDirectory(path)) {
        if (!removeEmptyDirectory(path))
            return tr("the asset target path '%1' exists, is an empty directory, but cannot be removed").arg(shown);
        return {};
    }
    // Either a ".git" folder or a ".git" file will do. Any other folder with content is refused,
    // so files that did not come from git are not mixed with the asset.
    if (!QFileInfo::exists(path + QLatin1String("/.git")))
        return tr("the asset target path '%1' exists, is a directory, but is not a git repo").arg(shown);
    return {};
}

// The folders are relative to workPath(), with "." for the whole tree. The first measurement comes
// after the interval, so a command that ends sooner is not measured by this timer.
void AssetJob::watchGrowingTrees(const QStringList &folders)
{
    m_growingFolders = folders;
    m_growingTreeTimer->start(growingTreeIntervalMs);
}

void AssetJob::measureGrowingTrees()
{
    // The timer may fire after the job or its command has ended; not starting it again ends the
    // measuring.
    if (m_state != Running || !m_outstanding)
        return;
    QElapsedTimer walk;
    walk.start();
    if (!m_budget.checkGrowingTreeBytes(QDir::cleanPath(workPath()), m_growingFolders)) {
        // The command's end fails the job with the budget's refusal.
        m_commandToken->cancel();
        return;
    }
    // The pause is four times the walk but at least 200 ms: a 30 ms walk would give 120 and so
    // waits 200, a 500 ms walk waits 2000.
    m_growingTreeTimer->start(int(std::max<qint64>(growingTreeIntervalMs, growingTreePauseFactor * walk.elapsed())));
}

void AssetJob::stopWatchingGrowingTrees()
{
    m_growingTreeTimer->stop();
    m_growingFolders.clear();
}

void AssetJob::removeStaging()
{
    if (m_staging)
        m_staging->remove();
    m_staging.reset();
}

QString AssetJob::canceledText() const
{
    return tr("Failed to load '%1': Operation canceled").arg(m_request->url().toString(QUrl::RemoveUserInfo));
}

// Ends the job without a finishStep signal, unlike fail(). State and message are set before
// complete() is emitted, so a receiver can read them in its slot.
void AssetJob::failBeforeSteps(const QString &error)
{
    removeStaging();
    m_state = Failed;
    m_errorMessage = error;
    emit complete(false);
}

// True means that the job has just been ended here and the caller must return. A job that already
// ended gives false, so a late cancel does not emit complete() a second time.
bool AssetJob::checkCanceled()
{
    if (m_state == Failed || m_state == Succeeded || !m_cancelToken->isCanceled())
        return false;
    failBeforeSteps(tr("Failed to load '%1': Operation canceled").arg(m_request->url().toString(QUrl::RemoveUserInfo)));
    return true;
}

// Works once: a later call finds another state and returns. The manager is kept as a weak
// reference, so each later step has to lock it again and cope with its being gone.
void AssetJob::start(const std::shared_ptr<GitJobCmdMgr> &gitJobs)
{
    if (m_state != NotStarted)
        return;
    m_gitJobs = gitJobs;
    // Any content mode: the clone's remote keeps the URL for later fetches.
    if (const std::optional<QString> refused = refusedGitUrl(m_request->url().toString(), true)) {
        failBeforeSteps(tr("Failed to load asset '%1': %2").arg(m_request->assetName(), *refused));
        return;
    }
    // A remote document has no say over this computer's files; local content
    // is this computer's by design.
    if (m_contentMode != localContentMode && isRemoteManifestUrl(m_request->manifestUrl())
        && isLocalGitUrl(m_request->url().toString())) {
        failBeforeSteps(tr("Asset '%1' of the remote manifest %2 names '%3' on this computer; an asset of a "
                           "remote manifest is fetched only over the network")
                            .arg(m_request->assetName(), urlForDisplay(m_request->manifestUrl()),
                                 urlForDisplay(m_request->url())));
        return;
    }
    if (const QString error = checkTargetPath(); !error.isEmpty()) {
        failBeforeSteps(error);
        return;
    }
    if (checkCanceled())
        return;
    // Refusals above this point emit complete(false) without a start step. From here on the job
    // counts as running and its time budget is ticking.
    emitStartStep(m_level, tr("Direct Git Job started for asset '%1'.").arg(m_request->assetName()));
    m_state = Running;
    m_budget.start();
    if (!gitJobs) {
        // Nothing could run a git command: the job ends as canceled.
        failBeforeSteps(tr("Failed to load '%1': Operation canceled").arg(m_request->url().toString(QUrl::RemoveUserInfo)));
        return;
    }
    if (m_contentMode == onlineMode) {
        cloneOrFetch();
        return;
    }
    QString error;
    const QString source = contentSourceDir();
    if (!source.isEmpty()) {
        // Errors from opening are not reported here; a source that cannot be opened goes on to
        // cloneOrFetch(). Only a repository that opens and lacks the requested commit is refused
        // at this point, before anything is cloned.
        QueryAPIErrorList openErrors;
        if (auto repository = gitJobs->gitOperations().openRepository(QDir(QFileInfo(source).absoluteFilePath()), openErrors)) {
            if (repository->resolveCommit(m_request->commit()).isEmpty()) {
                error = tr("Revision '%2' of '%1' not found in %3 content directory.")
                            .arg(m_request->assetName(), m_request->commit(),
                                 m_contentMode == localContentMode ? tr("local") : tr("offline"));
            }
        }
    } else if (m_contentMode == localContentMode) {
        emitVerboseOutput(m_level, tr("Local content directory not found for '%1' (%2), using original URI")
                                       .arg(m_request->assetName(), displayUrl()));
        // The switch lasts for the rest of the job: cloning uses the asset's own URL, fetching
        // uses the main remote, and submodule URLs are no longer rewritten into the local storage.
        m_contentMode = onlineMode;
    } else {
        error = tr("Offline content directory not found for '%1' (%2)").arg(m_request->assetName(), displayUrl());
    }
    if (!error.isEmpty()) {
        failBeforeSteps(error);
        return;
    }
    cloneOrFetch();
}

// Hands a command to the manager and returns whether it was accepted. When the manager is gone,
// the command is deleted and the job fails. True does not mean that the command is still running,
// because it may have completed inside addJob().
bool AssetJob::queue(GitCmdJob *job)
{
    const std::shared_ptr<GitJobCmdMgr> gitJobs = m_gitJobs.lock();
    if (!gitJobs) {
        delete job;
        fail(tr("Failed to load '%1': Operation canceled").arg(m_request->url().toString(QUrl::RemoveUserInfo)));
        return false;
    }
    job->setOwningTree(m_projectDir);
    // Each command gets the deadline of the job's budget rather than a limit of its own, so a slow
    // clone leaves less time for checkout and submodules.
    job->setDeadline(m_budget.deadline());
    job->setEndedByCancel();
    // The outstanding pointer, the watch and the connections are all in place before addJob(). A
    // command that completes inside that call then finds them, and gitJobComplete() can clear them
    // again.
    m_outstanding = job;
    if (m_phase == Checkout)
        watchGrowingTrees({QStringLiteral(".")});
    connectGitJob(job);
    gitJobs->addJob(job);
    return true;
}

void AssetJob::cloneOrFetch()
{
    const std::shared_ptr<GitJobCmdMgr> gitJobs = m_gitJobs.lock();
    const QString target = targetPath();
    const QString assetName = m_request->assetName();
    // A target with content is updated in place; a missing or empty one gets a new clone. Other
    // kinds of target were already refused by checkTargetPath().
    if (!QFileInfo(target).isDir() || isEmptyDirectory(target)) {
        const QString source = m_contentMode == onlineMode ? m_request->url().toString() : contentSourceDir();
        // Filled beside the target and moved there only when whole.
        m_staging.emplace(targetParentDir(), targetDirName());
        // Clears what an earlier, interrupted run may have left beside this target before the new
        // clone starts.
        m_staging->removeLeftovers();
        auto *job = new GitCmdCloneJob(QDir(targetParentDir()), source, m_staging->name(), m_gitQuietPolicy,
                                       m_commandToken, m_settings);
        // The clone fetches history without writing files. checkout() does that as a step of its
        // own, at the requested commit and with the tree's size being watched.
        job->setNoCheckout();
        // The filter is set for sources with a host in their URL. A plain path or a file URL
        // without a host is cloned without it.
        if (!QUrl(source).host().isEmpty())
            job->setBlobFilter();
        // Before the job is queued: one refused at once completes inside.
        m_phase = Clone;
        emitStartStep(m_level + 1, tr("Checkout asset '%1'").arg(assetName));
        queue(job);
        return;
    }

    // A fetch is skipped when the target already holds the requested commit. It is made when
    // forced, when the repository cannot be opened, when the revision does not resolve, or when it
    // asks for the latest version, since an older clone cannot tell what is latest now.
    bool fetch = m_forceUpdate;
    {
        QueryAPIErrorList openErrors;
        auto repository = gitJobs ? gitJobs->gitOperations().openRepository(QDir(target), openErrors) : nullptr;
        if (repository && m_contentMode != onlineMode) {
            const QString source = contentSourceDir();
            // The content folder may differ from that of the run that registered this remote, so
            // an existing entry is pointed at the current source before anything is fetched from
            // it.
            if (repository->hasRemote(offlineRemote))
                repository->setRemoteUrl(offlineRemote, source, openErrors);
            else
                repository->addRemote(offlineRemote, source, openErrors);
        }
        if (!repository) {
            fetch = true;
        } else if (!fetch) {
            const QString commit = repository->resolveCommit(m_request->commit());
            fetch = commit.isEmpty() || TagVersion(m_request->commit()).latest;
        }
    }
    if (fetch) {
        // The refspec writes the remote's branches straight onto the local ones. git refuses to do
        // that to the branch checked out unless --update-head-ok is given, and --force lets
        // branches and tags move even where history was rewritten.
        const QStringList arguments{QStringLiteral("--tags"), QStringLiteral("--force"),
                                    m_contentMode == onlineMode ? mainRemote : offlineRemote,
                                    QStringLiteral("--update-head-ok"), QStringLiteral("refs/heads/*:refs/heads/*")};
        auto *job = new GitCmdFetchJob(QDir(target), arguments, m_gitQuietPolicy, m_commandToken, m_settings);
        m_phase = Fetch;
        emitStartStep(m_level + 1, tr("Fetching asset '%1'").arg(assetName));
        queue(job);
        return;
    }
    checkout();
    // checkout() may already have failed or run to its end, in which case a start step would be
    // announced after the job's completion.
    if (m_state == Running)
        emitStartStep(m_level + 1, tr("Checkout asset '%1'").arg(assetName));
}

void AssetJob::checkout()
{
    m_phase = Checkout;
    const std::shared_ptr<GitJobCmdMgr> gitJobs = m_gitJobs.lock();
    const QString target = workPath();
    QueryAPIErrorList errors;
    if (gitJobs) {
        if (auto repository = gitJobs->gitOperations().openRepository(QDir(target), errors)) {
            // An empty head commit, as in a repository without commits, is treated like a change
            // of commit. When head and request resolve to the same commit, the registrations stay
            // and the submodules are updated in place.
            const QString headCommit = repository->resolveCommit(repository->head().commit);
            const QString requested = repository->resolveCommit(m_request->commit());
            // Registrations of another commit's submodules would leave stale
            // URLs behind; the new commit's submodules start clean.
            if (headCommit.isEmpty() || headCommit != requested) {
                for (const GitSubmoduleInfo &submodule : repository->submodules())
                    repository->removeSubmodule(submodule.name, errors);
            }
        }
    }
    // This includes a failure to open the repository, so the checkout command is not queued for a
    // folder that could not be read.
    if (errors.errorCount() > 0) {
        fail(entryTexts(errors));
        return;
    }
    auto *job = new GitCmdCheckoutJob(QDir(target), m_request->commit(), m_gitQuietPolicy, m_commandToken,
                                      m_settings);
    // With --force git overwrites local changes in the working tree, so a forced update discards
    // edits made inside the asset.
    if (m_forceUpdate)
        job->addArgument(QStringLiteral("--force"));
    queue(job);
}

void AssetJob::connectGitJob(GitCmdJob *job)
{
    // The asset job is the context: a deleted asset job is never called.
    const std::weak_ptr<GitJobCmdMgr> gitJobs = m_gitJobs;
    connect(job, &GitCmdJob::jobComplete, this,
            [this, gitJobs, job](bool success) { gitJobComplete(gitJobs, job, success); });
    connect(job, &GitCmdJob::startingGitCommand, this, &AssetJob::startingGitCommand);
    connect(job, &GitCmdJob::finishedGitCommand, this, &AssetJob::finishedGitCommand);
    connect(job, &GitCmdJob::standardOutReady, this, &AssetJob::standardOutReady);
    connect(job, &GitCmdJob::standardErrorReady, this, &AssetJob::standardErrorReady);
}

// Every git command of this job ends here. The watch is stopped first, whatever the outcome. A
// command that ends after the job has failed changes nothing more, so complete() is not repeated.
void AssetJob::gitJobComplete(const std::weak_ptr<GitJobCmdMgr> &gitJobs, GitCmdJob *job, bool success)
{
    if (m_outstanding == job)
        m_outstanding.clear();
    stopWatchingGrowingTrees();
    if (m_state != Running)
        return;
    if (!gitJobs.lock()) {
        qWarning("gitJobComplete: GitJobMgr not available");
        // Still ends once, so that its owner is not left waiting.
        fail(tr("Failed to load '%1': Operation canceled").arg(m_request->url().toString(QUrl::RemoveUserInfo)));
        return;
    }
    if (!success) {
        // Ended at the asset's time limit, whichever step it reached: that
        // limit is the one reason, as between steps; ended by its owner, the
        // cancel is.
        if (m_cancelToken->isCanceled())
            fail(canceledText());
        else
            fail(m_budget.chargeTime() ? job->output() : m_budget.refusal());
        return;
    }
    if (checkCanceled()) {
        emitFinishStep(m_level, tr("Direct Git job was canceled for asset '%1'").arg(m_request->assetName()), false);
        return;
    }
    if (!withinTime())
        return;
    // m_phase names the command that has just ended. The usual path for a new asset is Clone,
    // Checkout, then SubmoduleUpdate once for each folder that has submodules; an existing target
    // starts at Fetch or directly at Checkout.
    switch (m_phase) {
    case Clone:
        afterClone();
        break;
    case Fetch:
        checkout();
        break;
    case Checkout:
        // The asset's root starts the queue at level 0, so its direct submodules are charged as
        // level 1 and theirs as level 2.
        m_submoduleQueue.append({QDir(workPath()), 0});
        processSubmodules();
        break;
    case SubmoduleUpdate:
        processSubmodules();
        break;
    case None:
        break;
    }
}

void AssetJob::afterClone()
{
    const std::shared_ptr<GitJobCmdMgr> gitJobs = m_gitJobs.lock();
    QueryAPIErrorList errors;
    if (auto repository = gitJobs->gitOperations().openRepository(QDir(workPath()), errors)) {
        const QUrl &url = m_request->url();
        // A clone made from a content directory points at the asset's own URL.
        repository->setRemoteUrl(mainRemote, url.scheme() == QLatin1String("file") ? url.toLocalFile() : url.toString(),
                                 errors);
        // Registers the content folder as a second remote whenever one exists, so that a later run
        // in offline or local mode has a source to fetch from.
        if (const QString source = contentSourceDir(); !source.isEmpty())
            repository->addRemote(offlineRemote, source, errors);
    }
    if (errors.errorCount() > 0) {
        QStringList lines;
        for (const QueryAPIError &error : errors)
            lines << QString::fromUtf8(error.what());
        fail(lines.join(QLatin1Char('\n')));
        return;
    }
    checkout();
}

// One folder per turn of the loop, breadth first; every turn charges the
// job's one budget, so that a repository nesting itself without end, or
// naming thousands of submodules, ends with a refusal rather than running on.
void AssetJob::processSubmodules()
{
    // The queue is a member because this method is left after each update command and entered
    // again when that command ends. If the root names A and B, and A names C, the folders are
    // visited in the order root, A, B, C. A is visited after the root's update has filled it.
    const std::shared_ptr<GitJobCmdMgr> gitJobs = m_gitJobs.lock();
    const QString root = QDir::cleanPath(workPath());
    while (!m_submoduleQueue.isEmpty()) {
        if (!withinTime())
            return;
        const SubmoduleFolder folder = m_submoduleQueue.takeFirst();
        const QDir &directory = folder.directory;
        const bool isRoot = QDir::cleanPath(directory.path()) == root;
        // Paths relative to the root are used for the link checks, the budget and the messages.
        // The root itself is written as ".".
        const QString relativeDir = isRoot ? QStringLiteral(".") : QDir(root).relativeFilePath(directory.path());
        // Checked again here: a link may have appeared since the folder was queued.
        if (!isRoot && !isFolderInsideAsset(root, QStringLiteral("."), relativeDir)) {
            warnSubmoduleFolderSkipped(relativeDir);
            continue;
        }
        // Its own submodules are not there yet, or are charged on their turn.
        if (!m_budget.chargeTreeBytes(directory.absolutePath(), relativeDir)) {
            fail(m_budget.refusal());
            return;
        }
        if (!QFileInfo::exists(directory.filePath(QStringLiteral(".gitmodules"))))
            continue;
        QueryAPIErrorList errors;
        QString refusal;
        bool hasSubmodules = false;
        QStringList updatedFolders;
        bool rewroteIntoLocalContent = false;
        if (auto repository = gitJobs->gitOperations().openRepository(QDir(directory.absolutePath()), errors)) {
            const QList<GitSubmoduleInfo> submodules = repository->submodules();
            for (const GitSubmoduleInfo &submodule : submodules) {
                if (!isFolderInsideAsset(root, relativeDir, submodule.path)) {
                    warnSubmoduleFolderSkipped(submodule.path);
                    continue;
                }
                // Joined from the root down: "." with "libs/x" gives "libs/x", and "libs/x" with
                // "y" gives "libs/x/y". The watch needs this form too, as it measures folders
                // below workPath().
                const QString shownFolder = QDir::cleanPath(relativeDir + QLatin1Char('/') + submodule.path);
                // Both the nesting depth and the number of submodules are charged before the
                // folder is queued. The refusal is kept in a variable so that the job fails after
                // the loop and not in the middle of it.
                if (!m_budget.chargeLevel(folder.level + 1, shownFolder) || !m_budget.chargeSubmodule(shownFolder)) {
                    refusal = m_budget.refusal();
                    break;
                }
                hasSubmodules = true;
                updatedFolders << shownFolder;
                // Queued before its content exists. The update command below runs first, and the
                // folder gets its turn after that command has ended.
                m_submoduleQueue.append({QDir(QDir::cleanPath(root + QLatin1Char('/') + relativeDir + QLatin1Char('/')
                                                              + submodule.path)),
                                         folder.level + 1});
                if (m_contentMode != localContentMode)
                    continue;
                // The URL is rewritten whether or not the storage holds that repository; a missing
                // one shows up when git runs the update. The rewrite goes through the opened
                // repository, while .gitmodules may still carry a path written earlier.
                const QUrl url(submodule.url);
                const QString relative = url.isValid() ? urlToLocalPath(url) : QString();
                if (!relative.isEmpty()) {
                    repository->setSubmoduleUrl(submodule.name,
                                                localContentPathSetting(m_settings) + QLatin1String("/git/") + relative,
                                                errors);
                    rewroteIntoLocalContent = true;
                    continue;
                }
                // Rewritten on an earlier run, which left it in .gitmodules.
                if (isLocalContentRepository(submodule.url)) {
                    rewroteIntoLocalContent = true;
                    continue;
                }
                // git's file transport is allowed for this update: any other
                // path would reach whatever repository the user keeps there.
                if (isLocalGitUrl(submodule.url)) {
                    refusal = localSubmoduleRefusal(submodule.name, submodule.url);
                    break;
                }
            }
        }
        // Nothing is updated once a submodule was refused, even if others before it in the list
        // were acceptable.
        if (!refusal.isEmpty()) {
            fail(refusal);
            return;
        }
        if (errors.errorCount() > 0) {
            fail(entryTexts(errors));
            return;
        }
        if (hasSubmodules) {
            auto *job = new GitCmdSubmoduleUpdateJob(directory, m_gitQuietPolicy, m_commandToken, m_settings);
            // In local content mode only the job's own rewrites into the local
            // content storage need git's file transport; a local source (a
            // file URL, the offline content) may hand out local URLs itself;
            // online assets keep git's default refusal.
            if (m_contentMode == localContentMode ? rewroteIntoLocalContent : isLocalSource())
                job->setAllowFileProtocol();
            // Set first: a command that ends at once calls back into this job.
            m_phase = SubmoduleUpdate;
            // The command may have ended inside queue(), and its callback may even have queued the
            // next one. Comparing with m_outstanding keeps the watch from being set for a finished
            // command or from replacing the folders of the next.
            if (queue(job) && m_outstanding == job)
                watchGrowingTrees(updatedFolders);
            return;
        }
    }
    // Reached when the queue is empty and no update command was needed on this pass, so every
    // queued folder has had its turn.
    succeed();
}

QString AssetJob::localSubmoduleRefusal(const QString &name, const QString &url) const
{
    // User info is cut from anything written with "://"; a plain path is shown as it stands.
    const QString shownUrl = url.contains(QLatin1String("://")) ? QUrl(url).toDisplayString(QUrl::RemoveUserInfo) : url;
    return tr("Submodule '%1' of asset '%2' names '%3' on this computer; in local content mode a submodule is "
              "taken from this computer only out of the local content storage")
        .arg(name, m_request->assetName(), shownUrl);
}

// Whether `url` is what the rewrite above writes:
// "<local content>/git/<40 hex digits>/<name>.git".
bool AssetJob::isLocalContentRepository(const QString &url) const
{
    const QString storage = localContentPathSetting(m_settings) + QLatin1String("/git/");
    if (!url.startsWith(storage))
        return false;
    // Exactly two parts are required, so a path with "/../" in it has too many and fails. The size
    // test demands a name before the suffix: ".git" alone has 4 characters and is refused, "a.git"
    // has 5 and passes.
    const QStringList parts = url.mid(storage.size()).split(QLatin1Char('/'));
    static const QRegularExpression folderPattern(QStringLiteral("^[0-9a-f]{40}$"));
    return parts.size() == 2 && folderPattern.match(parts[0]).hasMatch() && parts[1].size() > 4
           && parts[1].endsWith(QLatin1String(".git"));
}

// On false the job has already failed and complete() has been emitted, so the caller has to return
// without touching the job's steps.
bool AssetJob::withinTime()
{
    if (m_budget.chargeTime())
        return true;
    fail(m_budget.refusal());
    return false;
}

void AssetJob::warnSubmoduleFolderSkipped(const QString &folder)
{
    const QString text = tr("Submodule folder '%1' of asset '%2' lies outside the asset or behind a symbolic link; "
                            "it is left alone")
                             .arg(folder, m_request->assetName());
    // Written to the log as a warning, where emitVerboseOutput() would file it under debug
    // messages. The job goes on without that submodule.
    if (m_logger)
        m_logger->writeMessage(LoggingLevels::WARNING, 0, text);
    emit verboseOutput(m_level + 1, text);
}

void AssetJob::succeed()
{
    // Only a new clone has a staging folder; an existing target was already changed in place. If
    // publishing is refused, m_staging is still set, so fail() can remove the clone.
    if (m_staging) {
        const QString refused = m_staging->publish();
        if (!refused.isEmpty()) {
            fail(tr("the fetched asset '%1' could not be moved to '%2': %3")
                     .arg(m_request->assetName(), targetPath(), refused));
            return;
        }
        m_staging.reset();
    }
    emitFinishStep(m_level, tr("Direct Git job successfully fetched the asset '%1'").arg(m_request->assetName()),
                   true);
    emit complete(true);
    m_state = Succeeded;
}

// The staging folder goes first, so that no partial clone is left when receivers hear of the
// failure. State and message are set before complete(false), which lets a slot read the reason at
// once.
void AssetJob::fail(const QString &error)
{
    removeStaging();
    emitFinishStep(m_level, tr("Direct Git job failed to fetch asset '%1'").arg(m_request->assetName()), false);
    m_state = Failed;
    m_errorMessage = error;
    emit complete(false);
}

} // namespace varentek::lvx::lvxqueryapi
