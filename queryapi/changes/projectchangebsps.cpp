// The board requests of the change manager and the commit steps that apply
// them to the bsps folder.
#include "queryapi/changes/projectchangemgr.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/app/bspinstance.h"
#include "queryapi/app/directorytreeremoval.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/changes/boardnames.h"
#include "queryapi/changes/fetchedboarddownload.h"
#include "queryapi/changes/stagedboardfolder.h"
#include "queryapi/contentlocations.h"
#include "queryapi/contentpathcheck.h"
#include "queryapi/filehelpers.h"
#include "queryapi/outsidetreecopy.h"
#include "queryapi/outsidetree.h"
#include "queryapi/outsidetreecompare.h"
#include "queryapi/queryapierror.h"

#include <QFile>

#include <cerrno>

namespace varentek::lvx::lvxqueryapi {

bool ProjectChangeMgr::importCustomBsp(const QDir &folder, QString &name)
{
    if (!folder.exists()) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                      tr("The source folder for the custom BSP doesn't exist. Looking for : %1")
                                          .arg(folder.absolutePath())));
        return false;
    }
    name = withoutTargetPrefix(name.isEmpty() ? folder.dirName() : name);
    if (!folder.dirName().startsWith(boardFolderPrefix())) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                      tr("The source folder for the custom BSP (%1) is named incorrectly. It must "
                                         "start with TARGET_. ")
                                          .arg(folder.absolutePath())));
        return false;
    }
    // The name becomes the folder "bsps/TARGET_<name>" and make text.
    if (!isSafeBoardName(name)) {
        reportInvalidBoardName(name);
        return false;
    }
    m_customBspImports.append({folder, name});
    return true;
}

void ProjectChangeMgr::cancelCustomBspImport(const QDir &folder, const QString &name)
{
    for (qsizetype i = 0; i < m_customBspImports.size(); ++i) {
        if (m_customBspImports.at(i).folder == folder && m_customBspImports.at(i).name == name) {
            m_customBspImports.removeAt(i);
            return;
        }
    }
}

void ProjectChangeMgr::addBspCopy(const QDir &folder, const QString &name)
{
    m_customBspImports.append({folder, withoutTargetPrefix(name.isEmpty() ? folder.dirName() : name)});
}

QList<std::pair<QDir, QString>> ProjectChangeMgr::bspCopies() const
{
    QList<std::pair<QDir, QString>> copies;
    for (const CustomBspImport &import : m_customBspImports)
        copies.append({import.folder, import.name});
    return copies;
}

bool ProjectChangeMgr::isInAppBsp(const BspInstance &bsp) const
{
    return QDir(QFileInfo(bsp.directory().absolutePath()).absolutePath()) == m_project.bspsDir();
}

bool ProjectChangeMgr::isBspNameTaken(const QString &name) const
{
    // An in-app board carries the name, or will after its rename.
    const std::shared_ptr<BspInstance> named = findBspInstanceByName(name);
    if (named && isInAppBsp(*named))
        return true;
    const QString path = m_project.bspsDir().absoluteFilePath(boardFolderPrefix() + name);
    const QFileInfo folder(path);
    if (!folder.exists() && !folder.isSymLink())
        return false;
    // A folder that the commit removes or renames first is free by then.
    if (m_bspFoldersToRemove.contains(QDir(QDir::cleanPath(path))))
        return false;
    const std::shared_ptr<BspInstance> board = m_bspsByPath.value(path);
    return !board || board->name() == name;
}

bool ProjectChangeMgr::renameBsp(const std::shared_ptr<BspInstance> &bsp, const QString &name)
{
    const QDir folder = bsp->directory();
    const QString folderPath = folder.absolutePath();
    const QString targetName = boardFolderPrefix() + name;
    if (m_bspFoldersToRemove.contains(folder)) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, tr("%1: Cannot rename removed BSP").arg(folderPath)));
        return false;
    }
    if (!m_bspsByPath.contains(folderPath)) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, tr("%1: BSP not found in project").arg(folderPath)));
        return false;
    }
    if (!isInAppBsp(*bsp)) {
        m_errors.append(
            QueryAPIError(LoggingLevels::ERROR, tr("%1: Only in-app BSPs can be renamed").arg(folderPath)));
        return false;
    }
    if (!isSafeBoardName(name)) {
        reportInvalidBoardName(name);
        return false;
    }
    if (folder.dirName() == targetName) {
        m_bspsByPath.insert(folderPath, bsp->cloneWithName(name));
        return true;
    }
    if (bsp->name() == name)
        return true;
    if (QFileInfo::exists(QFileInfo(folderPath).absolutePath() + QLatin1Char('/') + targetName)
        || findBspInstanceByName(name)) {
        m_errors.append(
            QueryAPIError(LoggingLevels::ERROR,
                          tr("%1: Cannot rename BSP because the name '%2' is already in use").arg(folderPath, name)));
        return false;
    }
    m_bspsByPath.insert(folderPath, bsp->cloneWithName(name));
    return true;
}

