// The board requests of the change manager and the commit steps that apply
// them to the bsps folder.
#include "queryapi/changes/projectchangemgr.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/app/bspinstance.h"
#include "queryapi/app/directorytreeremoval.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/changes/boardnames.h"
#include "queryapi/changes/stagedboardfolder.h"
#include "queryapi/contentlocations.h"
#include "queryapi/contentpathcheck.h"
#include "queryapi/filehelpers.h"
#include "queryapi/queryapierror.h"

#include <QFile>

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
        if (!backUpBeforeRemoval(folder, tr("A backup of a removed BSP has been created at %1"))) {
            notRemoved.append(folder);
            ok = false;
            continue;
        }
        QString why;
        if (m_removeTree(folder, why) != TreeRemoved) {
            m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                          tr("Unable to open remove the folder %1.").arg(folder.absolutePath())));
            notRemoved.append(folder);
            ok = false;
        }
    }
    m_bspFoldersToRemove = notRemoved;
    return renameBspFolders() && ok;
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
        const QString destination = m_project.bspsDir().absoluteFilePath(boardFolderPrefix() + name);
        if (!mayChangeInside(applicationTree(), m_project.bspsDir().absolutePath())) {
            ok = false;
            continue;
        }
        const bool folderExists = QFileInfo(folderPath).isDir();
        if (!folderExists && QFileInfo::exists(destination))
            continue; // an earlier commit renamed it
        QFile folder(folderPath);
        if (!folder.rename(destination)) {
            m_errors.append(QueryAPIError(LoggingLevels::ERROR, tr("%1: Failed to rename BSP to %2: %3")
                                                                    .arg(folderPath, boardFolderPrefix() + name,
                                                                         folder.errorString())));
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
        if (!isSafePathSegment(request->repoName()) || !isSafeBoardName(name)) {
            reportInvalidBoardName(isSafePathSegment(request->repoName()) ? name : request->repoName());
            ok = false;
            continue;
        }
        const QDir fetched(m_project.libsDir().absoluteFilePath(request->repoName()));
        const QDir installed(m_project.bspsDir().absoluteFilePath(boardFolderPrefix() + name));
        // Either folder of a cloned project may be a link: nothing is
        // copied or removed where it leads.
        if (!mayChangeInside(m_project.projectDir(), fetched.absolutePath())
            || !mayChangeInside(applicationTree(), installed.absolutePath())) {
            ok = false;
            continue;
        }
        // The request and the download stay until the board stands whole in
        // its place: the next commit tries again from them.
        if (fetched.exists() && !installFetchedBsp(*request, name, fetched)) {
            ok = false;
            continue;
        }
        if (request->locationKind() == LocalLocation)
            removeLvxFile(request);
    }
    return ok;
}

bool ProjectChangeMgr::installFetchedBsp(const AssetRequest &request, const QString &name, const QDir &fetched)
{
    StagedBoardFolder board(m_project.bspsDir(), boardFolderPrefix() + name, m_removeTree);
    const QDir installed = board.destination();
    const QDir staging = board.staging();
    if (!recoverBoardFolder(board))
        return false;
    const auto copyFailed = [&] {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                      tr("Failed to copy files from %1 to %2").arg(fetched.path(), installed.path())));
        return false;
    };
    // The download is prepared in the copy, so that it stays as fetched.
    if (!copyDirectoryRecursively(fetched, staging, false)) {
        board.discard();
        return copyFailed();
    }
    const std::shared_ptr<BspInstance> bsp = BspInstance::fromDirectory(m_errors, staging);
    if (!bsp || !bsp->cloneFromDownload(request, environment(), m_latestLockMgr, name == activeTarget(), name)
        || !copyBspTemplatesInto(request.repoName(), staging, installed.absolutePath())) {
        board.discard();
        return false;
    }
    // Put in place only while nothing stands there, checked by the rename
    // itself: a folder that came there meanwhile is never set aside.
    QString why;
    if (!board.putInFreePlace(why)) {
        const QFileInfo standing(installed.absolutePath());
        if (!standing.exists() && !standing.isSymLink()) {
            board.discard();
            return copyFailed();
        }
        // Only a run stopped after putting this very board in place leaves
        // it as this one; any other board there is the user's.
        const bool same = standing.isDir() && !standing.isSymLink()
                          && directoryChecksum(installed) == directoryChecksum(staging);
        board.discard();
        if (!same) {
            m_errors.append(QueryAPIError(
                LoggingLevels::ERROR,
                tr("Cannot install the BSP '%1': the folder %2 already exists. The downloaded BSP stays in %3 until "
                   "that folder is renamed or removed.")
                    .arg(name, installed.absolutePath(), fetched.absolutePath())));
            return false;
        }
    }
    if (request.targetName() == activeTarget())
        setActiveTarget(name, false);
    m_removeTree(fetched, why);
    return true;
}

bool ProjectChangeMgr::recoverBoardFolder(StagedBoardFolder &board)
{
    const QString path = board.destination().absolutePath();
    const StagedBoardFolder::Recovery recovery = board.recover();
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
    const QDir bsps = m_project.bspsDir();
    const QStringList folders = StagedBoardFolder::interruptedFolders(bsps);
    if (folders.isEmpty() || !mayChangeInside(applicationTree(), bsps.absolutePath()))
        return folders.isEmpty();
    bool ok = true;
    for (const QString &folder : folders) {
        // Only names this code makes; anything else hidden there is the user's.
        if (!folder.startsWith(boardFolderPrefix()) || !isSafeBoardName(withoutTargetPrefix(folder)))
            continue;
        StagedBoardFolder board(bsps, folder, m_removeTree);
        ok = recoverBoardFolder(board) && ok;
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
        if (!copyDirectoryRecursively(QDir(source), folder, true)) {
            m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                          tr("Failed to copy files from %1 to %2").arg(source, destination)));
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
