#pragma once

#include "queryapi/app/assetrequest.h"
#include "queryapi/environment/loadflags.h"
#include "queryapi/logginglevels.h"
#include "queryapi/lvxcanceltoken.h"
#include "queryapi/manifestdb/sdkdefinitions.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QEventLoop;

namespace varentek::lvx::lvxqueryapi {

class AppEnvironment;
class ApplicationCommitLock;
class ISettings;
class AssetMgr;
class BspInstance;
class GitJobCmdMgr;
class ILumivexEnv;
class IToolDb;
class LatestLockMgr;
class Logger;
class ManifestDb;
class ProjectInfo;
class QueryAPIErrorList;
class StagedBoardFolder;
class FetchedBoardDownload;
class OutsideTree;
struct TreeResult;

// A custom board folder queued for import under a name (without "TARGET_").
struct CustomBspImport
{
    QDir folder;
    QString name;
};

// Collects the library and board changes meant for one project and reports
// what a commit would do. One per project, kept by the project that it
// changes. Nothing here touches the disk: the requests only fill the queues,
// and the refresh recomputes the indirect dependencies in memory.
//
// Assets are told apart by repository name, exactly (case-sensitive): every
// queue holds at most one request per name.
class ProjectChangeMgr : public QObject
{
    Q_OBJECT

public:
    // `logger`, `errors` and `project` are not owned and must outlive the
    // manager (the project owns it). `loadFlags` is ASSET_REFS when the
    // environment's last load asked for asset references, else 0. Without
    // the project's application or its manifest database the manager has
    // neither an asset manager nor a latest-locking history.
    ProjectChangeMgr(Logger &logger, QueryAPIErrorList &errors, ProjectInfo &project,
                     std::shared_ptr<GitJobCmdMgr> gitJobMgr, GitQuietPolicy gitQuietPolicy, int loadFlags,
                     const QString &toolsDir);
    ~ProjectChangeMgr() override;

    // --- Change requests ------------------------------------------------
    // With `refresh`, each ends with refreshDependencies(false) and returns
    // its result; otherwise true (unless the request is refused).
    bool addAsset(AssetRequestPtr request, bool refresh);
    // `name` is the board's folder name in projects of kind 2; kind 1 uses
    // the request's target name.
    bool addBspAsset(AssetRequestPtr request, const QString &name, bool refresh);
    bool updateAsset(AssetRequestPtr request, bool refresh);
    bool removeAsset(AssetRequestPtr request, bool refresh);
    // An unchanged target neither refreshes nor changes anything.
    bool setActiveTarget(const QString &target, bool refresh);
    void setSdkIdentity(const std::optional<SdkIdentity> &identity);
    // Drops every pending change except the SDK identity.
    void cancelAll();

    // --- Board requests -------------------------------------------------
    // Queues a "TARGET_" folder for a copy into the bsps folder. `name` is
    // set to the queued name (without "TARGET_") even when it is refused.
    bool importCustomBsp(const QDir &folder, QString &name);
    void cancelCustomBspImport(const QDir &folder, const QString &name);
    // Only in-app boards; the folder keeps its name until the commit.
    bool renameBsp(const std::shared_ptr<BspInstance> &bsp, const QString &name);
    // The board leaves the board map at once; its folder at the commit.
    void removeBsp(const QDir &folder);
    // Queues a copy as importCustomBsp does, without its checks.
    void addBspCopy(const QDir &folder, const QString &name);
    QList<std::pair<QDir, QString>> bspCopies() const;
    // The board's folder lies directly in the project's bsps folder.
    bool isInAppBsp(const BspInstance &bsp) const;

    // --- Queries --------------------------------------------------------
    // Whether the pending SDK identity has a match in `manifestDb`; cached
    // until the identity changes.
    bool checkSdkIdentity(const ManifestDb &manifestDb);
    std::optional<SdkIdentity> sdkIdentity() const { return m_pendingSdkIdentity; }
    // The requested target, else the project's current one.
    QString activeTarget() const;
    // The requests the project will have after the pending changes.
    AssetRequestList directAssets() const { return futureRequests(DirectRequests); }
    AssetRequestList indirectAssets() const { return futureRequests(IndirectRequests); }
    QList<std::shared_ptr<BspInstance>> bspInstances() const;
    QList<CustomBspImport> &customBspImportList() { return m_customBspImports; }
    // False when two queued entries share URL, commit and location kind.
    bool hasDistinctQueuedAssets() const;
    // Asks the receivers of checkOkToFlush; true when none objects. Never
    // while a commit runs: the flush would destroy the project it changes.
    bool isOkToFlush();

    // One line per pending change, in the order a commit would apply them.
    QStringList changeReport() const;

