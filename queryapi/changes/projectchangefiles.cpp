// The file steps of a commit: the make file's TARGET line, ".lvx" files, the
// latest-locking history, lvx.mk and app.mk, backups and checksum files.
#include "queryapi/changes/projectchangemgr.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/app/assetrequestfiles.h"
#include "queryapi/app/directorytreeremoval.h"
#include "queryapi/app/latestlockmgr.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/changes/boardnames.h"
#include "queryapi/changes/folderbackup.h"
#include "queryapi/changes/makefiletext.h"
#include "queryapi/contentlocations.h"
#include "queryapi/contentpathcheck.h"
#include "queryapi/filehelpers.h"
#include "queryapi/manifestdb/manifestdb.h"
#include "queryapi/outsidetreesteps.h"
#include "queryapi/outsidetree.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/assetinstance.h"
#include "queryapi/tools/itooldb.h"
#include "queryapi/tools/program.h"
#include "queryapi/wholefileread.h"
#include "queryapi/wholefilewrite.h"

#include <QFile>
#include <QJsonObject>

#include <cerrno>

namespace varentek::lvx::lvxqueryapi {

namespace {

const QLatin1String projectLvxSuffix(".lvx");

// The path lvx.mk gives an asset: relative to the project, with "./" in
// front of one that stays inside it.
QString makeAssetPath(const QDir &projectDir, const QString &assetPath)
{
    // For a project in /w/app, an asset in /w/app/libs/x gives "libs/x" and becomes "./libs/x",
    // while one in /w/shared/x gives "../shared/x" and stays as it is. The test looks only at the
    // first character, so a folder such as ".cache/x" gets no "./" either. relativeFilePath() can
    // return an absolute path, for instance across Windows drives, and that too is passed on
    // unchanged.
    const QString relative = projectDir.relativeFilePath(assetPath);
    if (QDir::isRelativePath(relative) && !relative.startsWith(QLatin1Char('.')))
        return QStringLiteral("./") + relative;
    return relative;
}

} // namespace

// True means the caller may go on to remove the folder, which includes the cases with nothing to
// back up: a link, a plain file or a missing path. False means no archive exists and the folder
// must stay. infoText needs a %1, which takes the archive's path.
bool ProjectChangeMgr::backUpBeforeRemoval(const QDir &folder, const QString &infoText)
{
    // A link goes alone: what it leads to is not the project's to back up.
    const QFileInfo entry(folder.absolutePath());
    if (entry.isSymLink() || !entry.isDir())
        return true;
    TreeResult why;
    const QString archive = backupDirectory(folder, why);
    if (archive.isEmpty()) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                      tr("Unable to create a backup of %1, so it was not removed.")
                                          .arg(folder.absolutePath())));
        // The archive can be empty without a recorded tree error, so the cause is added only when
        // there is one.
        if (!why.ok())
            m_errors.append(QueryAPIError(LoggingLevels::ERROR, why.describe()));
        return false;
    }
    m_errors.append(QueryAPIError(LoggingLevels::INFO, infoText.arg(archive)), true);
    return true;
}

// Removes a folder only after its backup has succeeded; a failure of either step is put in
// m_errors here, so callers only carry the result on.
bool ProjectChangeMgr::removeAssetDirectory(const QDir &folder)
{
    // isDir() follows links, so a link to a folder goes on to the removal below, while a missing
    // path or a plain file counts as nothing to remove.
    if (!QFileInfo(folder.absolutePath()).isDir())
        return true;
    if (!backUpBeforeRemoval(folder, tr("A backup of a removed asset has been created at: %1")))
        return false;
    QString why;
    if (m_removeTree(folder, why) != TreeRemoved) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                      tr("cannot recursively remove directory '%1'").arg(folder.absolutePath())));
        return false;
    }
    return true;
}

// Gives the root folder that writes and removals below `folder` are held to. The handle-based
// calls in this class take their tree from here, so a check and the step after it must use the
// same project folder and target folder to agree on the root.
QDir ProjectChangeMgr::writeTreeOf(const QDir &folder) const
{
    return QDir(writeTreeOfFolder(m_project.projectDir().absolutePath(), folder.absolutePath()));
}

