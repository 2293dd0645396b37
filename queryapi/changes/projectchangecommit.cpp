// The commit of a change manager: stage 1 queues the work and starts the
// fetch, stage 2 finishes the files after it, stage 3 takes the reloaded
// application data. The stages are joined by signals of the manager's thread.
#include "queryapi/changes/projectchangemgr.h"

#include "queryapi/app/appenvironment.h"
#include "queryapi/app/appinfo.h"
#include "queryapi/app/appprojectdataset.h"
#include "queryapi/app/directorytreeremoval.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/assets/assetmgr.h"
#include "queryapi/assets/assetrefloader.h"
#include "queryapi/changes/applicationcommitlock.h"
#include "queryapi/changes/boardnames.h"
#include "queryapi/changes/folderbackup.h"
#include "queryapi/changes/stagedboardfolder.h"
#include "queryapi/contentlocations.h"
#include "queryapi/contentpathcheck.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/filehelpers.h"
#include "queryapi/outsidetreecopy.h"
#include "queryapi/outsidetreesteps.h"
#include "queryapi/outsidetree.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/assetinstance.h"
#include "queryapi/wholefileread.h"
#include "queryapi/writetree.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace varentek::lvx::lvxqueryapi {

namespace {

enum CommitState : int { CommitIdle = 0, CommitRunning = 1, CommitSucceeded = 2, CommitFailed = 3 };

// The reload's make is not limited in time; the loader only keeps the value.
constexpr int reloadTimeout = 30;

// The folder of a fetched asset whose content is copied into the project.
constexpr char exportFolderName[] = "export";

} // namespace

QString ProjectChangeMgr::cacheFilePath() const
{
    return m_project.projectDir().absoluteFilePath(AppProjectDataSet::cacheFileName());
}

std::shared_ptr<ISettings> ProjectChangeMgr::environmentSettings() const
{
    ILumivexEnv *env = environment();
    return env ? env->settings() : nullptr;
}

bool ProjectChangeMgr::isCommitRunning() const
{
    return m_commitState == CommitRunning;
}

bool ProjectChangeMgr::commit(bool synchronous, LvxCancelToken::ptr_t cancelToken)
{
    if (m_commitState == CommitRunning)
        return false;
    m_cancelToken = cancelToken ? std::move(cancelToken) : LvxCancelToken::create();
    m_commitState = CommitRunning;
    startWhenLocked();
    if (!synchronous)
        return true;
    QEventLoop loop;
    m_eventLoop = &loop;
    // Every end arrives from the event loop, so the commit still runs here.
    if (m_commitState == CommitRunning)
        loop.exec();
    m_eventLoop = nullptr;
    return m_commitState == CommitSucceeded;
}

void ProjectChangeMgr::startWhenLocked()
{
    // Held already by a caller of lockApplication().
    if (m_applicationLock) {
        lockTaken();
        return;
    }
    const QString folder = applicationTree().absolutePath();
    QString why;
    m_pendingLock = ApplicationCommitLock::ofApplication(folder, why);
    if (!m_pendingLock) {
        lockFailed(why);
        return;
    }
    if (settledLockAttempt())
        return;
    ApplicationCommitLock::announceWait();
    reportLockWait(folder);
    // Asked again from the event loop, less often as the wait goes on: the
    // holder may be a commit of this very thread, which ends through it.
    m_lockDeadline = std::chrono::steady_clock::now() + m_commitLockWait;
    m_lockPause = std::chrono::milliseconds(5);
    QTimer::singleShot(0, this, &ProjectChangeMgr::retryLock);
}

void ProjectChangeMgr::retryLock()
{
    if (m_commitState != CommitRunning || !m_pendingLock)
        return;
    if (settledLockAttempt())
        return;
    if (m_cancelToken->isCanceled()) {
        lockFailed(tr("The commit was cancelled while it waited for another commit on the application %1.")
                       .arg(applicationTree().absolutePath()));
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= m_lockDeadline) {
        lockFailed(m_pendingLock->timeoutText(m_commitLockWait));
        return;
    }
    const auto pause = std::chrono::ceil<std::chrono::milliseconds>(
        std::min<std::chrono::steady_clock::duration>(m_lockPause, m_lockDeadline - now));
    m_lockPause = std::min(m_lockPause * 2, std::chrono::milliseconds(200));
    QTimer::singleShot(pause, this, &ProjectChangeMgr::retryLock);
}

