/*
 * Reads a board folder into a BspInstance and finishes a freshly downloaded copy of a board.
 * fromDirectory builds the instance from the asset data, props.json and the deps folder;
 * cloneFromDownload later relies on the props.json reader that was kept from then. Finishing is a
 * fixed chain: .git removal, make file rename, deps folder, dependency resolution, request files.
 * It stops at the first failure and does not undo the steps before it. The rename and the deps
 * folder go through one opened tree of the board.
 */
#include "queryapi/app/bspinstance.h"

#include "queryapi/app/assetrequestfiles.h"
#include "queryapi/app/directorytreeremoval.h"
#include "queryapi/app/latestlockmgr.h"
#include "queryapi/bsp/bspjson.h"
#include "queryapi/contentlocations.h"
#include "queryapi/contentpathcheck.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/filehelpers.h"
#include "queryapi/manifestdb/capabilities.h"
#include "queryapi/manifestdb/manifestdb.h"
#include "queryapi/outsidetree.h"
#include "queryapi/queryapierror.h"
#include "queryapi/writetree.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Returns the translated pattern with its %1 placeholders still in it, so callers apply arg() to
// the result and not to the text they pass in.
QString bspText(const char *text)
{
    return QCoreApplication::translate("", text);
}

void reportBspError(QueryAPIErrorList &errors, LoggingLevels level, const QString &message)
{
    errors.append(QueryAPIError(level, message));
}

// The board's deps folder `depsName` (from its props.json) as a name inside
// the board, or empty when it leaves the board. A leading "/" is read as
// relative to the board, and a name starting with ":" is a file name.
QString depsFolderInside(const QString &depsName)
{
    if (!staysInsideBase(depsName))
        return {};
    // "/deps/" is cleaned to "/deps" and then loses its slash to become "deps". A name that is
    // only "/" ends up empty, which callers treat like one that leaves the board.
    QString inside = QDir::cleanPath(depsName);
    while (inside.startsWith(QLatin1Char('/')))
        inside.remove(0, 1);
    return inside;
}

// The ".lvxx" files of the board's deps folder (the extension in any case,
// hidden ones left out), by name ignoring case. Listed through the board's
// tree: a link there is no request file of the board's, and a name that is
// not valid UTF-8, which no path of ours can carry, is reported.
QStringList requestFilesOf(const QDir &board, const QString &depsName, QueryAPIErrorList &errors)
{
    // A deps name that leaves the board gives an empty list without a message; cloneFromDownload
    // reports the same case as an error.
    const QString deps = depsFolderInside(depsName);
    if (deps.isEmpty())
        return {};
    const OutsideTree tree = OutsideTree::open(board.absolutePath());
    QStringList names;
    for (const TreeEntry &entry : tree.list(QFile::encodeName(deps))) {
        if (entry.type != TreeEntryType::File || entry.name.startsWith('.'))
            continue;
        const QString name = QFile::decodeName(entry.name);
        if (!name.endsWith(QStringLiteral(".lvxx"), Qt::CaseInsensitive))
            continue;
        // Decoding replaces bytes that are not valid, so encoding the result again gives other
        // bytes than the entry has. The extension is tested first, so other files with such names
        // cause no warning.
        if (QFile::encodeName(name) != entry.name) {
            reportBspError(errors, LoggingLevels::WARNING,
                           bspText("The request file %1 was skipped: its name is not valid UTF-8.")
                               .arg(tree.pathOf(OutsideTree::join(QFile::encodeName(deps), entry.name))));
            continue;
        }
        names.append(name);
    }
    // Makes the order independent of how the folder lists its entries: "b.lvxx" comes before
    // "C.lvxx". Names that differ in case alone compare equal and have no fixed order between
    // them.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QStringList files;
    for (const QString &name : std::as_const(names))
        files.append(board.absolutePath() + QLatin1Char('/') + deps + QLatin1Char('/') + name);
    return files;
}

} // namespace

BspInstance::BspInstance(QueryAPIErrorList &errors)
    : m_errors(errors)
{
}

BspInstance::~BspInstance() = default;