void ProjectChangeMgr::removeBsp(const QDir &folder)
{
    const QDir cleaned(QDir::cleanPath(folder.absolutePath()));
    if (!cleaned.exists()) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                      tr("%1: Cannot remove BSP: directory does not exist").arg(cleaned.path())));
        return;
    }
    if (m_bspFoldersToRemove.contains(cleaned))
        return;
    m_bspFoldersToRemove.append(cleaned);
    m_bspsByPath.remove(cleaned.path());
}

OutsideTree ProjectChangeMgr::openFolderOfTree(const QDir &root, const QDir &folder, bool make,
                                               TreeResult &result) const
{
    const QString treePath = writeTreeOfFolder(root.absolutePath(), folder.absolutePath());
    OutsideTree tree = OutsideTree::open(treePath, &result);
    const std::optional<QByteArray> relative = OutsideTree::relativeNameOf(treePath, folder.absolutePath());
    if (!tree.isOpen() || !relative)
        return tree;
    if (make) {
        result = tree.makeFolders(*relative);
        if (!result.ok())
            return {};
    }
    return tree.folder(*relative, &result);
}

bool ProjectChangeMgr::applyBspFolderChanges()
{
    // What a killed run left half done is set right before anything else.
    bool ok = recoverInterruptedBspChanges();
    QList<QDir> notRemoved;
    for (const QDir &folder : std::as_const(m_bspFoldersToRemove)) {
        // The folder itself may be a link, which goes alone; one that lies
        // below a link leading out of the application is the user's.
        if (!mayChangeInside(applicationTree(), QFileInfo(folder.absolutePath()).absolutePath())) {
            notRemoved.append(folder);
            ok = false;
            continue;
        }
        bool inPlace = false;
        if (!removeBoardFolder(folder, inPlace)) {
            ok = false;
            if (inPlace)
                notRemoved.append(folder);
        }
    }
    m_bspFoldersToRemove = notRemoved;
    return renameBspFolders() && ok;
}

bool ProjectChangeMgr::removeBoardFolder(const QDir &folder, bool &inPlace)
{
    inPlace = true;
    const QString path = folder.absolutePath();
    const auto removalFailed = [&](const QString &why) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, tr("Unable to open remove the folder %1.").arg(path)));
        if (!why.isEmpty())
            m_errors.append(QueryAPIError(LoggingLevels::ERROR, why));
    };
    const QDir parentDir(QFileInfo(path).absolutePath());
    TreeResult opened;
    const OutsideTree parent = openFolderOfTree(applicationTree(), parentDir, false, opened);
    if (!parent.isOpen()) {
        removalFailed(opened.describe());
        return false;
    }
    const QByteArray name = QFile::encodeName(folder.dirName());
    const TreeEntryType type = parent.type(name);
    // Gone already: an earlier run set it aside, and recovery deleted it.
    if (type == TreeEntryType::Missing) {
        inPlace = false;
        return true;
    }
    if (!backUpBeforeRemoval(folder, tr("A backup of a removed BSP has been created at %1")))
        return false;
    QString why;
    // A board of the bsps folder leaves its place whole, before a file of it
    // is deleted, so that no part of it ever stands as a board: see
    // StagedBoardFolder. Elsewhere, and for a link (which goes alone), the
    // entry is deleted in place.
    if (type != TreeEntryType::Folder || !isSamePath(parentDir.absolutePath(), m_project.bspsDir().absolutePath())) {
        if (m_removeTree(folder, why) != TreeRemoved) {
            removalFailed(why);
            return false;
        }
        inPlace = false;
        return true;
    }
    StagedBoardFolder board(parent, folder.dirName(), m_removeTree);
    if (!board.setAsideForRemoval(why)) {
        removalFailed(why);
        return false;
    }
    // Once set aside the board is removed for the project; what a failure
    // leaves of it the next commit deletes.
    inPlace = false;
    if (!board.finishRemoval(why)) {
        removalFailed(why);
        m_errors.append(QueryAPIError(LoggingLevels::INFO,
                                      tr("What is left of the removed BSP %1 is deleted at the next commit.").arg(path)),
                        true);
        return false;
    }
    return true;
}

