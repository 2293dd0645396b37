/*
 * Collects the asset, board, target and SDK changes wanted for one project, works out what the
 * project would hold after them and describes them as report lines. A request has its board names
 * checked and is then sorted into the added, updated or removed queue by comparison with the
 * project's current request of the same repository name. A refresh takes the resulting direct
 * requests, lets a resolver find what they need, and feeds the findings back through the same add
 * and remove calls. The current requests have to be loaded first, since the queues only make sense
 * relative to them. Progress goes to the log and, up to a level limit, out as signals; failures
 * gather in an error list owned elsewhere.
 */
#include "queryapi/changes/projectchangemgr.h"

#include "queryapi/app/appenvironment.h"
#include "queryapi/app/appinfo.h"
#include "queryapi/app/assetrequestfiles.h"
#include "queryapi/app/bspinstance.h"
#include "queryapi/app/latestlockmgr.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/assets/assetjob.h"
#include "queryapi/assets/assetmgr.h"
#include "queryapi/assets/dependencyresolver.h"
#include "queryapi/assets/gitjobcmdmgr.h"
#include "queryapi/app/directorytreeremoval.h"
#include "queryapi/changes/applicationcommitlock.h"
#include "queryapi/changes/boardnames.h"
#include "queryapi/contentlocations.h"
#include "queryapi/contentpathcheck.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/filehelpers.h"
#include "queryapi/logger.h"
#include "queryapi/manifestdb/manifestdb.h"
#include "queryapi/queryapierror.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include <stdexcept>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString sdkVersionText(const SdkIdentity &identity)
{
    return identity.version().toString();
}

QString joinedAssetNames(const AssetRequestList &requests)
{
    QStringList names;
    for (const AssetRequestPtr &request : requests)
        names.append(request->assetName());
    return names.join(QStringLiteral(", "));
}

// Called before a request is queued again, which is how a queue keeps at most one entry per name.
// A name that is not queued leaves the list as it was.
void removeNamed(AssetRequestList &queue, const QString &repoName)
{
    queue.removeIf([&](const AssetRequestPtr &queued) { return queued->repoName() == repoName; });
}

// Replaces an entry of the same repository name in place, else appends.
void putInQueue(AssetRequestList &queue, const AssetRequestPtr &request)
{
    for (AssetRequestPtr &queued : queue) {
        if (queued->repoName() == request->repoName()) {
            // Assigning through the reference swaps the pointer inside the list, so the entry
            // keeps its position.
            queued = request;
            return;
        }
    }
    queue.append(request);
}

bool containsNamed(const AssetRequestList &queue, const QString &repoName)
{
    return std::any_of(queue.cbegin(), queue.cend(),
                       [&](const AssetRequestPtr &queued) { return queued->repoName() == repoName; });
}

// Raises the nesting depth for the life of the guard.
class DepthGuard
{
public:
    // Keeps a reference to the counter, not a copy, so the counter must outlive the guard.
    explicit DepthGuard(int &depth)
        : m_depth(depth)
    {
        ++m_depth;
    }
    ~DepthGuard() { --m_depth; }
    // A copied guard would lower the depth a second time when it is destroyed.
    DepthGuard(const DepthGuard &) = delete;
    DepthGuard &operator=(const DepthGuard &) = delete;

private:
    int &m_depth;
};

} // namespace