void BspInstance::assignFrom(const Instance &other)
{
    // Another kind of instance fails the cast and hands over its base data alone.
    if (const auto *board = dynamic_cast<const BspInstance *>(&other)) {
        m_capabilities = board->m_capabilities;
        m_bspJson = board->m_bspJson;
        m_kind = board->m_kind;
        m_name = board->m_name;
    }
    Instance::assignFrom(other);
}

std::shared_ptr<BspInstance> BspInstance::cloneWithName(const QString &name) const
{
    // The copy reports to the same error list and shares the BspJson and capabilities objects with
    // this board, so a change inside the shared BspJson shows in both. Its list of request files
    // starts empty, because assignFrom leaves that out.
    auto copy = std::make_shared<BspInstance>(m_errors);
    copy->assignFrom(*this);
    copy->m_name = name;
    return copy;
}

std::shared_ptr<BspInstance> BspInstance::fromDirectory(QueryAPIErrorList &errors, const QDir &directory)
{
    // The board name is taken from the last parts of the path, so a relative path such as "." has
    // to become a full one first.
    const QDir folder(directory.absolutePath());
    auto board = std::make_shared<BspInstance>(errors);
    if (!board->load(errors, folder))
        return {};
    board->m_name = bspNameOfDirectory(folder);
    board->m_kind = QFileInfo::exists(pathInFolder(folder, QStringLiteral("props.json")))
                            && QFileInfo::exists(pathInFolder(folder, QStringLiteral("bsp.mk")))
                        ? BspComplete
                        : BspWithoutMakefile;

    auto json = std::make_shared<BspJson>(&errors);
    if (!json->read(pathInFolder(folder, QStringLiteral("props.json"))))
        return {};
    board->m_bspJson = json;

    // From here on nothing makes the call fail: without readable capabilities the board gets a
    // default CapabilitiesProvider, and without a readable deps name its request file list stays
    // empty.
    QStringList capabilities;
    board->m_capabilities = json->capabilities(capabilities)
                                ? std::make_shared<const CapabilitiesProvider>(capabilities)
                                : std::make_shared<const CapabilitiesProvider>();

    QString depsName;
    if (json->depsDir(depsName))
        board->m_requestFiles = requestFilesOf(folder, depsName, errors);
    return board;
}

bool BspInstance::removeDownloadedGitFolder(const BspCloneOptions &options)
{
    constexpr int attempts = 7;
    const QString gitPath = pathInFolder(m_directory, QStringLiteral(".git"));
    // A replacement from the options has to return the DirectoryTreeRemoval values: anything but
    // TreeRemoved and TreeRemovalBusy counts as a final failure.
    const auto removeTree = options.removeTree ? options.removeTree : removeDirectoryTree;
    // Only a busy folder is tried again, up to seven tries in all; another failure is reported at
    // once. The wait blocks the calling thread, by default 1000 ms after each busy try, so a
    // folder that stays busy takes about seven seconds to end in the error. Attempt numbers in the
    // debug messages count from 0.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        QString errorText;
        const int result = removeTree(QDir(gitPath), errorText);
        if (result == TreeRemoved)
            return true;
        if (result == TreeRemovalBusy) {
            QThread::msleep(static_cast<unsigned long>(options.retryWait.count()));
            reportBspError(m_errors, LoggingLevels::DEBUG,
                           bspText("Failed to remove the .git folder from the downloaded BSP, attempt #%1, error: "
                                   "'%2', retrying ...")
                               .arg(QString::number(attempt), errorText));
            if (attempt + 1 < attempts)
                continue;
        }
        reportBspError(
            m_errors, LoggingLevels::ERROR,
            bspText("An internal error occurred while attempting to clone the BSP. One of the steps that we do when "
                    "cloning a BSP is to download a temporary copy of the BSP from the remote git server and then "
                    "remove the .git folder in that temporary folder. We were unable to remove the .git folder from "
                    "the downloaded BSP. The BSP .git folder is '%1'.Error: '%2'")
                .arg(gitPath, errorText));
        return false;
    }
    return true;
}