bool ProjectChangeMgr::renameBspFolders()
{
    bool ok = true;
    const QList<std::shared_ptr<BspInstance>> instances = bspInstances();
    for (const std::shared_ptr<BspInstance> &instance : instances) {
        const QString name = instance->name();
        const QString folderPath = instance->directory().absolutePath();
        const QString oldName = withoutTargetPrefix(QFileInfo(folderPath).fileName());
        if (!isInAppBsp(*instance) || oldName == name)
            continue;
        if (!isSafeBoardName(name)) {
            reportInvalidBoardName(name);
            ok = false;
            continue;
        }
        const QString renameFailed = tr("%1: Failed to rename BSP to %2: %3");
        if (!mayChangeInside(applicationTree(), m_project.bspsDir().absolutePath())) {
            ok = false;
            continue;
        }
        TreeResult opened;
        const OutsideTree bsps = openFolderOfTree(applicationTree(), m_project.bspsDir(), false, opened);
        const QByteArray from = QFile::encodeName(QFileInfo(folderPath).fileName());
        const QByteArray to = QFile::encodeName(boardFolderPrefix() + name);
        if (!bsps.isOpen()) {
            m_errors.append(QueryAPIError(LoggingLevels::ERROR, renameFailed.arg(folderPath, QString::fromUtf8(to),
                                                                                 opened.describe())));
            ok = false;
            continue;
        }
        if (bsps.type(from) != TreeEntryType::Folder && bsps.type(to) != TreeEntryType::Missing)
            continue; // an earlier commit renamed it
        const TreeResult renamed = bsps.rename(from, to, TreeRenameMode::NoReplace);
        if (!renamed.ok()) {
            m_errors.append(QueryAPIError(LoggingLevels::ERROR, renameFailed.arg(folderPath, QString::fromUtf8(to),
                                                                                 renamed.describe())));
            ok = false;
            continue;
        }
        if (oldName == activeTarget())
            setActiveTarget(name, false);
    }
    return ok;
}

bool ProjectChangeMgr::installLocalBspAssets()
{
    const std::shared_ptr<AppInfo> application = m_project.application().lock();
    if (!application || m_project.applicationKind() != 2)
        return true;
    bool ok = true;
    for (const AssetRequestPtr &request : std::as_const(m_localBspAssets)) {
        QString name = m_bspNameByRepo[request->repoName()];
        if (name.isEmpty())
            name = bspFolderName(*request);
        // Both names come from a fetched board and name folders that are
        // written and deleted.
        if (!isSafeBoardName(request->repoName()) || !isSafeBoardName(name)) {
            if (isSafeBoardName(request->repoName()))
                reportInvalidBoardName(name);
            else
                reportInvalidRepositoryName(request->repoName());
            ok = false;
            continue;
        }
        const QString fetchedPath = m_project.libsDir().absoluteFilePath(request->repoName());
        const QString installedPath = m_project.bspsDir().absoluteFilePath(boardFolderPrefix() + name);
        // Either folder of a cloned project may be a link: nothing is
        // copied or removed where it leads.
        if (!mayChangeInside(m_project.projectDir(), fetchedPath)
            || !mayChangeInside(applicationTree(), installedPath)) {
            ok = false;
            continue;
        }
        TreeResult opened;
        const OutsideTree libs = openFolderOfTree(m_project.projectDir(), m_project.libsDir(), false, opened);
        if (!libs.isOpen() && opened.error != ENOENT) {
            m_errors.append(QueryAPIError(LoggingLevels::ERROR, opened.describe()));
            ok = false;
            continue;
        }
        const FetchedBoardDownload download(libs, request->repoName(), boardFolderPrefix() + name, m_removeTree);
        // An interrupted install that recovery could not set right is left
        // as it is for the next commit, request and all.
        if (libs.isOpen() && !download.isDownloaded() && download.isHidden()) {
            m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                          tr("Unable to finish an interrupted change of the BSP %1: %2")
                                              .arg(installedPath, download.hiddenPath())));
            ok = false;
            continue;
        }
        // The request and the download stay until the board stands whole in
        // its place: the next commit tries again from them.
        if (libs.isOpen() && download.isDownloaded()) {
            const OutsideTree bsps = openFolderOfTree(applicationTree(), m_project.bspsDir(), true, opened);
            if (!bsps.isOpen()) {
                m_errors.append(QueryAPIError(LoggingLevels::ERROR, tr("Failed to copy files from %1 to %2")
                                                                        .arg(fetchedPath, installedPath)));
                m_errors.append(QueryAPIError(LoggingLevels::ERROR, opened.describe()));
                ok = false;
                continue;
            }
            if (!installFetchedBsp(*request, name, bsps, download)) {
                ok = false;
                continue;
            }
        }
        ok = finishInstall({request}, libs.isOpen() ? &download : nullptr) && ok;
    }
    return ok;
}