bool ProjectChangeMgr::settledLockAttempt()
{
    QString why;
    switch (m_pendingLock->tryTake(why)) {
    case ApplicationCommitLock::Attempt::Taken:
        lockTaken();
        return true;
    case ApplicationCommitLock::Attempt::Failed:
        lockFailed(why);
        return true;
    case ApplicationCommitLock::Attempt::Busy:
        break;
    }
    return false;
}

void ProjectChangeMgr::lockTaken()
{
    if (m_pendingLock)
        m_applicationLock = std::move(m_pendingLock);
    const QString cachePath = cacheFilePath();
    // The cache lies in the project, which may be a clone: removed through its handle.
    if (!isGetAppInfoCacheInvalid(cachePath) && QFileInfo::exists(cachePath))
        removeFromTree(m_project.projectDir().absolutePath(), cachePath);
    startCommit();
}

void ProjectChangeMgr::lockFailed(const QString &why)
{
    m_pendingLock.reset();
    m_errors.append(QueryAPIError(LoggingLevels::ERROR, why));
    // Posted, as every end is.
    QTimer::singleShot(0, this, [this] { finishCommit(false); });
}

void ProjectChangeMgr::startCommit()
{
    if (m_assetMgr)
        m_completionConnection = connect(m_assetMgr.get(), &AssetMgr::allAssetsComplete, this,
                                         &ProjectChangeMgr::onAllAssetsComplete, Qt::QueuedConnection);
    logStart(m_baseLevel,
             tr("Starting to commit changes to the filesystem and project '%1'.").arg(m_project.projectName()));
    const std::shared_ptr<ISettings> settings = environmentSettings();
    const auto request = [&](const AssetRequestPtr &asset) {
        if (m_assetMgr)
            m_assetMgr->requestAsset(asset, settings, m_gitQuietPolicy, m_cancelToken);
    };

    // Every step runs; only the fetch depends on their results.
    bool ok = applyBspFolderChanges();
    for (const AssetRequestPtr &asset : directAssets() + indirectAssets()) {
        request(asset);
        if (asset->isBsp() && asset->locationKind() == LocalLocation)
            m_localBspAssets.append(asset);
    }
    for (const AssetRequestPtr &asset : std::as_const(m_removedAssets))
        ok = removeLvxFile(asset) && ok;
    ok = removeRedundantLvxFiles() && ok;
    for (const AssetRequestPtr &asset : std::as_const(m_addedAssets)) {
        writeLvxFile(asset);
        request(asset);
    }
    for (const AssetRequestPtr &asset : std::as_const(m_updatedAssets)) {
        const AssetRequestPtr current = currentRequest(asset->repoName());
        if (current && !current->dependencyType())
            ok = removeLvxFile(current) && ok;
        writeLvxFile(asset);
        request(asset);
    }
    ok = copyImportedBsps() && ok;

    if (ok && m_assetMgr) {
        m_assetMgr->fetchProjectAssets();
        return;
    }
    if (ok) {
        // Without an asset manager there is nothing to fetch.
        QTimer::singleShot(0, this, [this] { onAllAssetsComplete(true); });
        return;
    }
    // Posted, so that the end never comes before commit() has returned or
    // entered its loop.
    QTimer::singleShot(0, this, [this] { finishCommit(false); });
}

void ProjectChangeMgr::onAllAssetsComplete(bool success)
{
    QObject::disconnect(m_completionConnection);
    // A commit that already ended (e.g. in stage 1) takes no late completion.
    if (m_commitState != CommitRunning)
        return;
    if (!success) {
        finishCommit(false);
        return;
    }
    continueAfterFetch();
}