bool BspInstance::cloneFromDownload(const AssetRequest &request, ILumivexEnv *environment,
                                    std::shared_ptr<LatestLockMgr> lockManager, bool record, QString newName,
                                    const BspCloneOptions &options)
{
    const QString boardPath = m_directory.absolutePath();
    const auto cannotFinish = [&](const QString &why) {
        reportBspError(m_errors, LoggingLevels::ERROR,
                       bspText("Cannot finish the downloaded BSP in %1: %2").arg(boardPath, why));
        return false;
    };
    // Tested before the first change, so a call without an environment leaves the downloaded copy
    // as it is. The manifest database is fetched much later, when .git is gone and the make file
    // is renamed.
    if (!environment)
        return cannotFinish(bspText("no tools environment is loaded."));
    if (!removeDownloadedGitFolder(options))
        return false;

    // The board's files are written through its application's tree, so that
    // a "bsps" folder the application makes a link leads nowhere.
    TreeResult opened;
    // `opened` keeps the reason when the application's tree or the board folder in it cannot be
    // opened. The rename and the making of the deps folder take it as their own result, so the
    // first of them that runs reports it.
    const WriteTree application = openBoardWriteTree(boardPath, false, opened);
    const OutsideTree boardTree = application.isOpen() ? application.tree.folder(application.folder, &opened)
                                                   : OutsideTree();

    // Without a new name the folder supplies it: "TARGET_ABC" gives "ABC". The prefix is cut off
    // by its length and not compared, so the folder has to carry it.
    if (newName.isEmpty())
        newName = m_directory.dirName().mid(boardFolderPrefix().size());
    const QString oldMakefile = pathInFolder(m_directory, request.targetName() + QStringLiteral(".mk"));
    const QString newMakefile = pathInFolder(m_directory, newName + QStringLiteral(".mk"));
    // Both names come from outside: the make file is renamed within the board
    // only, and onto nothing that stands there, a dangling link included: a
    // rename that fell back to a copy would write through it.
    const bool namesSafe = isSafePathSegment(request.targetName()) && isSafePathSegment(newName);
    TreeResult renamed;
    if (namesSafe && oldMakefile != newMakefile) {
        // NoReplace makes the rename fail when the new name is taken. ENOENT is forgiven only
        // while the board's tree is open; otherwise it comes from `opened` and tells that a folder
        // could not be reached.
        renamed = boardTree.isOpen() ? boardTree.rename(QFile::encodeName(request.targetName() + QStringLiteral(".mk")),
                                                QFile::encodeName(newName + QStringLiteral(".mk")),
                                                TreeRenameMode::NoReplace)
                                 : opened;
        // A board without that make file has none to rename.
        if (renamed.error == ENOENT && boardTree.isOpen())
            renamed = {};
    }
    // With unusable names the rename was not tried, so the first message stands alone; a failed
    // rename adds its cause as a second one.
    if (!namesSafe || !renamed.ok()) {
        reportBspError(m_errors, LoggingLevels::ERROR,
                       bspText("cannot rename BSP makefile from '%1' to '%2'").arg(oldMakefile, newMakefile));
        if (!renamed.ok())
            reportBspError(m_errors, LoggingLevels::ERROR, renamed.describe());
        return false;
    }

    QString depsName;
    // The reader is set by fromDirectory or taken over through assignFrom; a board made by the
    // constructor alone stops here.
    if (!m_bspJson)
        return cannotFinish(bspText("its props.json was not read."));
    // A malformed name is reported by the reader, with the file's path.
    if (!m_bspJson->depsDir(depsName))
        return false;
    const QString depsInside = depsFolderInside(depsName);
    // Three cases share one result: a deps name that leaves the board fails with its own text, an
    // open tree makes the folders, and a tree that did not open passes on its failure.
    const TreeResult made = depsInside.isEmpty() ? TreeResult::failure(pathInFolder(m_directory, depsName),
                                                                       bspText("it leaves the BSP folder"))
                            : boardTree.isOpen()     ? boardTree.makeFolders(QFile::encodeName(depsInside))
                                                 : opened;
    if (!made.ok()) {
        reportBspError(m_errors, LoggingLevels::ERROR,
                       bspText("The BSP did not contain a '%1' directory.").arg(depsName));
        reportBspError(m_errors, LoggingLevels::ERROR, made.describe());
        return false;
    }
    const QDir deps(pathInFolder(m_directory, depsInside));

    std::shared_ptr<ManifestDb> db;
    try {
        db = environment->manifestDb();
    } catch (const std::exception &error) {
        return cannotFinish(
            bspText("the manifest database could not be loaded: %1").arg(QString::fromUtf8(error.what())));
    }
    if (!db)
        return cannotFinish(bspText("no manifest database is loaded."));
    // Dependencies are resolved with the view set to false, and it is set to true afterwards,
    // whatever it was before. A return added between the two calls would leave the view switched.
    environment->selectManifestDbView(false);
    const AssetRequestList dependencies = request.resolveDependencies(db, m_errors);
    environment->selectManifestDbView(true);

    if (!lockManager)
        lockManager = LatestLockMgr::create(m_directory, deps, db, m_errors);
    return writeAssetRequestFiles(dependencies, m_directory, deps, *lockManager, *db, record, m_errors);
}