// Nothing is returned: a caller learns of a failed walk or a refused write only through m_errors.
void ProjectChangeMgr::writeChecksumFile(const QDir &folder)
{
    // Beside the copied folder, in the project's imports folder.
    const QString path = checksumFilePath(folder);
    // A copy that cannot be checksummed whole records nothing: without a
    // checksum file it counts as modified.
    TreeResult walked;
    const QString checksum = directoryChecksum(folder, &walked);
    if (!walked.ok()) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, walked.describe()));
        return;
    }
    const WholeFileResult written = writeWholeFileInTree(m_project.projectDir(), path,
                                                         (checksum + QLatin1Char('\n')).toLatin1());
    if (written.failedStep == WholeFileStep::Refused)
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, written.describe(path)));
}

QDir ProjectChangeMgr::applicationTree() const
{
    // A project that is the application is its own tree; any other takes the folder above it, as
    // setTargetInMakefile() does for common.mk. QFileInfo treats the last part of the path as a
    // file name, so /w/app/lib gives /w/app.
    if (m_project.isApplicationDir())
        return m_project.projectDir();
    return QDir(QFileInfo(m_project.projectDir().absolutePath()).absolutePath());
}

// Compares where `folder` really leads with the tree it should belong to. A refusal is reported
// here, so callers can return at once; removeLvxFile() adds a second error only to name the file
// it was after.
bool ProjectChangeMgr::mayChangeInside(const QDir &root, const QString &folder)
{
    const QString tree = writeTreeOfFolder(root.absolutePath(), folder);
    if (resolvesInsideFolder(tree, folder))
        return true;
    m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                  tr("%1: refused, the folder leads out of %2 through a link").arg(folder, tree)));
    return false;
}

bool ProjectChangeMgr::removeChecksumFile(const QDir &folder)
{
    // A folder of a cloned project may be a link: nothing is deleted where it leads.
    const QString path = checksumFilePath(folder);
    // The check is on the folder that holds the checksum file, not on the copied folder passed in.
    if (!mayChangeInside(m_project.projectDir(), QFileInfo(path).absolutePath()))
        return false;
    // Through the tree's handle, so that a link swapped in since the check leads nowhere.
    if (const TreeResult removed = removeFromTree(writeTreeOf(QFileInfo(path).dir()).absolutePath(), path);
        !removed.ok()) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, removed.describe()));
        return false;
    }
    return true;
}

// Returns true when there is nothing to do: no pending target, or one the project already has.
// Otherwise the make file is read whole, its target assignments are replaced in memory and the
// text is written back whole.
bool ProjectChangeMgr::setTargetInMakefile()
{
    if (m_pendingTarget.isEmpty() || m_pendingTarget == m_project.target())
        return true;
    // The name is about to become make file text, so it is checked before any file is looked for
    // or opened.
    if (!isMakeSafeWord(m_pendingTarget)) {
        reportInvalidBoardName(m_pendingTarget);
        return false;
    }
    QString path;
    // The folder the make file belongs to: the project's, or the
    // application's for its common.mk.
    QDir makefileTree = m_project.projectDir();
    if (m_project.isApplicationDir()) {
        // When no make file is found, the path falls back to "Makefile" in the project folder, so
        // that the error from the failed read still names a file.
        const QFileInfo found = findMakefile(m_project.projectDir());
        path = found.fileName().isEmpty() ? m_project.projectDir().absoluteFilePath(QStringLiteral("Makefile"))
                                          : found.absoluteFilePath();
    } else {
        // The path keeps its "/.." while the tree is cleaned: for /w/app/lib they are
        // /w/app/lib/../common.mk and /w/app.
        path = m_project.projectDir().absolutePath() + QStringLiteral("/../common.mk");
        makefileTree.setPath(QDir::cleanPath(m_project.projectDir().absolutePath() + QStringLiteral("/..")));
    }
    // Captures `path` by reference and returns false, so a failing step can report and leave in
    // one statement. It must stay below the branches that set the path.
    const auto fail = [&] {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                      tr("Unable to open the makefile to update the target. Make sure that the "
                                         "makefile exists and has read/writeable permissions. Makefile: %1.")
                                          .arg(path)));
        return false;
    };
    const WholeFileRead read = readWholeFile(path, readcaps::makefileText);
    // Only a file that could not be opened gets the general advice about existence and
    // permissions; other read failures describe themselves.
    if (read.failure == WholeFileRead::Failure::Open)
        return fail();
    if (!read.ok()) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, read.describe(path)));
        return false;
    }
    // A longer target name must not grow the make file past what it is read with.
    WholeFileOptions options;
    options.readCap = readcaps::makefileText;
    const WholeFileResult written
        = writeWholeFileInTree(makefileTree, path, replaceTargetAssignments(read.bytes, m_pendingTarget), options);
    // Each failed write gives the general message; a refused one adds its own reason, since
    // permissions would not explain it.
    if (!written.ok()) {
        fail();
        if (written.failedStep == WholeFileStep::Refused)
            m_errors.append(QueryAPIError(LoggingLevels::ERROR, written.describe(path)));
        return false;
    }
    return true;
}