void ProjectChangeMgr::continueAfterFetch()
{
    const bool installed = installLocalBspAssets();
    const bool target = setTargetInMakefile();
    unlockPromotedAssets();
    const bool history = writeLatestLockFile();
    const bool scanned = m_project.rescan(m_errors);
    const bool exported = copyExportedContent();
    if (!m_pendingTarget.isEmpty())
        m_project.setTarget(m_pendingTarget);
    if (!(installed && target && history && scanned && exported)) {
        finishCommit(false);
        return;
    }

    writeLvxMk(nullptr);
    m_reloadEnvironment = std::make_unique<AppEnvironment>(&m_logger, &m_errors, reloadTimeout, false, nullptr,
                                                           m_toolsDir, environmentSettings());
    m_reloadReadyConnection = connect(m_reloadEnvironment.get(), &AppEnvironment::dataReady, this,
                                      [this] { reloadDone(true); });
    m_reloadErrorConnection = connect(m_reloadEnvironment.get(), &AppEnvironment::errorOccurred, this,
                                      [this] { reloadDone(false); });
    if (!m_reloadEnvironment->start(m_project.projectDir(), {}))
        finishCommit(false);
}

void ProjectChangeMgr::reloadDone(bool success)
{
    QObject::disconnect(m_reloadReadyConnection);
    QObject::disconnect(m_reloadErrorConnection);
    if (!success || !m_reloadEnvironment) {
        finishCommit(false);
        return;
    }
    if (!m_reloadEnvironment->applyProjectVariables(m_project)) {
        finishCommit(false);
        return;
    }
    if ((static_cast<LoadFlags>(m_loadFlags) & LoadFlags::ASSET_REFS) == LoadFlags::NONE) {
        finishCommit(finishReload());
        return;
    }
    auto *loader = new AssetRefLoader(m_gitJobMgr, &m_project, &m_errors, this);
    connect(
        loader, &AssetRefLoader::loadReferencesFinished, this,
        [this, loader] {
            m_project.setAssetReferences(loader->references());
            loader->deleteLater();
            finishCommit(finishReload());
        },
        Qt::QueuedConnection);
    loader->loadReferences();
}

bool ProjectChangeMgr::finishReload()
{
    reloadWorkingState();
    bool files = true;
    const std::shared_ptr<AppInfo> application = m_project.application().lock();
    if (application) {
        std::shared_ptr<IToolDb> toolDb;
        if (ILumivexEnv *env = environment()) {
            try {
                toolDb = env->toolDb();
            } catch (const std::runtime_error &) {
                // No tools loaded: lvx.mk goes without editor targets.
            }
        }
        files = writeLvxMk(toolDb);
        if (toolDb)
            files = writeAppMk(toolDb) && files;
        m_addedAssets.clear();
        m_updatedAssets.clear();
        m_removedAssets.clear();
        const QString cachePath = cacheFilePath();
        if (!isGetAppInfoCacheInvalid(cachePath) && m_reloadEnvironment) {
            const QString canonical = m_project.projectDir().canonicalPath();
            const QString key = QFileInfo(canonical.isEmpty() ? m_project.projectDir().absolutePath() : canonical)
                                    .fileName();
            const auto &projects = m_reloadEnvironment->projects();
            const AppProjectDataSet data = projects.contains(key)
                                               ? projects.value(key)
                                               : projects.value(m_project.projectDir().dirName());
            m_project.setDataSet(data);
            if (const WholeFileResult written = data.writeCache(cachePath); !written.ok())
                m_logger.writeMessage(LoggingLevels::WARNING, 0,
                                      AppProjectDataSet::cacheNotWrittenText(cachePath, written));
        }
    }
    return files && m_errors.errorCount() == 0;
}

void ProjectChangeMgr::finishCommit(bool success)
{
    if (m_commitState != CommitRunning)
        return;
    // Released later: this may run inside one of its signals.
    if (m_reloadEnvironment) {
        m_reloadEnvironment.release()->deleteLater();
    }
    QObject::disconnect(m_completionConnection);
    logFinish(m_baseLevel,
              success ? tr("Successfully committed changes to the project '%1'.").arg(m_project.projectName())
                      : tr("Failed to commit changes to the project '%1'.").arg(m_project.projectName()),
              success);
    m_commitState = success ? CommitSucceeded : CommitFailed;
    // Let go before the signal: its receiver may start the next commit.
    unlockApplication();
    emit commitDone(success);
    if (m_eventLoop)
        m_eventLoop->quit();
}