bool ProjectChangeMgr::installFetchedBsp(const AssetRequest &request, const QString &name, const OutsideTree &bsps,
                                         const FetchedBoardDownload &download)
{
    StagedBoardFolder board(bsps, boardFolderPrefix() + name, m_removeTree);
    const QDir installed = board.destination();
    const QDir staging = board.staging();
    if (!recoverBoardFolder(board))
        return false;
    const auto copyFailed = [&](const QString &why) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, tr("Failed to copy files from %1 to %2")
                                                                .arg(download.path(), installed.path())));
        if (!why.isEmpty())
            m_errors.append(QueryAPIError(LoggingLevels::ERROR, why));
        return false;
    };
    // The download is prepared in the copy, so that it stays as fetched.
    TreeResult copied;
    const OutsideTree stagingTree = board.makeStaging(copied);
    if (!stagingTree.isOpen())
        return copyFailed(copied.describe());
    if (copied = copyFolderTree(download.path(), stagingTree, TreeCopyMode::KeepExisting); !copied.ok()) {
        board.discard();
        return copyFailed(copied.describe());
    }
    const std::shared_ptr<BspInstance> bsp = BspInstance::fromDirectory(m_errors, staging);
    if (!bsp || !bsp->cloneFromDownload(request, environment(), m_latestLockMgr, name == activeTarget(), name)
        || !copyBspTemplatesInto(request.repoName(), staging, installed.absolutePath())) {
        board.discard();
        return false;
    }
    // The board is whole: from this rename on it counts as installed (see
    // FetchedBoardDownload).
    if (const TreeResult hidden = download.hide(); !hidden.ok()) {
        board.discard();
        return copyFailed(hidden.describe());
    }
    // Put in place only while nothing stands there, checked by the rename
    // itself: a folder that came there meanwhile is never set aside.
    QString why;
    if (!board.putInFreePlace(why)) {
        // A board put in place by a run that kept no hidden download (an
        // older one) and stopped before its download went is this very
        // board; any other board there is the user's.
        const bool standing = bsps.type(board.folderName()) != TreeEntryType::Missing;
        const bool same = bsps.type(board.folderName()) == TreeEntryType::Folder
                          && compareFolders(bsps, board.folderName(), bsps, board.stagingName()).same;
        if (!same) {
            // The staging folder stays while the download has no name back:
            // recovery then sees the board was never put in place.
            const TreeResult restored = download.restore();
            if (restored.ok())
                board.discard();
            if (!standing) {
                copyFailed(why);
            } else {
                m_errors.append(QueryAPIError(
                    LoggingLevels::ERROR,
                    tr("Cannot install the BSP '%1': the folder %2 already exists. The downloaded BSP stays in %3 "
                       "until that folder is renamed or removed.")
                        .arg(name, installed.absolutePath(), download.path())));
            }
            if (!restored.ok())
                m_errors.append(QueryAPIError(LoggingLevels::ERROR, restored.describe()));
            return false;
        }
        board.discard();
    }
    if (request.targetName() == activeTarget())
        setActiveTarget(name, false);
    return true;
}