void ProjectChangeMgr::writeLvxFile(const AssetRequestPtr &request)
{
    const std::shared_ptr<ManifestDb> db = manifestDb();
    // With the application gone or no manifest database, nothing is written and no error is added.
    if (!m_project.application().lock() || !db)
        return;
    const QDir folder = request->dependencyType() ? m_project.depsDir() : m_project.libsDir();
    logVerbose(m_baseLevel, tr("Writing lvx file for asset '%1' to the folder '%2'.")
                                .arg(request->assetName(), folder.absolutePath()));
    // repoName() becomes the file name, so it has to be a single safe path segment; otherwise the
    // joined path could name a file in another folder.
    if (!isSafePathSegment(request->repoName())) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, tr("cannot create lvx file '%1'")
                                                                .arg(folder.absoluteFilePath(request->repoName()
                                                                                             + projectLvxSuffix))));
        return;
    }
    // The namespace is spelled out to reach the free function; the bare name would find this
    // member instead.
    lvxqueryapi::writeLvxFile(*request, *db, writeTreeOf(folder), folder, ProjectRequestFile, m_errors);
}

// Works in two steps: the request's file, then, for a local asset only, the asset's folder with a
// backup. If removing the file fails, the folder is still tried and the result is false, but an
// unsafe name or a folder leading out of the tree ends the call before either step.
bool ProjectChangeMgr::removeLvxFile(const AssetRequestPtr &request)
{
    const QDir folder = request->dependencyType() ? m_project.depsDir() : m_project.libsDir();
    const QString path = folder.absoluteFilePath(request->repoName() + projectLvxSuffix);
    bool ok = true;
    if (!isSafePathSegment(request->repoName())) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, tr("cannot remove lvx file '%1'").arg(path)));
        return false;
    }
    if (!mayChangeInside(m_project.projectDir(), folder.absolutePath())) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, tr("cannot remove lvx file '%1'").arg(path)));
        return false;
    }
    // Through the project's tree: a link on the way is never followed.
    TreeResult removed;
    // open() puts its failure in `removed`, the same variable the removal fills later, so one test
    // below covers both.
    const OutsideTree requestTree = OutsideTree::open(writeTreeOf(folder).absolutePath(), &removed);
    const std::optional<QByteArray> relative = OutsideTree::relativeNameOf(requestTree.rootPath(), path);
    const bool present = requestTree.isOpen() && relative && requestTree.type(*relative) != TreeEntryType::Missing;
    if (present)
        removed = requestTree.remove(*relative);
    if (present && removed.ok()) {
        // ENOENT is no error here: the folder is not there, or the file went away after it was
        // seen, and either way nothing is left to remove.
        logVerbose(m_baseLevel, tr("Removed the file '%1'.").arg(path));
    } else if (!removed.ok() && removed.error != ENOENT) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, tr("cannot remove lvx file '%1'").arg(path)));
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, removed.describe()));
        ok = false;
    }
    if (request->locationKind() == LocalLocation) {
        const QString assetPath = m_project.assetPath(*request);
        // The folder is deleted recursively, so the request's location must be safe and the
        // resulting path must lie inside the libs folder before anything in it is touched.
        if (!request->hasSafeLocation() || !liesInsideFolder(assetPath, m_project.libsDir())) {
            m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                          tr("cannot recursively remove directory '%1'").arg(assetPath)));
            return false;
        }
        // The asset's folder itself may be a link, which goes alone.
        if (!mayChangeInside(m_project.projectDir(), QFileInfo(assetPath).absolutePath()))
            return false;
        if (!removeAssetDirectory(QDir(assetPath)))
            ok = false;
    }
    return ok;
}