bool ProjectChangeMgr::copyImportedBsps()
{
    bool ok = true;
    for (const CustomBspImport &import : std::as_const(m_customBspImports)) {
        const QString target = withoutTargetPrefix(import.name.isEmpty() ? import.folder.dirName() : import.name);
        const QDir destination(m_project.bspsDir().absoluteFilePath(boardFolderPrefix() + target));
        // The name becomes a folder of the bsps folder and make text.
        if (!isSafeBoardName(target)) {
            reportInvalidBoardName(target);
            ok = false;
            continue;
        }
        const auto copyFailed = [&](const QString &why) {
            m_errors.append(QueryAPIError(LoggingLevels::ERROR, tr("Failed to copy files from %1 to %2")
                                                                    .arg(import.folder.path(), destination.path())));
            if (!why.isEmpty())
                m_errors.append(QueryAPIError(LoggingLevels::ERROR, why));
            ok = false;
        };
        // The copy takes a missing source for an empty one; a board folder
        // gone since it was queued must not count as imported.
        if (!QFileInfo(import.folder.absolutePath()).isDir()) {
            copyFailed({});
            continue;
        }
        // A bsps folder of a cloned project may be a link: nothing is
        // copied, replaced or removed where it leads.
        if (!mayChangeInside(applicationTree(), destination.absolutePath())) {
            copyFailed({});
            continue;
        }
        TreeResult opened;
        const OutsideTree bsps = openFolderOfTree(applicationTree(), m_project.bspsDir(), true, opened);
        if (!bsps.isOpen()) {
            copyFailed(opened.describe());
            continue;
        }
        // The board is put together beside its place and swapped in whole, so
        // that a failed or killed copy leaves the project's board as it was
        // (see StagedBoardFolder).
        StagedBoardFolder board(bsps, boardFolderPrefix() + target, m_removeTree);
        if (!recoverBoardFolder(board)) {
            ok = false;
            continue;
        }
        const QDir staging = board.staging();
        // Anything but a folder in the board's place is no board to take
        // over: the rename into a free place refuses it below.
        const bool replacing = bsps.type(board.folderName()) == TreeEntryType::Folder;
        TreeResult copied;
        const OutsideTree stagingTree = board.makeStaging(copied);
        if (!stagingTree.isOpen()) {
            copyFailed(copied.describe());
            continue;
        }
        if (replacing)
            copied = copyFolderTree(destination.absolutePath(), stagingTree, TreeCopyMode::KeepExisting);
        if (copied.ok())
            copied = copyFolderTree(import.folder.absolutePath(), stagingTree, TreeCopyMode::Replace);
        if (!copied.ok()) {
            board.discard();
            copyFailed(copied.describe());
            continue;
        }
        // Template files only while every import so far went well.
        if (ok && m_project.applicationKind() == 2
            && !copyBspTemplatesInto(boardFolderPrefix() + target, staging, destination.absolutePath())) {
            board.discard();
            ok = false;
            continue;
        }
        // The board's own edits are kept in a backup before it is set aside.
        if (replacing && !backUpBeforeRemoval(destination, tr("A backup of the replaced BSP has been created at %1"))) {
            board.discard();
            ok = false;
            continue;
        }
        // A board that came to stand there since is no board backed up here:
        // it is never set aside.
        QString why;
        if (!(replacing ? board.putInPlace(why) : board.putInFreePlace(why))) {
            board.discard();
            copyFailed(why);
            continue;
        }
        // What stays of the old board the next commit deletes.
        if (replacing && !board.removeReplaced(why)) {
            m_errors.append(QueryAPIError(LoggingLevels::ERROR, tr("cannot recursively remove directory '%1'")
                                                                    .arg(destination.absolutePath())));
            m_errors.append(QueryAPIError(LoggingLevels::ERROR, why));
            ok = false;
        }
    }
    m_customBspImports.clear();
    return ok;
}

