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
#include "queryapi/queryapierror.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <stdexcept>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString bspText(const char *text)
{
    return QCoreApplication::translate("", text);
}

void reportBspError(QueryAPIErrorList &errors, LoggingLevels level, const QString &message)
{
    errors.append(QueryAPIError(level, message));
}

} // namespace

BspInstance::BspInstance(QueryAPIErrorList &errors)
    : m_errors(errors)
{
}

BspInstance::~BspInstance() = default;

void BspInstance::assignFrom(const Instance &other)
{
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
    auto copy = std::make_shared<BspInstance>(m_errors);
    copy->assignFrom(*this);
    copy->m_name = name;
    return copy;
}

std::shared_ptr<BspInstance> BspInstance::fromDirectory(QueryAPIErrorList &errors, const QDir &directory)
{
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

    QStringList capabilities;
    board->m_capabilities = json->capabilities(capabilities)
                                ? std::make_shared<const CapabilitiesProvider>(capabilities)
                                : std::make_shared<const CapabilitiesProvider>();

    QString depsName;
    if (json->depsDir(depsName)) {
        const QDir deps(pathInFolder(folder, depsName));
        for (const QFileInfo &file : deps.entryInfoList({QStringLiteral("*.lvxx")}, QDir::Files,
                                                        QDir::Name | QDir::IgnoreCase))
            board->m_requestFiles.append(file.absoluteFilePath());
    }
    return board;
}

bool BspInstance::removeDownloadedGitFolder(const BspCloneOptions &options)
{
    constexpr int attempts = 7;
    const QString gitPath = pathInFolder(m_directory, QStringLiteral(".git"));
    const auto removeTree = options.removeTree ? options.removeTree : removeDirectoryTree;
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
    if (!environment)
        return false;
    if (!removeDownloadedGitFolder(options))
        return false;

    if (newName.isEmpty())
        newName = m_directory.dirName().mid(boardFolderPrefix().size());
    const QString oldMakefile = pathInFolder(m_directory, request.targetName() + QStringLiteral(".mk"));
    const QString newMakefile = pathInFolder(m_directory, newName + QStringLiteral(".mk"));
    // Both names come from outside: the make file is renamed within the board only.
    const bool namesSafe = isSafePathSegment(request.targetName()) && isSafePathSegment(newName);
    if (!namesSafe
        || (QFileInfo::exists(oldMakefile) && oldMakefile != newMakefile && !QFile::rename(oldMakefile, newMakefile))) {
        reportBspError(m_errors, LoggingLevels::ERROR,
                       bspText("cannot rename BSP makefile from '%1' to '%2'").arg(oldMakefile, newMakefile));
        return false;
    }

    QString depsName;
    if (!m_bspJson || !m_bspJson->depsDir(depsName))
        return false;
    const QDir deps(pathInFolder(m_directory, depsName));
    if (!staysInsideBase(depsName) || !QDir().mkpath(deps.path()) || !deps.exists()) {
        reportBspError(m_errors, LoggingLevels::ERROR,
                       bspText("The BSP did not contain a '%1' directory.").arg(depsName));
        return false;
    }

    std::shared_ptr<ManifestDb> db;
    try {
        db = environment->manifestDb();
    } catch (const std::exception &) {
        return false;
    }
    if (!db)
        return false;
    environment->selectManifestDbView(false);
    const AssetRequestList dependencies = request.resolveDependencies(db, m_errors);
    environment->selectManifestDbView(true);

    if (!lockManager)
        lockManager = LatestLockMgr::create(m_directory, deps, db, m_errors);
    return writeAssetRequestFiles(dependencies, m_directory, deps, *lockManager, *db, record, m_errors);
}

QString bspNameOfDirectory(const QDir &directory)
{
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
        const int failedLocksBefore = lockManager.failedLocks();
        const AssetRequestPtr locked = lockManager.latestLock(request, record);
        QueryAPIErrorList writeErrors;
        const bool written = writeLvxFile(*locked, db, tree, directory, DependencyRequestFile, writeErrors);
        errors.append(writeErrors);
        if (!written || writeErrors.errorCount() > 0 || lockManager.failedLocks() > failedLocksBefore)
            return false;
    }
    return true;
}

} // namespace varentek::lvx::lvxqueryapi