// One failure does not stop the loop: the remaining files are still tried and the result turns
// false. Only files whose removal succeeded are added to m_removedLvxFiles.
bool ProjectChangeMgr::removeRedundantLvxFiles()
{
    bool ok = true;
    for (const QFileInfo &file : m_project.obsoleteRequestFiles()) {
        if (!mayChangeInside(m_project.projectDir(), file.absolutePath())) {
            ok = false;
            continue;
        }
        if (const TreeResult removed = removeFromTree(writeTreeOf(file.dir()).absolutePath(), file.absoluteFilePath());
            !removed.ok()) {
            m_errors.append(QueryAPIError(LoggingLevels::ERROR, removed.describe()));
            ok = false;
            continue;
        }
        m_removedLvxFiles.append(file);
    }
    return ok;
}

void ProjectChangeMgr::unlockPromotedAssets()
{
    const std::shared_ptr<ManifestDb> db = manifestDb();
    if (!m_project.application().lock() || !db || !m_latestLockMgr)
        return;
    // The history keeps locks by repository name.
    for (const AssetRequestPtr &request : directAssets()) {
        const AssetRequestPtr current = currentRequest(request->repoName());
        // A lock goes only when the request now held under that name exists, is not a dependency
        // and has an item in the manifest database; otherwise it is kept.
        if (current && !current->dependencyType() && current->manifestItem(*db))
            m_latestLockMgr->removeLock(request->repoName());
    }
}

bool ProjectChangeMgr::writeLatestLockFile()
{
    // Without a manifest database there is no history to keep.
    if (!m_latestLockMgr)
        return true;
    // Set before writeHistory(), so that the history is written with the pending value.
    m_latestLockMgr->setSdkLock(m_pendingSdkIdentity);
    if (!m_latestLockMgr->writeHistory(directAssets() + indirectAssets())) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, tr("cannot create latest locking file '%1'")
                                                                .arg(m_latestLockMgr->historyFilePath())));
        return false;
    }
    return true;
}

namespace {

// Writes one generated file of the libs folder whole, never out of `tree`
// through a link (the project, or the libs folder itself where the make
// files place it outside); the errors are those of lvx.mk and app.mk.
bool writeLibsFile(const QDir &tree, const QDir &libsDir, const QString &fileName, const QString &text,
                   QueryAPIErrorList &errors)
{
    const QString path = libsDir.absoluteFilePath(fileName);
    // Asked before any folder is made, so that a libs folder reached through a link gets the
    // refusal message and nothing is created where it leads.
    if (!mayMakeFolderInTree(tree.absolutePath(), libsDir.absolutePath())) {
        errors.append(QueryAPIError(LoggingLevels::ERROR,
                                    ProjectChangeMgr::tr("Cannot open file '%1' for writing.").arg(path)));
        errors.append(QueryAPIError(LoggingLevels::ERROR,
                                    ProjectChangeMgr::tr("%1: refused, its folder leads out of %2 through a link")
                                        .arg(path, tree.absolutePath())));
        return false;
    }
    // The libs folder may not exist yet, and has to be there before the file is written into it.
    if (const TreeResult made = makeFoldersInTree(tree.absolutePath(), libsDir.absolutePath()); !made.ok()) {
        errors.append(QueryAPIError(LoggingLevels::ERROR, ProjectChangeMgr::tr("cannot create libs folder '%1'")
                                                              .arg(libsDir.absolutePath())));
        errors.append(QueryAPIError(LoggingLevels::ERROR, made.describe()));
        return false;
    }
    const WholeFileResult written = writeWholeFileInTree(tree, path, text.toUtf8());
    if (!written.ok()) {
        errors.append(QueryAPIError(LoggingLevels::ERROR,
                                    ProjectChangeMgr::tr("Cannot open file '%1' for writing.").arg(path)));
        if (written.failedStep == WholeFileStep::Refused)
            errors.append(QueryAPIError(LoggingLevels::ERROR, written.describe(path)));
        return false;
    }
    return true;
}

} // namespace