    // Recomputes the indirect dependencies from the direct ones the project
    // will have; `latestLock` also re-queues every direct request of the
    // active target in its latest-locked form.
    bool refreshDependencies(bool latestLock);
    // The folder of the active target's board.
    bool findActiveBspDir(QDir &folder) const;
    // Not a board, or the board of the active target.
    bool isForActiveTarget(const AssetRequest &request) const;

    // A target's name as the user knows it: without "TARGET_", through the
    // board of that folder in the bsps folder when there is one.
    QString targetDisplayName(const QString &target) const;
    // The folder name of an added board: "APP_" + target name in kind 2.
    QString bspFolderName(const AssetRequest &request) const;
    std::shared_ptr<BspInstance> findBspInstanceByName(const QString &name) const;
    // The project's current request of that repository name, or null.
    AssetRequestPtr currentRequest(const QString &repoName) const;

    // --- Settings -------------------------------------------------------
    void setLevel(int level);
    int level() const { return m_baseLevel; }
    void setGitQuietPolicy(GitQuietPolicy policy) { m_gitQuietPolicy = policy; }
    void setOperatingMode(OperatingMode mode);
    // Step signals deeper than `limit` are not emitted; the log is not
    // affected.
    void setLoggingLevel(LoggingLevels limit) { m_stepLevelLimit = static_cast<int>(limit); }

    // Takes the project's requests and boards again.
    void reloadWorkingState();
    void rebuildBspMap();

    // --- Commit -----------------------------------------------------------
    // Applies the queued changes to the project on disk: removals and
    // ".lvx" files, the fetch of every asset the project will have, board
    // copies, make files and history, exported content and a reload of the
    // application data. Ends with exactly one commitDone(). False at once,
    // without a signal, while a commit of this manager runs; otherwise true
    // (asynchronous) or the commit's success (synchronous, which waits in a
    // local event loop). Without a token the commit makes its own; cancelling
    // it stops the fetching. What a failed commit did stays done.
    // A commit holds the commit lock of the project's application from
    // before its first file step to its end (see ApplicationCommitLock).
    // While another commit holds it, in this process or another, it says so
    // in the log and waits up to commitLockWait() with the thread's events
    // going on, so that a commit of this thread can end; one that cannot
    // take it in that time, or is cancelled meanwhile, ends failed with an
    // ERROR naming the folder.
    bool commit(bool synchronous, LvxCancelToken::ptr_t cancelToken);
    bool isCommitRunning() const;
    // Takes the commit lock of the project's application for this manager,
    // unless it holds it: while another holds it, says so in the log and
    // waits up to commitLockWait(), blocking the thread (a commit of this
    // thread that holds it cannot end meanwhile). False with an ERROR
    // when it cannot be taken. A caller that runs the file steps below by
    // itself takes it first.
    bool lockApplication();
    void unlockApplication();
    std::chrono::milliseconds commitLockWait() const { return m_commitLockWait; }
    void setCommitLockWait(std::chrono::milliseconds wait) { m_commitLockWait = wait; }

    // --- File steps of the commit ---------------------------------------
    // Each reports its failures in errors() and goes on where it can; the
    // commit calls them in its own order and decides how to go on.
    //
    // Sets right what a killed board change left in the bsps and libs
    // folders (see StagedBoardFolder and FetchedBoardDownload), removes the
    // boards queued for removal and renames the renamed ones. A board is
    // removed after its zip backup, and leaves its place whole before it is
    // deleted: one that cannot leave its place stays queued; what a failed
    // deletion leaves of it, hidden, the next commit deletes.
    bool applyBspFolderChanges();
    // Moves the fetched local boards of localBspAssets() from the libs
    // folder into the bsps folder (kind 2 only), each put together beside
    // its place and renamed in whole, as the journal of FetchedBoardDownload
    // says. A board folder standing there is never taken over; the download
    // and its request stay until the board stands.
    bool installLocalBspAssets();
    // Copies the application's "templates/<folderName>" into `destination`.
    bool copyBspTemplates(const QString &folderName, const QString &destination);
    // Rewrites the TARGET assignment of the make file for the pending target.
    bool setTargetInMakefile();
    void writeLvxFile(const AssetRequestPtr &request);
    // Also removes a local asset's folder, after a zip backup.
    bool removeLvxFile(const AssetRequestPtr &request);
    // Deletes the project's redundant ".lvx" files into removedLvxFiles();
    // false when one is refused (its folder leads out through a link).
    bool removeRedundantLvxFiles();
    // Forgets the latest locks of indirect dependencies that become direct.
    void unlockPromotedAssets();
    bool writeLatestLockFile();
    // Editor make targets only with a tool database, in projects of kind 2.
    bool writeLvxMk(const std::shared_ptr<IToolDb> &toolDb);
    bool writeAppMk(const std::shared_ptr<IToolDb> &toolDb);
    // Copies the queued custom board folders into the bsps folder and
    // empties the queue. A board imported over one that stands replaces it
    // whole, after its backup (see StagedBoardFolder).
    bool copyImportedBsps();
    // Copies each fetched asset's "export" folder into imports/<repository>,
    // unless the copy there is current; an edited copy is replaced only after
    // its backup exists.
    bool copyExportedContent();
    // The checksum file of copied content beside its folder; failures are
    // not reported, refusals are.
    void writeChecksumFile(const QDir &folder);
    // The tree files of `folder` (deps, libs) are written in: the project,
    // unless the make files name the folder outside it.
    QDir writeTreeOf(const QDir &folder) const;
    // The folder of the application the project belongs to: the project's,
    // or its parent's. The bsps and templates folders belong to it.
    QDir applicationTree() const;
    // Whether `folder` of the tree at `root` (as writeTreeOfFolder takes it)
    // may be copied into, or its entries removed or renamed: false with an
    // ERROR when it leads out of the tree through a link.
    bool mayChangeInside(const QDir &root, const QString &folder);
    // Refused (false, with an ERROR) when the imports folder leads out of
    // the project through a link; a missing file is no failure.
    bool removeChecksumFile(const QDir &folder);
    // Deletes an asset's folder after a zip backup; a folder that cannot be
    // archived stays.
    bool removeAssetDirectory(const QDir &folder);
    // Archives a folder about to be deleted and reports the archive with
    // `infoText` (%1 = its path). False with an ERROR when the folder exists
    // and could not be archived: then it must not be deleted.
    bool backUpBeforeRemoval(const QDir &folder, const QString &infoText);

