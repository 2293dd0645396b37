/*
 * Keeps track of the assets in a shared folder laid out as root/asset/commit and downloads further
 * ones, into that folder or to a destination the caller names. setGlobalDir records what is
 * already there; later requests look up asset and commit in the manifest database and start an
 * AssetDownloadTask. A refused request and a finished task both answer with downloadComplete, so
 * callers can wait for that one signal. The list of active tasks blocks a second global download
 * of the same version, and a successful global download joins the available assets.
 */
#include "queryapi/app/globalcontentmgr.h"

#include "queryapi/app/assetrequest.h"
#include "queryapi/assets/assetdownloadtask.h"
#include "queryapi/assets/assetstaging.h"
#include "queryapi/contentlocations.h"
#include "queryapi/contentpathcheck.h"
#include "queryapi/logger.h"
#include "queryapi/manifestdb/manifestdb.h"
#include "queryapi/manifestdb/manifestgroup.h"
#include "queryapi/manifestdb/manifestitem.h"
#include "queryapi/outsidetree.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>

#include <algorithm>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString globalContentText(const char *text)
{
    return QCoreApplication::translate("GlobalContentMgr", text);
}

} // namespace

GlobalContentMgr::GlobalContentMgr(Logger *logger, std::shared_ptr<ManifestDb> manifestDb,
                                   std::shared_ptr<GitJobCmdMgr> gitJobs, std::shared_ptr<ISettings> settings)
    : m_logger(logger)
    , m_gitJobs(std::move(gitJobs))
    , m_manifestDb(std::move(manifestDb))
    , m_settings(std::move(settings))
{
    // The task's completion arrives through queued connections.
    qRegisterMetaType<AssetDownloadTask *>("AssetDownloadTask*");
    registerQueryAPIErrorMetaTypes();
}

GlobalContentMgr::~GlobalContentMgr() = default;

bool GlobalContentMgr::setGlobalDir(const QDir &dir)
{
    // The folder is remembered even when it cannot be made and the result is false. Without a
    // manifest database it is accepted, but nothing in it is recorded as available.
    m_globalDir = dir;
    if (!dir.exists() && !QDir().mkpath(dir.absolutePath()))
        return false;
    if (!m_manifestDb)
        return true;

    // Folder names serve as repository name and commit: "abc/v1.0" is recorded when the manifest
    // knows abc, the folder is whole and the group has an item for v1.0. Folders that match
    // nothing are passed over without a message.
    const QDir root(dir.absolutePath());
    for (const QString &assetName : root.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!m_manifestDb->groupByRepoName(assetName))
            continue;
        const ManifestGroupPtr group = m_manifestDb->getGroup(assetName);
        if (!group)
            continue;
        const QDir assetDir(root.absoluteFilePath(assetName));
        for (const QString &commit : assetDir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            // A half folder is no version that is there: it is fetched again.
            if (!isWholeAssetFolder(assetDir.absoluteFilePath(commit)))
                continue;
            if (const ManifestItemPtr item = group->itemByCommit(commit))
                m_availableAssets.append(AssetRequest::fromItem(*item, GlobalLocation, false));
        }
    }
    return true;
}

void GlobalContentMgr::requestAssetDownload(const QString &path, QueryAPIErrorList *errors, bool synchronous,
                                            LvxCancelToken::ptr_t cancelToken)
{
    // requestGlobalAsset takes an empty destination to mean a global download, so an empty path
    // must not get that far.
    if (path.isEmpty()) {
        fail(errors, globalContentText("An empty destination path was passed to requestAssetDownload and this is not supported"),
             QString(), QString(), path);
        return;
    }
    // The last two parts name asset and commit: "/data/abc/v1.0" gives "abc" and "v1.0", whatever
    // lies above them. Cleaning first resolves ".." and drops a trailing slash. A path of one
    // part, such as "/abc", is refused.
    const QStringList parts =
        QDir::cleanPath(QDir::fromNativeSeparators(path)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 2) {
        fail(errors, globalContentText("The specified asset path '%1' is not in the expected format.").arg(path), QString(),
             QString(), path);
        return;
    }
    const QString asset = parts.at(parts.size() - 2);
    const QString commit = parts.last();
    // A whole folder at the destination needs neither manifest nor task. The success signal goes
    // out before this call returns, so a listener has to be connected beforehand.
    if (isWholeAssetFolder(path)) {
        emit downloadComplete(errors ? *errors : QueryAPIErrorList(), asset, commit, path, true);
        return;
    }
    requestGlobalAsset(errors, asset, commit, path, synchronous, std::move(cancelToken));
}

void GlobalContentMgr::requestGlobalAsset(QueryAPIErrorList *errors, const QString &asset, const QString &commit,
                                          bool synchronous)
{
    // The empty destination is what marks the download as global.
    requestGlobalAsset(errors, asset, commit, QString(), synchronous);
}