// The current requests are not loaded here; reloadWorkingState() does that. Without a manifest
// database the body ends early, with both helper managers null and the board map empty.
ProjectChangeMgr::ProjectChangeMgr(Logger &logger, QueryAPIErrorList &errors, ProjectInfo &project,
                                   std::shared_ptr<GitJobCmdMgr> gitJobMgr, GitQuietPolicy gitQuietPolicy,
                                   int loadFlags, const QString &toolsDir)
    : m_errors(errors)
    , m_logger(logger)
    , m_project(project)
    , m_gitJobMgr(std::move(gitJobMgr))
    , m_removeTree(removeDirectoryTree)
    , m_gitQuietPolicy(gitQuietPolicy)
    , m_loadFlags(loadFlags)
    , m_toolsDir(toolsDir)
{
    const std::shared_ptr<ManifestDb> db = manifestDb();
    // The later methods test the two managers for null instead of relying on them, so this early
    // end is a valid state: refreshDependencies() then returns true without doing anything.
    if (!db)
        return;
    m_latestLockMgr = LatestLockMgr::create(writeTreeOf(m_project.depsDir()), m_project.depsDir(), db, m_errors);
    // Starting from the recorded identity means that changeReport() shows no SDK change until
    // setSdkIdentity() brings in a different one.
    m_pendingSdkIdentity = m_latestLockMgr->sdkLock();
    // Run after the pending identity is set, because the lookup uses it; the answer is then kept
    // for later calls.
    m_sdkMatchCache = checkSdkIdentity(*db);
    m_assetMgr
        = std::make_shared<AssetMgr>(&m_logger, &m_errors, db, m_gitJobMgr, m_project.projectDir().absolutePath(),
                                     m_project.libsDir().absolutePath(), m_project.sharedDir().absolutePath(),
                                     m_project.auxDir().absolutePath(), m_project.globalDir().absolutePath());
    rebuildBspMap();
    AssetMgr *assets = m_assetMgr.get();
    connect(assets, &AssetMgr::standardOutReady, this, &ProjectChangeMgr::standardOutReady);
    connect(assets, &AssetMgr::standardErrorReady, this, &ProjectChangeMgr::standardErrorReady);
    connect(assets, &AssetMgr::startingGitCommand, this, &ProjectChangeMgr::startingGitCommand);
    connect(assets, &AssetMgr::finishedGitCommand, this, &ProjectChangeMgr::finishedGitCommand);
    connect(assets, &AssetMgr::startStep, this, &ProjectChangeMgr::startStep);
    connect(assets, &AssetMgr::finishStep, this, &ProjectChangeMgr::finishStep);
    connect(assets, &AssetMgr::verboseOutput, this, &ProjectChangeMgr::verboseOutput);
    // Passing this as the context object ends the connection when the manager is destroyed, so the
    // lambda cannot run on a dead object. A missing job, or a job without a request, is reported
    // with an empty name.
    connect(assets, &AssetMgr::assetComplete, this, [this](bool, AssetJob *job) {
        emit assetComplete(job && job->request() ? job->request()->repoName() : QString());
    });
    // Has to follow the creation of the asset manager, since setLevel() passes the level on only
    // when there is one.
    setLevel(0);
}

// Defined here because the header merely declares some classes held by unique_ptr, and destroying
// those needs the complete types.
ProjectChangeMgr::~ProjectChangeMgr() = default;

// Calling it again while the lock is held succeeds at once and takes no second lock, so one
// unlockApplication() is enough however often it was called.
bool ProjectChangeMgr::lockApplication()
{
    if (m_applicationLock)
        return true;
    const QString folder = applicationTree().absolutePath();
    QString why;
    // A failed attempt leaves the member null and the reason in why, so a later call starts a new
    // attempt.
    m_applicationLock = ApplicationCommitLock::take(folder, m_commitLockWait, [&] { reportLockWait(folder); }, why);
    if (!m_applicationLock) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, why));
        return false;
    }
    return true;
}

// Drops the lock that is held and also one still being waited for; with neither, nothing happens.
void ProjectChangeMgr::unlockApplication()
{
    m_pendingLock.reset();
    m_applicationLock.reset();
}

void ProjectChangeMgr::reportLockWait(const QString &folder)
{
    m_errors.append(QueryAPIError(LoggingLevels::INFO,
                                  tr("Another commit runs on the application %1; waiting for it to end.").arg(folder)),
                    true);
}

// The application is kept alive just for the length of this call. The returned pointer owns
// nothing, so callers use it at once and do not store it.
ILumivexEnv *ProjectChangeMgr::environment() const
{
    const std::shared_ptr<AppInfo> app = m_project.application().lock();
    return app ? app->environment() : nullptr;
}

// A vanished application, a missing environment and a runtime_error all come back as a null
// pointer, so callers need a single test. Exceptions of other types still pass through.
std::shared_ptr<ManifestDb> ProjectChangeMgr::manifestDb() const
{
    ILumivexEnv *env = environment();
    if (!env)
        return {};
    // The environment throws for a database it has not loaded; here that
    // only means there is nothing to work with.
    try {
        return env->manifestDb();
    } catch (const std::runtime_error &) {
        return {};
    }
}

// --- Progress output ----------------------------------------------------

void ProjectChangeMgr::logStart(int level, const QString &text)
{
    // Nested work shows up deeper: a message of level 1 logged under one DepthGuard gets level 2.
    // With a limit of 1 it would still be written to the log, but no signal would be emitted.
    const int stepLevel = level + m_depth;
    m_logger.writeMessage(LoggingLevels::DEBUG, stepLevel, text);
    if (stepLevel <= m_stepLevelLimit)
        emit startStep(stepLevel, text);
}