    // --- State, for the commit and the wrappers -------------------------
    const AssetRequestList &currentRequests() const { return m_currentRequests; }
    const AssetRequestList &addedAssets() const { return m_addedAssets; }
    const AssetRequestList &updatedAssets() const { return m_updatedAssets; }
    const AssetRequestList &removedAssets() const { return m_removedAssets; }
    const QMap<QString, QString> &bspNameByRepo() const { return m_bspNameByRepo; }
    const QString &pendingTarget() const { return m_pendingTarget; }
    const QList<QFileInfo> &removedLvxFiles() const { return m_removedLvxFiles; }
    const QList<QDir> &bspFoldersToRemove() const { return m_bspFoldersToRemove; }
    // The fetched "$$LOCAL$$" boards the commit installs into the bsps folder.
    const AssetRequestList &localBspAssets() const { return m_localBspAssets; }
    int commitState() const { return m_commitState; }
    const std::shared_ptr<AssetMgr> &assetMgr() const { return m_assetMgr; }
    const std::shared_ptr<LatestLockMgr> &latestLockMgr() const { return m_latestLockMgr; }
    QueryAPIErrorList &errors() const { return m_errors; }
    Logger &logger() const { return m_logger; }
    ProjectInfo &project() const { return m_project; }
    const std::shared_ptr<GitJobCmdMgr> &gitJobMgr() const { return m_gitJobMgr; }
    GitQuietPolicy gitQuietPolicy() const { return m_gitQuietPolicy; }
    int loadFlags() const { return m_loadFlags; }
    const QDir &toolsDir() const { return m_toolsDir; }

signals:
    void commitDone(bool success);
    void standardOutReady(const QString &text);
    void standardErrorReady(const QString &text);
    void startStep(int level, const QString &step);
    void finishStep(int level, const QString &step, bool success);
    void verboseOutput(int level, const QString &step) const;
    void startingGitCommand(const QString &text);
    void finishedGitCommand(const QString &text, bool success);
    void checkOkToFlush(bool &ret);
    void assetComplete(const QString &asset);
    void flushing();

private:
    friend class ProjectChangeMgrTestAccess;

    enum RequestSet : int { DirectRequests = 0, IndirectRequests = 1, AllRequests = 2 };

    void queueAddOrUpdate(const AssetRequestPtr &request);
    AssetRequestList futureRequests(int type) const;
    bool finishRequest(bool refresh);
    bool applyRefreshedDependencies(const AssetRequestList &direct, const AssetRequestList &indirect);
    // The active board's downloaded requests that may reach the resolver.
    AssetRequestList acceptedBoardRequests(const AssetRequestList &read) const;
    // The environment of the project's application, or null once it is gone.
    ILumivexEnv *environment() const;
    std::shared_ptr<ManifestDb> manifestDb() const;

    // The stages of a commit.
    void startCommit();
    void onAllAssetsComplete(bool success);
    void continueAfterFetch();
    void reloadDone(bool success);
    bool finishReload();
    void finishCommit(bool success);
    std::shared_ptr<ISettings> environmentSettings() const;
    // The application-data cache of the project and whether it is in use.
    QString cacheFilePath() const;