void GlobalContentMgr::requestGlobalAsset(QueryAPIErrorList *errors, const QString &asset, const QString &commit,
                                          const QString &destinationDir, bool synchronous,
                                          LvxCancelToken::ptr_t cancelToken)
{
    const bool global = destinationDir.isEmpty();
    // Asset and commit come from paths, callers and manifests; a global
    // download makes folders of them, so only plain folder names are found.
    const ManifestGroupPtr group =
        m_manifestDb && isSafePathSegment(asset) ? m_manifestDb->getGroup(asset) : ManifestGroupPtr();
    if (!group) {
        fail(errors, globalContentText("Cannot find the asset '%1' in the manifest database").arg(asset), asset, commit,
             destinationDir);
        return;
    }
    const ManifestItemPtr item = isSafePathSegment(commit) ? group->itemByCommit(commit) : ManifestItemPtr();
    // The item's repository name is tested as well, because it comes from the manifest and need
    // not equal the asset name that was asked for.
    if (!item || !isSafePathSegment(item->repoName())) {
        fail(errors, globalContentText("Cannot find the commit '%1' in the asset '%2'").arg(commit, asset), asset, commit,
             destinationDir);
        return;
    }
    // Downloads to a destination of the caller's are not held back by this, even for the same
    // version.
    if (global && isGlobalDownloadRunning(asset, commit)) {
        fail(errors, globalContentText("Global asset '%1' commit '%2' already requested").arg(asset, commit), asset, commit,
             destinationDir);
        return;
    }

    // Placed after the test for a running download, so a second global request cannot remove the
    // folder of the first. `place` may also be the caller's destination; removeHalfGlobalFolder
    // then acts only if that is the manager's own folder for this version, and leaves a half
    // folder elsewhere alone.
    if (const std::optional<QDir> own = globalAssetDir(m_globalDir, asset, commit); own) {
        const QString place = global ? own->absolutePath() : destinationDir;
        if (QFileInfo(place).isDir() && !isWholeAssetFolder(place))
            removeHalfGlobalFolder(place, asset, commit);
    }
    auto *task = new AssetDownloadTask(m_logger, errors, m_manifestDb, global, destinationDir, m_gitJobs, item,
                                       m_operatingMode, m_settings, std::move(cancelToken));
    connect(task, &AssetDownloadTask::startingGitCommand, this, &GlobalContentMgr::relayStartingGitCommand);
    connect(task, &AssetDownloadTask::finishedGitCommand, this, &GlobalContentMgr::relayFinishedGitCommand);
    connect(task, &AssetDownloadTask::standardOutReady, this, &GlobalContentMgr::relayStandardOutReady);
    connect(task, &AssetDownloadTask::standardErrorReady, this, &GlobalContentMgr::relayStandardErrorReady);
    // In this order: the manager's handling, then the end of a waiting
    // caller's loop, then the task's deletion.
    connect(task, &AssetDownloadTask::complete, this, &GlobalContentMgr::assetDownloadCompleteFromTask,
            Qt::QueuedConnection);
    // Because the quit is queued, it waits for exec() even when the task completes inside start().
    // A direct call at that moment would come before the loop runs and be lost, and exec() would
    // not return. The loop handles other events too, so slots may call this manager again before a
    // synchronous request returns.
    QEventLoop loop;
    if (synchronous)
        connect(task, &AssetDownloadTask::complete, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    connect(task, &AssetDownloadTask::complete, task, &QObject::deleteLater, Qt::QueuedConnection);

    // Added before start(), so a request made while the task is starting already finds it. The
    // list does not own the task: the queued deleteLater frees it after `complete`.
    m_activeTasks.append(task);
    task->start();
    if (synchronous)
        loop.exec();
}

void GlobalContentMgr::removeHalfGlobalFolder(const QString &path, const QString &asset, const QString &commit) const
{
    // Nothing but the folder root/asset/commit under the current global folder may be removed
    // here. Both sides are made absolute and cleaned before they are compared, so
    // "/g/abc/../abc/v1" counts as "/g/abc/v1".
    const std::optional<QDir> own = globalAssetDir(m_globalDir, asset, commit);
    const QFileInfo folder(path);
    if (!own || QDir::cleanPath(folder.absoluteFilePath()) != QDir::cleanPath(own->absolutePath()))
        return;
    // absolutePath() of the file info is the parent, so the tree is opened at the asset folder and
    // the commit is removed as an entry in it. The result is not used: the download starts either
    // way.
    if (const OutsideTree parent = OutsideTree::open(folder.absolutePath()); parent.isOpen())
        parent.removeTree(commit.toUtf8());
}

bool GlobalContentMgr::isGlobalDownloadRunning(const QString &asset, const QString &commit) const
{
    // The location test keeps a download of the same version to a caller's folder from counting as
    // a global one.
    return std::any_of(m_activeTasks.cbegin(), m_activeTasks.cend(), [&](const AssetDownloadTask *task) {
        return task->item()->id() == asset && task->item()->commit() == commit
            && task->request()->locationKind() == GlobalLocation;
    });
}

void GlobalContentMgr::fail(QueryAPIErrorList *errors, const QString &message, const QString &asset,
                            const QString &commit, const QString &dir)
{
    // The local list stands in when the caller gives none, so the signal still carries the
    // message. A caller's list is sent with everything it already held.
    QueryAPIErrorList local;
    QueryAPIErrorList &list = errors ? *errors : local;
    if (m_logger)
        list.addLoggedError(*m_logger, message, LoggingLevels::ERROR, LoggingLevels::ERROR);
    else
        list.append(QueryAPIError(LoggingLevels::ERROR, message));
    emit downloadComplete(list, asset, commit, dir, false);
}

void GlobalContentMgr::assetDownloadCompleteFromTask(AssetDownloadTask *task, bool success)
{
    const std::shared_ptr<AssetRequest> &request = task->request();
    // Downloads to other places are not recorded, since the list of available assets stands for
    // the global folder.
    if (success && request->locationKind() == GlobalLocation)
        m_availableAssets.append(request);

    // The reported folder is resolved with the content path from the task's settings and not with
    // m_globalDir.
    const QString dir = request->resolvePath(QDir(QString()), QDir(QString()), QDir(QString()),
                                             QDir(globalContentPathSetting(task->settings())));
    // Listeners get a board without its prefix: "TARGET_ABC" is reported as "ABC". A request
    // refused by fail() reports the name as it was passed in.
    QString asset = task->item()->repoName();
    if (asset.startsWith(boardFolderPrefix()))
        asset.remove(0, boardFolderPrefix().size());
    emit downloadComplete(task->errors() ? *task->errors() : QueryAPIErrorList(), asset, task->item()->commit(), dir,
                          success);
    // Removed last, so the task still counts as active while slots connected directly to
    // downloadComplete run. The pointer is still valid because deleteLater was queued behind this
    // handler.
    m_activeTasks.removeAll(task);
}

// This and the next three slots pass a task's signals on unchanged as the manager's own, so
// listeners need no connection to the tasks, which come and go.
void GlobalContentMgr::relayStandardOutReady(const QString &text)
{
    emit standardOutReady(text);
}

void GlobalContentMgr::relayStandardErrorReady(const QString &text)
{
    emit standardErrorReady(text);
}

void GlobalContentMgr::relayStartingGitCommand(const QString &text)
{
    emit startingGitCommand(text);
}

void GlobalContentMgr::relayFinishedGitCommand(const QString &text, bool success)
{
    emit finishedGitCommand(text, success);
}

bool GlobalContentMgr::isAssetAvailable(const QString &asset, const QString &commit) const
{
    // Answers from the recorded list without looking at the disk. The repository name is compared,
    // so a board is asked for with its prefix, unlike the name that downloadComplete reports.
    return std::any_of(m_availableAssets.cbegin(), m_availableAssets.cend(),
                       [&](const std::shared_ptr<AssetRequest> &request) {
                           return request->repoName() == asset && request->commit() == commit;
                       });
}

std::optional<QDir> GlobalContentMgr::assetDir(const QString &asset, const QString &commit) const
{
    return globalAssetDir(m_globalDir, asset, commit);
}

std::optional<QDir> GlobalContentMgr::globalAssetDir(const QDir &root, const QString &asset, const QString &commit)
{
    // A part that fails the check gives no folder at all, which also makes removeHalfGlobalFolder
    // do nothing.
    if (!isSafePathSegment(asset) || !isSafePathSegment(commit))
        return std::nullopt;
    return QDir(root.absoluteFilePath(asset + QLatin1Char('/') + commit));
}

QList<TagVersion> GlobalContentMgr::globalAssetVersions(const QDir &root, const QString &asset)
{
    // The listing holds single entry names, so an empty name or one with a slash, such as
    // "abc/v1", finds nothing either.
    const QDir rootDir(root.absolutePath());
    // Only an entry of exactly that name counts, whatever the file system
    // would match.
    if (!rootDir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).contains(asset))
        return {};

    QList<TagVersion> versions;
    const QDir assetDir(rootDir.absolutePath() + QLatin1Char('/') + asset);
    for (const QString &name : assetDir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // A hidden folder is a fetch under way, or one that an ended run left.
        if (!name.endsWith(QLatin1Char('.')) && !name.startsWith(QLatin1Char('.')))
            versions.append(TagVersion(name));
    }
    // Ascending, so the highest version comes last; versions that compare equal keep the order of
    // the folder listing. Folders are taken by name, without the test for a whole folder that
    // setGlobalDir makes.
    std::stable_sort(versions.begin(), versions.end(),
                     [](const TagVersion &a, const TagVersion &b) { return a.compare(b) < 0; });
    return versions;
}

} // namespace varentek::lvx::lvxqueryapi