void ProjectChangeMgr::logVerbose(int level, const QString &text) const
{
    const int stepLevel = level + m_depth;
    m_logger.writeMessage(LoggingLevels::DEBUG, stepLevel, text);
    if (stepLevel <= m_stepLevelLimit)
        emit verboseOutput(stepLevel, text);
}

void ProjectChangeMgr::reportInvalidBoardName(const QString &name)
{
    m_errors.append(
        QueryAPIError(LoggingLevels::ERROR, tr("The target name '%1' is not valid: %2.").arg(name, boardNameFault(name))));
}

void ProjectChangeMgr::reportInvalidRepositoryName(const QString &name)
{
    m_errors.append(QueryAPIError(LoggingLevels::ERROR, tr("The board repository name '%1' is not valid: %2.")
                                                            .arg(name, boardNameFault(name))));
}

void ProjectChangeMgr::logFinish(int level, const QString &text, bool success)
{
    const int stepLevel = level + m_depth;
    m_logger.writeMessage(LoggingLevels::DEBUG, stepLevel, text);
    if (stepLevel <= m_stepLevelLimit)
        emit finishStep(stepLevel, text, success);
}

// --- Change requests ----------------------------------------------------

bool ProjectChangeMgr::finishRequest(bool refresh)
{
    // Refreshes with latestLock false, so the direct requests are not queued again in another form
    // by a plain change request.
    return refresh ? refreshDependencies(false) : true;
}

// For a board the names are checked before anything is stored, so a refused request leaves both
// the queues and the name map untouched.
bool ProjectChangeMgr::addAsset(AssetRequestPtr request, bool refresh)
{
    logVerbose(m_baseLevel, tr("Requested to add the asset '%1'.").arg(request->assetName()));
    if (request->isBsp()) {
        if (!isSafeBoardName(request->repoName())) {
            reportInvalidRepositoryName(request->repoName());
            return false;
        }
        // The board is installed under that name, which becomes folder names.
        const QString folderName = m_bspNameByRepo.value(request->repoName(), bspFolderName(*request));
        if (m_project.applicationKind() == 2 && !isSafeBoardName(folderName)) {
            reportInvalidBoardName(folderName);
            return false;
        }
        m_bspNameByRepo.insert(request->repoName(), folderName);
    }
    queueAddOrUpdate(request);
    return finishRequest(refresh);
}

// Unlike addAsset(), this checks the folder name in projects of either kind, and replaces a name
// recorded earlier for the repository. The name is recorded before queueing, but after every check
// that can refuse the board.
bool ProjectChangeMgr::addBspAsset(AssetRequestPtr request, const QString &name, bool refresh)
{
    logVerbose(m_baseLevel, tr("Requested to add the BSP asset '%1'.").arg(name));
    const QString folderName = m_project.applicationKind() == 2 ? name : request->targetName();
    for (const QString &checked : {request->repoName(), folderName}) {
        if (!isSafeBoardName(checked)) {
            m_errors.append(QueryAPIError(LoggingLevels::ERROR, tr("The board name '%1' is not valid: %2.")
                                                                    .arg(checked, boardNameFault(checked))));
            return false;
        }
    }
    // The board is installed under that name into the bsps folder, which
    // never takes it over a board that stands there.
    if (m_project.applicationKind() == 2 && isBspNameTaken(folderName)) {
        m_errors.append(QueryAPIError(
            LoggingLevels::ERROR, tr("%1: Cannot add BSP because the name '%2' is already in use")
                                      .arg(m_project.bspsDir().absoluteFilePath(boardFolderPrefix() + folderName),
                                           folderName)));
        return false;
    }
    m_bspNameByRepo.insert(request->repoName(), folderName);
    queueAddOrUpdate(request);
    return finishRequest(refresh);
}

// Queues just as an addition does: a repository the project does not have yet ends up among the
// added assets. The recorded board folder name is left alone.
bool ProjectChangeMgr::updateAsset(AssetRequestPtr request, bool refresh)
{
    logVerbose(m_baseLevel, tr("Requested to update the asset '%1'.").arg(request->assetName()));
    if (request->isBsp() && !isSafeBoardName(request->repoName())) {
        reportInvalidRepositoryName(request->repoName());
        return false;
    }
    queueAddOrUpdate(request);
    return finishRequest(refresh);
}