// Gathers the project's state into one LvxMkContent, has lvxMkText() turn it into text and writes
// that to the libs folder. A null toolDb is allowed and leaves out the editor part.
bool ProjectChangeMgr::writeLvxMk(const std::shared_ptr<IToolDb> &toolDb)
{
    const QDir &projectDir = m_project.projectDir();
    LvxMkContent content;
    content.projectKind = m_project.applicationKind();
    content.activeTarget = activeTarget();
    for (const AssetRequestPtr &request : m_project.requests()) {
        // Requests for other targets are left out, so the file depends on activeTarget() and has
        // to be written again when that changes.
        if (isForActiveTarget(*request))
            content.requests.append({request->repoName(), request->locationKind(),
                                     makeAssetPath(projectDir, m_project.assetPath(*request))});
    }
    const QString bspFolder = m_project.bspsDir().absoluteFilePath(boardFolderPrefix() + content.activeTarget);
    // The path stays unset unless the board's folder exists. It is relative to the project, but
    // unlike asset paths it gets no "./" in front.
    if (content.projectKind == 2 && QFileInfo(bspFolder).isDir())
        content.currentBspPath = projectDir.relativeFilePath(bspFolder);
    content.device = m_project.device();
    content.components = m_project.components();
    for (const auto &instance : m_project.assetInstances()) {
        QJsonObject props;
        for (auto it = instance->props().constBegin(); it != instance->props().constEnd(); ++it)
            props.insert(it.key(), it.value());
        // An instance whose folder belongs to no request is still listed, with an empty repository
        // name.
        const AssetRequestPtr request = m_project.requestForDir(instance->directory());
        content.registerMaps.append(
            {instance->directory().absolutePath(), props, request ? request->repoName() : QString()});
    }
    if (toolDb) {
        content.withEditorTargets = true;
        content.programs = toolDb->allPrograms();
        content.deviceProgramIds = m_project.deviceProgramIds();
    }
    // The text is built before writeLibsFile() runs, so errors from lvxMkText() come first in
    // m_errors. They do not change the result, which tells only whether the file was written.
    return writeLibsFile(writeTreeOf(m_project.libsDir()), m_project.libsDir(), QStringLiteral("lvx.mk"),
                         lvxMkText(content, m_errors), m_errors);
}

bool ProjectChangeMgr::writeAppMk(const std::shared_ptr<IToolDb> &toolDb)
{
    // Without a tool database the list is empty, but app.mk is still written.
    const QList<std::shared_ptr<Program>> programs = toolDb ? toolDb->allPrograms() : QList<std::shared_ptr<Program>>();
    if (!writeLibsFile(writeTreeOf(m_project.libsDir()), m_project.libsDir(), QStringLiteral("app.mk"),
                       appMkText(programs, m_project.projectDir().dirName(), m_errors), m_errors))
        return false;
    logVerbose(m_baseLevel + 1,
               tr("Writing the file '%1'.").arg(m_project.libsDir().absoluteFilePath(QStringLiteral("app.mk"))));
    return true;
}

} // namespace varentek::lvx::lvxqueryapi