    void logStart(int level, const QString &text);
    void logVerbose(int level, const QString &text) const;
    void logFinish(int level, const QString &text, bool success);
    // A board's target or folder name that isSafeBoardName refuses, with why.
    void reportInvalidBoardName(const QString &name);
    // The same for the repository name of a board request.
    void reportInvalidRepositoryName(const QString &name);
    bool renameBspFolders();
    // The open `folder` of the tree at `root` (as writeTreeOfFolder takes
    // it), reached from the tree's root without following a link; with
    // `make` the folder and those on its way are made first.
    OutsideTree openFolderOfTree(const QDir &root, const QDir &folder, bool make, TreeResult &result) const;
    // Deletes a board folder queued for removal after its backup; a board of
    // the bsps folder leaves its place first. `inPlace`: it still stands.
    bool removeBoardFolder(const QDir &folder, bool &inPlace);
    // Puts the fetched board together beside its place, hides its download
    // and renames the board in (see FetchedBoardDownload).
    bool installFetchedBsp(const AssetRequest &request, const QString &name, const OutsideTree &bsps,
                           const FetchedBoardDownload &download);
    // The end of an install: the request files, then the hidden download.
    bool finishInstall(const AssetRequestList &requests, const FetchedBoardDownload *download);
    // The commit's start once it holds the commit lock; the lock is tried
    // again from the event loop while another holds it.
    void startWhenLocked();
    void retryLock();
    // One try at the lock: true when it was taken or cannot be, the commit then
    // going on or ended; false while another commit holds it.
    bool settledLockAttempt();
    void lockTaken();
    void lockFailed(const QString &why);
    void reportLockWait(const QString &folder);
    // Sets right what a killed run left of the board; reported in errors().
    bool recoverBoardFolder(StagedBoardFolder &board);
    // The same for every hidden download and every board of the bsps
    // folder that a killed run left.
    bool recoverInterruptedBspChanges();
    // Finishes each install whose board stood, or takes it back; names in
    // `heldBoards` the boards whose staging folder must stay.
    bool recoverInstalledDownloads(QStringList &heldBoards);
    // The board requests of that repository name, current or queued.
    AssetRequestList boardRequestsNamed(const QString &repoName) const;
    // Writes the template files into `folder`; messages name `destination`,
    // where the board will stand.
    bool copyBspTemplatesInto(const QString &folderName, const QDir &folder, const QString &destination);
    // A board folder with that name stands or will stand after the commit.
    bool isBspNameTaken(const QString &name) const;

    QueryAPIErrorList &m_errors;
    Logger &m_logger;
    ProjectInfo &m_project;
    // Keys are the absolute paths of the boards' folders.
    QMap<QString, std::shared_ptr<BspInstance>> m_bspsByPath;
    QString m_pendingTarget;
    AssetRequestList m_addedAssets;
    AssetRequestList m_updatedAssets;
    AssetRequestList m_removedAssets;
    QList<QFileInfo> m_removedLvxFiles;
    QList<CustomBspImport> m_customBspImports;
    QMap<QString, QString> m_bspNameByRepo;
    AssetRequestList m_currentRequests;
    std::shared_ptr<GitJobCmdMgr> m_gitJobMgr;
    std::shared_ptr<AssetMgr> m_assetMgr;
    std::shared_ptr<LatestLockMgr> m_latestLockMgr;
    int m_commitState = 0;
    LvxCancelToken::ptr_t m_cancelToken;
    QMetaObject::Connection m_completionConnection;
    QMetaObject::Connection m_reloadReadyConnection;
    QMetaObject::Connection m_reloadErrorConnection;
    std::unique_ptr<AppEnvironment> m_reloadEnvironment;
    // The local loop of a synchronous commit, while it waits.
    QEventLoop *m_eventLoop = nullptr;
    QList<QDir> m_bspFoldersToRemove;
    AssetRequestList m_localBspAssets;
    // Every folder deletion goes through here, so that a test can make one fail.
    std::function<int(const QDir &, QString &)> m_removeTree;
    GitQuietPolicy m_gitQuietPolicy;
    int m_baseLevel = 0;
    int m_depth = 0;
    int m_loadFlags;
    QDir m_toolsDir;
    std::optional<SdkIdentity> m_pendingSdkIdentity;
    std::optional<bool> m_sdkMatchCache;
    std::unique_ptr<ApplicationCommitLock> m_applicationLock;
    // The lock file of a commit that waits for another one.
    std::unique_ptr<ApplicationCommitLock> m_pendingLock;
    std::chrono::steady_clock::time_point m_lockDeadline;
    std::chrono::milliseconds m_lockPause{0};
    std::chrono::milliseconds m_commitLockWait = std::chrono::minutes(2);
    int m_stepLevelLimit = INT_MAX;
};

} // namespace varentek::lvx::lvxqueryapi