// Taking back an asset that was merely queued for addition cancels that addition and queues
// nothing, because the project has no current request of that name to remove.
bool ProjectChangeMgr::removeAsset(AssetRequestPtr request, bool refresh)
{
    logVerbose(m_baseLevel, tr("Requested to remove the asset '%1'.").arg(request->assetName()));
    const QString &name = request->repoName();
    removeNamed(m_addedAssets, name);
    removeNamed(m_updatedAssets, name);
    removeNamed(m_removedAssets, name);
    if (currentRequest(name))
        m_removedAssets.append(request);
    return finishRequest(refresh);
}

bool ProjectChangeMgr::setActiveTarget(const QString &target, bool refresh)
{
    logVerbose(m_baseLevel, tr("Requested to change the active target to '%1'.").arg(targetDisplayName(target)));
    // An empty target is accepted and means that none is requested; activeTarget() then falls back
    // to the project's own.
    if (!target.isEmpty() && !isSafeBoardName(target)) {
        reportInvalidBoardName(target);
        return false;
    }
    // Compares with the pending target, not with the project's. Asking for the project's current
    // target while none is pending is therefore stored, and changeReport() leaves it out because
    // the two are equal.
    if (target == m_pendingTarget)
        return true;
    m_pendingTarget = target;
    return finishRequest(refresh);
}

void ProjectChangeMgr::setSdkIdentity(const std::optional<SdkIdentity> &identity)
{
    logVerbose(m_baseLevel + 1,
               identity ? tr("Requested to set SDK identity to be associated with the project. New SDK ID \"%1\", "
                             "version \"%2\" and origin \"%3\".")
                              .arg(identity->id(), sdkVersionText(*identity), identity->originName())
                        : tr("Requested to clear the SDK identity associated with the project"));
    m_pendingSdkIdentity = identity;
    // Without this reset the next check would return the answer found for the previous identity.
    m_sdkMatchCache.reset();
}

void ProjectChangeMgr::cancelAll()
{
    logVerbose(m_baseLevel, tr("Canceled all pending changes in the project '%1'.").arg(m_project.projectName()));
    m_pendingTarget.clear();
    m_addedAssets.clear();
    m_updatedAssets.clear();
    m_removedAssets.clear();
    m_customBspImports.clear();
    m_bspNameByRepo.clear();
    m_bspFoldersToRemove.clear();
    // Boards queued for removal have already left the map, so it is filled again from the
    // project's own list.
    rebuildBspMap();
}

// The latest request for a name replaces whatever was queued for it before. A request that matches
// the current one in commit, dependency type and location ends in no queue, which withdraws an
// earlier change: with the project at commit A, asking for B and then for A leaves nothing
// pending.
void ProjectChangeMgr::queueAddOrUpdate(const AssetRequestPtr &request)
{
    const QString &name = request->repoName();
    // Looks at what the project has now, not at the queues, so an asset added twice before a
    // commit still counts as added and not as updated.
    const AssetRequestPtr current = currentRequest(name);
    removeNamed(m_addedAssets, name);
    removeNamed(m_updatedAssets, name);
    removeNamed(m_removedAssets, name);
    if (!current) {
        m_addedAssets.append(request);
        return;
    }
    const bool commitChanged = current->commit() != request->commit();
    const bool typeChanged = current->dependencyType() != request->dependencyType();
    const bool sharedToLocal
        = current->locationKind() == SharedLocation && request->locationKind() == LocalLocation;
    const bool localToShared
        = current->locationKind() == LocalLocation && request->locationKind() == SharedLocation;
    if (commitChanged || typeChanged || sharedToLocal || localToShared)
        putInQueue(m_updatedAssets, request);
    // The old files go at commit: a changed type or a move out of the
    // project's libs leaves them where the new request no longer looks.
    if (typeChanged || localToShared)
        putInQueue(m_removedAssets, current);
}

// --- Queries --------------------------------------------------------------

bool ProjectChangeMgr::checkSdkIdentity(const ManifestDb &manifestDb)
{
    // The optional tells "not checked yet" from "checked, no match". A kept answer is returned
    // without consulting the database again, so the lookup does not repeat its message.
    if (m_sdkMatchCache)
        return *m_sdkMatchCache;
    // Having no identity counts as a match, because there is nothing the database could lack.
    bool matched = true;
    if (m_pendingSdkIdentity) {
        matched = bool(resolveSdkIdentity(
            m_pendingSdkIdentity->id(), m_pendingSdkIdentity->version(), manifestDb.sdkGroups(), m_errors,
            tr("SDK ID \"%1\" and version \"%2\", associated with the project, has no match in the manifest database"),
            {}, LoggingLevels::WARNING));
    }
    m_sdkMatchCache = matched;
    return matched;
}