QString bspNameOfDirectory(const QDir &directory)
{
    // "TARGET_ABC" gives "ABC", and so does "TARGET_ABC/v1.0", where the folder is named after a
    // version and its parent carries the board name. "boards/v1.0" has no prefix in either place
    // and gives "v1.0".
    const QString name = directory.dirName();
    if (name.startsWith(boardFolderPrefix()))
        return name.mid(boardFolderPrefix().size());
    const QString parentName = QFileInfo(directory.absolutePath()).dir().dirName();
    if (parentName.startsWith(boardFolderPrefix()))
        return parentName.mid(boardFolderPrefix().size());
    return name;
}

QString bspDirectoryFromPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QDir start(QFileInfo(path).absoluteFilePath());

    // The first climb finds the board name, the second the folder. From
    // "/app/TARGET_ABC/v1/src/main.c" the first one yields "ABC.mk"; the second starts at the
    // bottom again and returns "/app/TARGET_ABC/v1" if that is the nearest folder with bsp.mk or
    // ABC.mk. A failed cdUp leaves the folder unchanged, so without the break the loop would not
    // end.
    QString makefileName;
    for (QDir folder = start; !folder.isRoot();) {
        if (folder.dirName().startsWith(boardFolderPrefix())) {
            makefileName = folder.dirName().mid(boardFolderPrefix().size()) + QStringLiteral(".mk");
            break;
        }
        if (!folder.cdUp())
            break;
    }
    if (makefileName.isEmpty())
        return {};

    for (QDir folder = start; !folder.isRoot();) {
        if (QFileInfo(pathInFolder(folder, QStringLiteral("bsp.mk"))).isFile()
            || QFileInfo(pathInFolder(folder, makefileName)).isFile())
            return folder.absolutePath();
        if (!folder.cdUp())
            break;
    }
    return {};
}

bool writeAssetRequestFiles(const AssetRequestList &requests, const QDir &tree, const QDir &directory,
                            LatestLockMgr &lockManager, const ManifestDb &db, bool record, QueryAPIErrorList &errors)
{
    // Each request's own outcome decides: the list drops an entry equal to
    // one it holds, so its count need not grow when a request fails.
    for (const AssetRequestPtr &request : requests) {
        // The count belongs to the manager, which may have served earlier calls, so growth during
        // this request and not a value above zero shows a failed lock.
        const int failedLocksBefore = lockManager.failedLocks();
        const AssetRequestPtr locked = lockManager.latestLock(request, record);
        // A list of its own lets errorCount see this request's errors alone; they reach the
        // caller's list before the test. A failed lock is noticed after the write was tried, and
        // files of earlier requests stay in place.
        QueryAPIErrorList writeErrors;
        const bool written = writeLvxFile(*locked, db, tree, directory, DependencyRequestFile, writeErrors);
        errors.append(writeErrors);
        if (!written || writeErrors.errorCount() > 0 || lockManager.failedLocks() > failedLocksBefore)
            return false;
    }
    return true;
}

} // namespace varentek::lvx::lvxqueryapi