bool ProjectChangeMgr::copyExportedContent()
{
    bool ok = true;
    for (const auto &instance : m_project.assetInstances()) {
        const AssetRequestPtr request = m_project.requestForDir(instance->directory());
        if (!request)
            continue;
        const QDir source(instance->directory().absoluteFilePath(QStringLiteral("export")));
        const QDir destination(m_project.importsDir().absoluteFilePath(request->repoName()));
        const auto copyFailed = [&] {
            m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                          tr("Unable to copy exported content from middleware into the project."
                                             "Trying to copy from %1 to %2.")
                                              .arg(source.absolutePath(), destination.absolutePath())));
            ok = false;
        };
        const auto failedOn = [&](const TreeResult &why) {
            m_errors.append(QueryAPIError(LoggingLevels::ERROR, why.describe()));
            copyFailed();
        };
        // The asset is a fetched tree, reached through the project's tree
        // when it lies in the project: a link on its way (a cloned project's
        // "libs") is refused, never followed to a folder of the user's.
        TreeResult opened;
        const WriteTree holder = openWriteTree(m_project.projectDir().absolutePath(),
                                               instance->directory().absolutePath(), false, opened);
        const OutsideTree asset = holder.isOpen() ? holder.tree.folder(holder.folder, &opened) : OutsideTree();
        if (!asset.isOpen()) {
            if (opened.refused)
                failedOn(opened);
            continue;
        }
        // Its export folder is taken from the asset's handle, and a link
        // there (to a folder of the user's, or back up the tree) is refused.
        // A file, fifo or device of that name is no export folder: there is
        // nothing to copy, as when it is missing.
        if (const TreeEntryType type = asset.type(exportFolderName);
            type != TreeEntryType::Folder && type != TreeEntryType::Link)
            continue;
        const OutsideTree exported = asset.folder(exportFolderName, &opened);
        if (!exported.isOpen()) {
            failedOn(opened);
            continue;
        }
        // The repository name comes from the request file and names a folder
        // that is replaced.
        if (!isSafePathSegment(request->repoName())) {
            copyFailed();
            continue;
        }
        // An imports folder of a cloned project may be a link: nothing is
        // removed, copied or written where it leads.
        if (!resolvesInsideFolder(m_project.projectDir().absolutePath(), destination.absolutePath())) {
            m_errors.append(QueryAPIError(LoggingLevels::ERROR, tr("%1: refused, the folder leads out of %2 through a link")
                                                                    .arg(destination.absolutePath(),
                                                                         m_project.projectDir().absolutePath())));
            copyFailed();
            continue;
        }
        if (destination.exists()) {
            // A checksum file that is refused records nothing, as one that
            // cannot be read.
            const WholeFileRead checksum = readWholeFile(checksumFilePath(destination), readcaps::checksumText);
            const QString recorded = checksum.ok() ? textLines(checksum.bytes).value(0) : QString();
            // Content too deep to checksum is never taken as current: the
            // copy would fail on it too, so the copy in place stays.
            TreeResult walked;
            const QString exportedChecksum = directoryChecksum(exported, {}, &walked);
            if (!walked.ok()) {
                failedOn(walked);
                continue;
            }
            if (recorded == exportedChecksum)
                continue;
            // A copy that cannot be checksummed whole counts as modified: an
            // edit deep inside it is never removed without a backup.
            const QString copyChecksum = directoryChecksum(destination);
            if ((copyChecksum.isEmpty() || recorded != copyChecksum)
                && !backUpBeforeRemoval(destination,
                                        tr("The previous exported content was modified. The modified directory "
                                           "has been saved as %1"))) {
                ok = false;
                continue;
            }
            if (!removeChecksumFile(destination)) {
                ok = false;
                continue;
            }
            QString why;
            if (m_removeTree(destination, why) != TreeRemoved) {
                m_errors.append(QueryAPIError(LoggingLevels::ERROR, tr("cannot recursively remove directory '%1'")
                                                                        .arg(destination.absolutePath())));
                ok = false;
                continue;
            }
        }
        TreeResult copied;
        const OutsideTree target = OutsideTree::openMade(destination.absolutePath(), &copied);
        if (target.isOpen())
            copied = copyTreeFolder(exported, {}, target, {}, TreeCopyMode::KeepExisting);
        if (copied.ok())
            writeChecksumFile(destination);
        else
            copyFailed();
    }
    return ok;
}

} // namespace varentek::lvx::lvxqueryapi