QString ProjectChangeMgr::activeTarget() const
{
    return m_pendingTarget.isEmpty() ? m_project.target() : m_pendingTarget;
}

AssetRequestList ProjectChangeMgr::futureRequests(int type) const
{
    // The comparison turns the requested set into the flag it is matched against. For
    // DirectRequests (0) the bracket is true and requests whose dependency type is true pass; for
    // IndirectRequests (1) it is false and the others pass; AllRequests (2) skips the test.
    const auto fits = [type](const AssetRequest &request) {
        return type == AllRequests || request.dependencyType() == (type == DirectRequests);
    };
    AssetRequestList result;
    // Current requests that are being removed or updated are passed over; the updated ones come
    // back below in their new form. An indirect asset that is being made direct thus appears among
    // the direct requests and not among the indirect ones.
    for (const AssetRequestPtr &request : m_currentRequests) {
        if (!containsNamed(m_removedAssets, request->repoName()) && !containsNamed(m_updatedAssets, request->repoName())
            && fits(*request))
            result.append(request);
    }
    for (const AssetRequestList *queue : {&m_addedAssets, &m_updatedAssets}) {
        for (const AssetRequestPtr &request : *queue) {
            if (fits(*request))
                result.append(request);
        }
    }
    return result;
}

QList<std::shared_ptr<BspInstance>> ProjectChangeMgr::bspInstances() const
{
    // The list is ordered by folder path, because a QMap keeps its entries sorted by key.
    return m_bspsByPath.values();
}

// Compares across the three queues, not just within each. A mere change of dependency type queues
// the old and the new request together; if they share a URL, the result is false.
bool ProjectChangeMgr::hasDistinctQueuedAssets() const
{
    QSet<QString> keys;
    for (const AssetRequestList *queue : {&m_addedAssets, &m_updatedAssets, &m_removedAssets}) {
        for (const AssetRequestPtr &request : *queue) {
            const QString key = request->url().toString() + request->commit()
                                + AssetRequest::locationKindName(request->locationKind());
            if (keys.contains(key))
                return false;
            keys.insert(key);
        }
    }
    return true;
}

bool ProjectChangeMgr::isOkToFlush()
{
    if (isCommitRunning())
        return false;
    // The signal carries a reference to this variable, so receivers must be connected directly and
    // have written their objection by the time emit returns. With no receiver the answer stays
    // true.
    bool ok = true;
    emit checkOkToFlush(ok);
    return ok;
}

QString ProjectChangeMgr::targetDisplayName(const QString &target) const
{
    const QString rest = withoutTargetPrefix(target);
    const QString path = m_project.bspsDir().absoluteFilePath(boardFolderPrefix() + rest);
    // The path has to be built in the same absolute form that rebuildBspMap() uses for its keys.
    // An unknown path yields a null pointer, and the bare name is returned instead.
    const std::shared_ptr<BspInstance> instance = m_bspsByPath.value(path);
    return instance ? instance->name() : rest;
}

QString ProjectChangeMgr::bspFolderName(const AssetRequest &request) const
{
    return m_project.applicationKind() == 2 ? QStringLiteral("APP_") + request.targetName() : request.targetName();
}

// Matches the board's name, which can differ from its folder name while a rename is pending. If
// two boards share a name, the one whose path sorts first is returned.
std::shared_ptr<BspInstance> ProjectChangeMgr::findBspInstanceByName(const QString &name) const
{
    for (const std::shared_ptr<BspInstance> &instance : m_bspsByPath) {
        if (instance->name() == name)
            return instance;
    }
    return {};
}

AssetRequestPtr ProjectChangeMgr::currentRequest(const QString &repoName) const
{
    for (const AssetRequestPtr &request : m_currentRequests) {
        if (request->repoName() == repoName)
            return request;
    }
    return {};
}

// --- Settings -------------------------------------------------------------

void ProjectChangeMgr::setLevel(int level)
{
    m_baseLevel = level;
    // The asset manager reports three levels below this one, so base level 0 gives it level 3 and
    // its steps appear nested under the manager's own.
    if (m_assetMgr)
        m_assetMgr->setStepLevel(level + 3);
}