bool ProjectChangeMgr::finishInstall(const AssetRequestList &requests, const FetchedBoardDownload *download)
{
    // The request goes first: a download without it is nothing to install.
    bool ok = true;
    for (const AssetRequestPtr &request : requests)
        ok = removeLvxFile(request) && ok;
    QString why;
    if (ok && download && !download->removeHidden(why)) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                      tr("cannot recursively remove directory '%1'").arg(download->hiddenPath())));
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, why));
        ok = false;
    }
    return ok;
}

bool ProjectChangeMgr::recoverBoardFolder(StagedBoardFolder &board)
{
    const QString path = board.destination().absolutePath();
    const StagedBoardFolder::Recovery recovery = board.recover();
    if (recovery.removalFinished)
        m_errors.append(
            QueryAPIError(LoggingLevels::INFO, tr("An interrupted removal of the BSP %1 was completed.").arg(path)),
            true);
    if (!recovery.ok) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                      tr("Unable to finish an interrupted change of the BSP %1: %2")
                                          .arg(path, recovery.why)));
        return false;
    }
    QString done;
    switch (recovery.leftover) {
    case StagedBoardFolder::Leftover::UnfinishedCopy:
        done = tr("An unfinished copy of the BSP %1 was removed.");
        break;
    case StagedBoardFolder::Leftover::UnfinishedSwap:
        done = tr("An interrupted replacement of the BSP %1 was completed.");
        break;
    case StagedBoardFolder::Leftover::SetAsideBoard:
        done = tr("An interrupted replacement of the BSP %1 was taken back.");
        break;
    case StagedBoardFolder::Leftover::None:
    case StagedBoardFolder::Leftover::ReplacedBoard:
        break;
    }
    if (!done.isEmpty())
        m_errors.append(QueryAPIError(LoggingLevels::INFO, done.arg(path)), true);
    return true;
}

bool ProjectChangeMgr::recoverInterruptedBspChanges()
{
    // Hidden downloads first: the staging folder of a board whose download
    // is hidden is whole, not an unfinished copy.
    QStringList heldBoards;
    bool ok = recoverInstalledDownloads(heldBoards);
    const QDir bspsDir = m_project.bspsDir();
    TreeResult opened;
    const OutsideTree bsps = openFolderOfTree(applicationTree(), bspsDir, false, opened);
    if (!bsps.isOpen())
        return ok;
    const QStringList folders = StagedBoardFolder::interruptedFolders(bsps);
    if (folders.isEmpty() || !mayChangeInside(applicationTree(), bspsDir.absolutePath()))
        return folders.isEmpty() && ok;
    for (const QString &folder : folders) {
        // Only names this code makes; anything else hidden there is the user's.
        if (!folder.startsWith(boardFolderPrefix()) || !isSafeBoardName(withoutTargetPrefix(folder))
            || heldBoards.contains(folder))
            continue;
        StagedBoardFolder board(bsps, folder, m_removeTree);
        ok = recoverBoardFolder(board) && ok;
    }
    return ok;
}

AssetRequestList ProjectChangeMgr::boardRequestsNamed(const QString &repoName) const
{
    AssetRequestList found;
    for (const AssetRequestList *list : {&m_currentRequests, &m_addedAssets, &m_updatedAssets, &m_localBspAssets}) {
        for (const AssetRequestPtr &request : *list) {
            if (request->repoName() == repoName && request->isBsp() && !found.contains(request))
                found.append(request);
        }
    }
    return found;
}