void ProjectChangeMgr::setOperatingMode(OperatingMode mode)
{
    if (m_assetMgr)
        m_assetMgr->setOperatingMode(mode);
}

// Leaves the queues as they are. Until the current requests are loaded, every request counts as an
// addition and removeAsset() queues nothing.
void ProjectChangeMgr::reloadWorkingState()
{
    m_currentRequests = m_project.requests();
    rebuildBspMap();
}

void ProjectChangeMgr::rebuildBspMap()
{
    m_bspsByPath.clear();
    for (const std::shared_ptr<BspInstance> &instance : m_project.bspInstances())
        m_bspsByPath.insert(instance->directory().absolutePath(), instance);
}

// --- Change report ----------------------------------------------------------

QStringList ProjectChangeMgr::changeReport() const
{
    QStringList lines;
    if (!m_pendingTarget.isEmpty() && m_pendingTarget != m_project.target()) {
        const QString name = m_bspNameByRepo.value(boardFolderPrefix() + m_pendingTarget, m_pendingTarget);
        lines.append(tr("Active BSP changed to %1").arg(targetDisplayName(name)));
    }
    for (const AssetRequestPtr &request : m_addedAssets) {
        const auto folder = m_bspNameByRepo.constFind(request->repoName());
        lines.append(folder != m_bspNameByRepo.constEnd() ? tr("%1 added (%2)").arg(request->label(), *folder)
                                                          : tr("%1 added").arg(request->label()));
    }
    for (const AssetRequestPtr &request : m_removedAssets)
        lines.append(tr("%1 removed").arg(request->label()));
    for (const QFileInfo &file : m_removedLvxFiles)
        lines.append(tr("unused lvx file %1 removed").arg(file.absoluteFilePath()));
    for (const AssetRequestPtr &request : m_updatedAssets) {
        QString line = tr("%1 updated").arg(request->label());
        QStringList details;
        // With several differences the line reads like "X updated: changed commit from A to B,
        // changed to a direct dependency". Without a current request to compare with, it stays at
        // "X updated".
        if (const AssetRequestPtr current = currentRequest(request->repoName())) {
            if (current->commit() != request->commit())
                details.append(tr("changed commit from %1 to %2").arg(current->commit(), request->commit()));
            if (current->locationKind() != request->locationKind())
                details.append(tr("changed location from '%1' to '%2'")
                                   .arg(AssetRequest::locationKindName(current->locationKind()),
                                        AssetRequest::locationKindName(request->locationKind())));
            if (current->dependencyType() != request->dependencyType())
                details.append(current->dependencyType() ? tr("changed to an indirect dependency")
                                                         : tr("changed to a direct dependency"));
        }
        if (!details.isEmpty())
            line += tr(": ") + details.join(tr(", "));
        lines.append(line);
    }
    for (const CustomBspImport &import : m_customBspImports)
        lines.append(
            tr("Importing custom BSP folder %1 into TARGET_%2").arg(import.folder.absolutePath(), import.name));
    const QString bspsPath = m_project.bspsDir().absolutePath();
    for (const std::shared_ptr<BspInstance> &instance : bspInstances()) {
        const QString folder = instance->directory().absolutePath();
        // Boards outside the project's bsps folder are passed over, since a rename is only carried
        // out for boards lying directly in it.
        if (QFileInfo(folder).absolutePath() != bspsPath)
            continue;
        const QString renamed = boardFolderPrefix() + instance->name();
        // A pending rename is not queued anywhere; it is seen from the difference between name and
        // folder. A board in TARGET_A whose name is now B gives a line about renaming it to
        // TARGET_B.
        if (!isSamePath(QDir(bspsPath).absoluteFilePath(renamed), folder))
            lines.append(tr("Renaming BSP %1 to %2").arg(folder, renamed));
    }
    for (const QDir &folder : m_bspFoldersToRemove)
        lines.append(tr("Removing existing BSP folder %1.").arg(folder.absolutePath()));

    const std::optional<SdkIdentity> recorded
        = m_latestLockMgr ? m_latestLockMgr->sdkLock() : std::optional<SdkIdentity>();
    const std::optional<SdkIdentity> &pending = m_pendingSdkIdentity;
    const auto describe = [](const QString &text, const SdkIdentity &identity) {
        // The three values are filled in by a single arg() call, so a percent sign inside an ID or
        // origin is not taken for a placeholder.
        return text.arg(identity.id(), sdkVersionText(identity), identity.originName());
    };
    if (recorded && pending) {
        // A change of origin alone produces no line; the ID or the version has to differ.
        if (recorded->id() != pending->id() || recorded->version().compare(pending->version()) != 0)
            lines.append(describe(tr("Updating SDK identity associated with the project. New SDK ID \"%1\", version "
                                     "\"%2\" and origin \"%3\"."),
                                  *pending));
    } else if (recorded) {
        lines.append(describe(tr("Clearing SDK identity associated with the project. SDK ID \"%1\", version \"%2\" "
                                 "and origin \"%3\"."),
                              *recorded));
    } else if (pending) {
        lines.append(describe(tr("Adding SDK identity to be associated with the project. SDK ID \"%1\", version "
                                 "\"%2\" and origin \"%3\"."),
                              *pending));
    }
    return lines;
}

// --- Dependency refresh -------------------------------------------------------

bool ProjectChangeMgr::isForActiveTarget(const AssetRequest &request) const
{
    return !request.isBsp() || request.targetName() == activeTarget();
}

// Tries the folder on disk first, then the project's boards by name, then the queued imports. When
// nothing is found, folder keeps the value the caller gave it.
bool ProjectChangeMgr::findActiveBspDir(QDir &folder) const
{
    const QString target = activeTarget();
    const QString inBsps = m_project.bspsDir().absolutePath() + QLatin1Char('/') + boardFolderPrefix() + target;
    if (QFileInfo(inBsps).isDir()) {
        folder = QDir(inBsps);
        return true;
    }
    if (const std::shared_ptr<BspInstance> instance = findBspInstanceByName(target)) {
        folder = instance->directory();
        return true;
    }
    // Searched from the back, so that of several imports under one name the one queued last is
    // used, provided its folder still exists.
    for (auto it = m_customBspImports.crbegin(); it != m_customBspImports.crend(); ++it) {
        if (it->name == target && it->folder.exists()) {
            folder = it->folder;
            return true;
        }
    }
    return false;
}

AssetRequestList ProjectChangeMgr::acceptedBoardRequests(const AssetRequestList &read) const
{
    // A downloaded board names where its dependencies go; left unchecked it
    // could have a commit clone into, fetch into or delete any folder.
    const QList<QDir> roots{m_project.projectDir(), m_project.libsDir(), m_project.sharedDir(),
                            m_project.globalDir()};
    AssetRequestList accepted;
    for (const AssetRequestPtr &request : read) {
        // An absolute location is given an empty path on purpose: the test below treats that as
        // outside, so such a request is refused wherever it points.
        const QString path = request->locationKind() == AbsoluteLocation
                                 ? QString()
                                 : request->resolvePath(m_project.projectDir(), m_project.libsDir(),
                                                        m_project.sharedDir(), m_project.globalDir());
        const bool inside = !path.isEmpty() && std::any_of(roots.cbegin(), roots.cend(), [&](const QDir &root) {
            return liesInsideFolder(path, root);
        });
        if (inside) {
            accepted.append(request);
            continue;
        }
        // The refused request is dropped from the list, but the error it leaves also counts in
        // refreshDependencies(), which therefore does not report success.
        m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                      tr("The dependency file '%1' of the active board requests the asset '%2' "
                                         "outside the project, libs, shared and global folders; the request is "
                                         "ignored.")
                                          .arg(request->sourceFile(), request->assetName())));
    }
    return accepted;
}