bool ProjectChangeMgr::recoverInstalledDownloads(QStringList &heldBoards)
{
    TreeResult opened;
    const OutsideTree libs = openFolderOfTree(m_project.projectDir(), m_project.libsDir(), false, opened);
    const QList<FetchedBoardDownload::Leftover> leftovers
        = libs.isOpen() ? FetchedBoardDownload::leftovers(libs) : QList<FetchedBoardDownload::Leftover>();
    if (leftovers.isEmpty())
        return true;
    const OutsideTree bsps = openFolderOfTree(applicationTree(), m_project.bspsDir(), false, opened);
    bool ok = true;
    for (const FetchedBoardDownload::Leftover &leftover : leftovers) {
        // Only names this code makes; anything else hidden there is the user's.
        if (!isSafeBoardName(leftover.repoName) || !leftover.boardFolder.startsWith(boardFolderPrefix())
            || !isSafeBoardName(withoutTargetPrefix(leftover.boardFolder)))
            continue;
        const FetchedBoardDownload download(libs, leftover.repoName, leftover.boardFolder, m_removeTree);
        const QString boardPath = m_project.bspsDir().absoluteFilePath(leftover.boardFolder);
        // The board stands from this install once its staging folder went
        // into the free place, now or before the stop.
        bool installed = false;
        bool staged = false;
        if (bsps.isOpen()) {
            StagedBoardFolder board(bsps, leftover.boardFolder, m_removeTree);
            staged = bsps.type(board.stagingName()) == TreeEntryType::Folder;
            QString refused;
            installed = staged ? board.putInFreePlace(refused)
                               : bsps.type(board.folderName()) == TreeEntryType::Folder;
        }
        if (!installed) {
            // The install starts over from the request and its download.
            const TreeResult restored = download.restore();
            if (!restored.ok()) {
                // Its staging folder stays beside it: it tells the next
                // recovery that this board never stood.
                if (staged)
                    heldBoards.append(leftover.boardFolder);
                m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                              tr("Unable to finish an interrupted change of the BSP %1: %2")
                                                  .arg(boardPath, restored.describe())));
                ok = false;
                continue;
            }
            m_errors.append(QueryAPIError(LoggingLevels::INFO,
                                          tr("An interrupted installation of the BSP %1 was taken back.").arg(boardPath)),
                            true);
            continue;
        }
        // The install is finished, and its request no longer asks for a fetch.
        const AssetRequestList requests = boardRequestsNamed(leftover.repoName);
        if (!finishInstall(requests, &download)) {
            ok = false;
            continue;
        }
        for (AssetRequestList *queue : {&m_currentRequests, &m_addedAssets, &m_updatedAssets})
            queue->removeIf([&](const AssetRequestPtr &queued) { return requests.contains(queued); });
        m_errors.append(QueryAPIError(LoggingLevels::INFO,
                                      tr("An interrupted installation of the BSP %1 was completed.").arg(boardPath)),
                        true);
    }
    return ok;
}

bool ProjectChangeMgr::copyBspTemplates(const QString &folderName, const QString &destination)
{
    return copyBspTemplatesInto(folderName, QDir(destination), destination);
}

bool ProjectChangeMgr::copyBspTemplatesInto(const QString &folderName, const QDir &folder, const QString &destination)
{
    QDir base = m_project.projectDir();
    if (!m_project.isApplicationDir())
        base = QDir(QFileInfo(base.absolutePath()).absolutePath());
    const QDir templates(base.absoluteFilePath(QStringLiteral("templates")));
    const QString source = templates.absoluteFilePath(folderName);
    if (isSafePathSegment(folderName) && QFileInfo(source).isDir()) {
        // The board folder of a cloned application may be a link leading out.
        if (!mayChangeInside(base, folder.absolutePath())) {
            m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                          tr("Failed to copy files from %1 to %2").arg(source, destination)));
            return false;
        }
        // The template folder is reached from the application's handle: a
        // link there (or a linked templates folder) leads nowhere, so nothing
        // of the user's is copied into the board.
        TreeResult copied;
        const OutsideTree baseTree = OutsideTree::open(base.absolutePath(), &copied);
        const OutsideTree sourceTree =
            baseTree.isOpen() ? baseTree.folder("templates/" + QFile::encodeName(folderName), &copied) : OutsideTree();
        if (sourceTree.isOpen()) {
            const OutsideTree target = OutsideTree::openMade(folder.absolutePath(), &copied);
            if (target.isOpen())
                copied = copyTreeFolder(sourceTree, {}, target, {}, TreeCopyMode::Replace);
        }
        if (!copied.ok()) {
            m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                          tr("Failed to copy files from %1 to %2").arg(source, destination)));
            m_errors.append(QueryAPIError(LoggingLevels::ERROR, copied.describe()));
            return false;
        }
        logVerbose(0, tr("Copying template files from %1 to %2").arg(source, destination));
        return true;
    }
    if (templates.exists() && !templates.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        m_errors.append(QueryAPIError(
            LoggingLevels::WARNING,
            tr("'%1' contains template configuration files for some BSPs but not for '%2'. Therefore, manual "
               "configuration of the chosen BSP is likely required for the application to function as intended.")
                .arg(base.absolutePath(), folderName)));
    return true;
}

} // namespace varentek::lvx::lvxqueryapi