// Gathers the direct requests, adds those the active board's own folder asks for, resolves both
// and hands the result to applyRefreshedDependencies().
bool ProjectChangeMgr::refreshDependencies(bool latestLock)
{
    ILumivexEnv *env = environment();
    const std::shared_ptr<ManifestDb> db = manifestDb();
    // Having nothing to work with is not a failure, so requests made with a refresh still succeed
    // for a project without a manifest database.
    if (!env || !db || !m_latestLockMgr)
        return true;
    // The history must be loaded before the latestLock() calls here and in
    // applyRefreshedDependencies(), which draw on it.
    if (!m_latestLockMgr->loadHistory()) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, tr("cannot read latest locking file '%1'")
                                                                .arg(m_latestLockMgr->historyFilePath())));
        return false;
    }
    logStart(m_baseLevel, tr("Starting to refresh dependencies for project '%1'.").arg(m_project.projectName()));

    AssetRequestList direct;
    bool hasBoard = false;
    // directAssets() returns a list of its own, so the addAsset() call in the loop may change the
    // queues without disturbing the iteration.
    for (const AssetRequestPtr &request : directAssets()) {
        if (!isForActiveTarget(*request))
            continue;
        hasBoard = hasBoard || request->isBsp();
        if (latestLock) {
            const AssetRequestPtr locked = m_latestLockMgr->latestLock(request, true);
            direct.append(locked);
            // Must not refresh: with true, each request would start another refresh from inside
            // this one.
            addAsset(locked, false);
        } else {
            direct.append(request);
        }
    }

    AssetRequestList boardRequests;
    QDir boardDir;
    // The folder is scanned only if no direct request supplies the active board, since the
    // requests then have no other source.
    if (!hasBoard && findActiveBspDir(boardDir)) {
        AssetRequestList read;
        scanLvxxFiles(boardDir, read, m_errors);
        for (const AssetRequestPtr &request : acceptedBoardRequests(read)) {
            // A direct request takes precedence over the board's request for the same repository.
            if (!containsNamed(direct, request->repoName()))
                boardRequests.append(request);
        }
    }

    DependencyResolver resolver(db, &m_errors);
    // The view is switched for the resolver alone and switched back directly afterwards, so the
    // SDK filter checks that follow see the usual one.
    env->selectManifestDbView(false);
    const IndirectSet indirect = resolver.resolve(direct, boardRequests);
    env->selectManifestDbView(true);
    for (const QString &warning : resolver.warnings())
        m_errors.append(QueryAPIError(LoggingLevels::WARNING, warning));

    // A missing SDK still lets the dependencies found be queued, so that the pending state is up
    // to date; the error added here makes the overall result false.
    if (!checkSdkIdentity(*db)) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                      tr("The SDK associated with the project was not found in the manifest "
                                         "database.")));
        return applyRefreshedDependencies(direct, indirect.requests());
    }
    // Looks at the whole error list, which is not emptied here, so an error from before this
    // refresh also stops it. The indirect dependencies queued so far then stay as they were.
    if (m_errors.errorCount() > 0)
        return false;
    return applyRefreshedDependencies(direct, indirect.requests());
}

bool ProjectChangeMgr::applyRefreshedDependencies(const AssetRequestList &direct, const AssetRequestList &indirect)
{
    const std::shared_ptr<ManifestDb> db = manifestDb();
    if (db && m_latestLockMgr) {
        // Every indirect request is withdrawn first and those still needed are added back below.
        // One that comes back unchanged is taken out of the removed queue again and leaves no
        // change; one that is no longer found stays queued for removal. Assets that became direct
        // are not in this list and so are not touched.
        for (const AssetRequestPtr &request : indirectAssets()) {
            // Puts the messages of the nested request one level deeper for just this pass of the
            // loop.
            const DepthGuard nested(m_depth);
            removeAsset(request, false);
        }
        for (const AssetRequestPtr &request : indirect) {
            const DepthGuard nested(m_depth);
            addAsset(m_latestLockMgr->latestLock(request, true), false);
        }
        logVerbose(m_baseLevel + 1, tr("Found direct dependencies '%1'.").arg(joinedAssetNames(direct)));
        // Checked after the queues are settled, so it covers the requests as a commit would use
        // them. Without a filter the lookup is skipped.
        if (db->hasSdkFilter()) {
            for (const AssetRequestPtr &request : directAssets() + indirectAssets()) {
                if (request->manifestItem(*db))
                    continue;
                m_errors.append(QueryAPIError(
                    LoggingLevels::ERROR,
                    tr("%1 dependency with reponame \"%2\" and commit \"%3\" cannot be found in the manifest "
                       "database after applying the SDK filter.")
                        .arg(request->dependencyType() ? QStringLiteral("Direct") : QStringLiteral("Indirect"),
                             request->repoName(), request->commit())));
            }
        }
        logVerbose(m_baseLevel + 1, tr("Found new indirect dependencies '%1'.").arg(joinedAssetNames(indirect)));
        logFinish(m_baseLevel, tr("Refreshed all dependencies for project '%1'.").arg(m_project.projectName()), true);
    }
    // Any error in the list makes this false, although the queues have already been changed by
    // then; a false result does not mean that nothing happened.
    return m_errors.errorCount() == 0;
}

} // namespace varentek::lvx::lvxqueryapi
