#pragma once

#include "queryapi/environment/devicepathsoverrider.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/environment/loadstep.h"
#include "queryapi/logger.h"
#include "queryapi/manifests/downloadmanager.h"
#include "queryapi/version.h"

#include <QMap>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace varentek::lvx::lvxqueryapi {

class AssetRequest;
class DeviceLibraryDiscovery;
class GitJobCmdMgr;
class LibItem;
class ManifestDbLocMgr;
class ManifestDbMaker;
class ManifestGroup;
class ResponseArguments;
struct ToolsDirInputs;

// The one implementation of the tools environment.
//
// Lives on the thread that made it; every operation is meant to be called
// there.
class LumivexEnv : public ILumivexEnv, public std::enable_shared_from_this<LumivexEnv>
{
    Q_OBJECT

public:
    // `args` are the library's own arguments; empty takes the process's
    // command line. Throws std::runtime_error when they cannot be read.
    explicit LumivexEnv(const QStringList &args);
    ~LumivexEnv() override;

    void shutdown() override;
    QString platformName() override;
    QDir currentUserPackRegistryDir() override;
    QDir allUsersPackRegistryDir() override;
    int appLoaderTimeout() override;
    void setAppLoaderTimeout(int milliseconds) override;
    bool isOfflineContentAvailable() override;
    bool isLocalContentAvailable() override;
    OperatingMode operatingMode() override;
    void setOperatingMode(OperatingMode mode) override;
    void setGitQuietPolicy(GitQuietPolicy policy) override;
    bool findApplicationDir(const QString &path, QString &appDir) override;
    void logMessage(LoggingLevels level, int verbosity, const QString &text) override;
    std::shared_ptr<GlobalContentMgr> globalContentMgr() override;
    bool loadEnvironmentData(LoadFlags flags, LvxCancelToken::ptr_t token) override;
    bool loadEnvironmentData(LoadFlags flags) override;
    bool loadEnvironmentData(LoadFlags flags, const QDir &appDir, LvxCancelToken::ptr_t token) override;
    bool loadEnvironmentData(LoadFlags flags, const QDir &appDir) override;
    bool isDataLoaded(LoadFlags flags) override;
    bool isDataRequested(LoadFlags flags) override;
    QueryAPIErrorList &errors() override;
    void clearErrors() override;
    bool flushApplicationData() override;
    bool runCodeGenerators(QueryAPIErrorList &errors, const QString &pass,
                           std::shared_ptr<ProjectInfo> project) override;
    QString evaluateMacros(QueryAPIErrorList &errors, std::shared_ptr<const Tool> tool, const QString &text,
                           const QString &projectDir) override;
    std::shared_ptr<ManifestDb> manifestDb() override;
    void applyManifestDbFilter(std::shared_ptr<const SdkItem> filter) override;
    void selectManifestDbView(bool filtered) override;
    std::shared_ptr<LocalContentStorage> localContentStorage(GitQuietPolicy policy) override;
    std::shared_ptr<IToolDb> toolDb() override;
    std::shared_ptr<ILumivexPackDb> packDb() override;
    std::shared_ptr<ISettings> settings() override;
    const Version &toolsVersion() override;
    const QString &toolsDirOrEmpty() override;
    std::shared_ptr<AppInfo> appInfo() override;
    QString docsDir() override;
    QFileInfo docLandingPage() override;
    std::unique_ptr<IManifestWriter> createManifestWriter() override;
    DeviceLibraryPaths deviceLibraryPaths(const QString &path) override;
    bool devicePathsOverridden() override;
    void checkSuperManifest(LvxCancelToken::ptr_t token) override;
    std::shared_ptr<ProjectChangeMgr> createProjectChangeMgr(std::shared_ptr<ProjectInfo> project,
                                                             GitQuietPolicy policy) override;
    std::shared_ptr<IApplicationCreator> createApplicationCreator(bool synchronous, LvxCancelToken::ptr_t token,
                                                                  GitQuietPolicy policy) override;
    QString emptyStringQuery() override;
    const QString &toolsDir() override;

    // Non-virtual operations for the rest of the library.
    std::shared_ptr<AppInfo> appInfoInternal();
    DevicePathsOverrider devicePathsOverrider() const { return mDevicePathsOverrider; }
    // Device library discovery over request files (".lvx", ".lvxx"), for
    // the application model; none of them changes the application. They
    // answer empty until the discovery is built.
    // What they find and miss goes to the environment's error list and log.
    QList<std::shared_ptr<AssetRequest>> findDeviceSupportLibsInAssetFiles(const QStringList &files);
    std::shared_ptr<AssetRequest> findDeviceDbInAssetFiles(const QStringList &files);
    // The manifest database's default device database; empty without one.
    std::shared_ptr<LibItem> findDefaultDeviceDb();
    // The filtered view for the SDK of the application's first project. Throws
    // as manifestDb() and appInfo() do when either is absent.
    void applyApplicationSdkFilter();
    // The filtered view for the settings' default SDK. Throws as manifestDb().
    void applySettingsSdkFilter();
    // The manifest step's adjustments of one group: content inside packs, and
    // (operating mode 3) items that point at local files.
    void resolvePackLocations(const std::shared_ptr<ManifestGroup> &group);
    void dropLocalFileItems(const std::shared_ptr<ManifestGroup> &group);
    // Picks the tools directory by precedence without storing it.
    bool resolveToolsDir(QString &path, QString &source);
    // Establishes the tools directory and its version once.
    bool initToolsDir();
    // Asks `make get_app_info` in `dir` for the application folder.
    bool applicationDirFromMake(const QDir &dir, QString &appDir);
    const QMap<QString, QString> &responseVariables() const { return mResponseVariables; }
    std::shared_ptr<GitJobCmdMgr> gitJobCmdMgr() const { return mGitJobCmdMgr; }
    DownloadManager &downloadManager() { return mDownloadManager; }
    Logger &logger() { return mLogger; }
    // The global content manager; `errors` gets the reason when there is none.
    std::shared_ptr<GlobalContentMgr> globalContentMgr(QueryAPIErrorList &errors);

    // For the load steps.
    LoadFlags loadedFlags() const { return mLoadedFlags; }
    LoadFlags requestedFlags() const { return mRequestedFlags; }
    // Adds to what counts as loaded; a step does this as soon as its data are in.
    void recordLoaded(LoadFlags flags) { mLoadedFlags |= flags; }
    const QDir &appDir() const { return mAppDir; }
    LvxCancelToken::ptr_t cancelToken() const { return mCancelToken; }
    // The databases of the pack and tools steps, and the tools-root folders
    // that the pack scan collects for the tools scan.
    void setPackDb(std::shared_ptr<ILumivexPackDb> packDb) { mPackDb = std::move(packDb); }
    void setToolDb(std::shared_ptr<IToolDb> toolDb) { mToolDb = std::move(toolDb); }
    // The database of the manifest step.
    void setManifestDb(std::shared_ptr<ManifestDbMaker> db) { mManifestDb = std::move(db); }
    // The device database folder whose download the device database step waits for.
    void setPendingGlobalAssetDir(const QString &dir) { mPendingGlobalAssetDir = dir; }
    // The application of the application step; null when it failed.
    void setAppInfo(std::shared_ptr<AppInfo> app) { mAppInfo = std::move(app); }
    // The application data; null when none is loaded (appInfo() throws then).
    const std::shared_ptr<AppInfo> &loadedAppInfo() const { return mAppInfo; }
    GitQuietPolicy gitQuietPolicy() const { return mGitQuietPolicy; }
    QStringList &externalToolRoots() { return mExternalToolRoots; }
    // Whole milliseconds since the running step started.
    qint64 stepMilliseconds() const;
    // The end of a step that waited for its loader.
    void asyncStepComplete(LoadFlags flag, bool success);

    // Nanoseconds of a monotonic clock; replaced by tests that check step times.
    using LoadClock = std::function<qint64()>;
    void setLoadClock(LoadClock clock) { mLoadClock = std::move(clock); }

public slots:
    // The end of the device database download that a load waits for.
    void onGlobalAssetDownloadComplete(varentek::lvx::lvxqueryapi::QueryAPIErrorList errors, QString asset,
                                       QString commit, QString dir, bool success);

signals:
    void internalDataReady(varentek::lvx::lvxqueryapi::LoadFlags f);
    void internalDataLoadError(const varentek::lvx::lvxqueryapi::QueryAPIErrorList &errors);

private:
    void applyProxySettings();
    void processArguments(const QStringList &args);
    void logCommandLineArguments();
    ToolsDirInputs toolsDirInputs() const;
    DeviceLibraryDiscovery deviceLibraryDiscovery();
    // The manifest database; throws as manifestDb() when there is none.
    ManifestDbMaker &loadedManifestDb();
    [[noreturn]] void throwMissing(LoadFlags kind, const char *whenRequested, const char *whenNotRequested);

    bool startRequest(LoadFlags flags, const QDir *appDir, LvxCancelToken::ptr_t token);
    void prepareLoad(LoadFlags flags);
    // Requested flags that no step of this request records.
    LoadFlags unloadableFlags() const;
    void refuseUnloadable(LoadFlags flags);
    LoadStep *stepFor(LoadFlags base) const;
    LoadStep *nextStep() const;
    bool allDataLoaded() const;
    bool loadSequence();
    bool loadSynchronously();
    bool checkEapOnLoad();
    void emitDataReady();
    void emitLoadError();

    int mAppLoaderTimeout = 600000;
    bool mBypassToolsCheck = false;
    QString mToolsDir;
    Version mToolsVersion;
    QString mTestToolsDir;
    QString mResponseToolsDir;
    QString mTestAppDir;
    QDir mAppDir;
    QMap<QString, QString> mResponseVariables;
    DevicePathsOverrider mDevicePathsOverrider;
    std::shared_ptr<ManifestDbMaker> mManifestDb;
    std::shared_ptr<IToolDb> mToolDb;
    std::shared_ptr<AppInfo> mAppInfo;
    std::shared_ptr<ILumivexPackDb> mPackDb;
    std::shared_ptr<ISettings> mSettings;
    QStringList mExternalToolRoots;
    LoadFlags mLoadedFlags = LoadFlags::NONE;
    LoadFlags mRequestedFlags = LoadFlags::NONE;
    bool mLoading = false;
    int mPendingAssetRefLoaders = 0;
    LvxCancelToken::ptr_t mCancelToken = LvxCancelToken::create();
    QueryAPIErrorList mErrors;
    Logger mLogger;
    DownloadManager mDownloadManager{&mLogger};
    std::shared_ptr<GitJobCmdMgr> mGitJobCmdMgr;
    std::shared_ptr<GlobalContentMgr> mGlobalContentMgr;
    // After the logger, error list, download manager and git job manager it
    // borrows, so that it goes first.
    std::shared_ptr<LocalContentStorage> mLocalContentStorage;
    // Made by the first super-manifest check.
    std::unique_ptr<ManifestDbLocMgr> mManifestLocMgr;
    QString mPendingGlobalAssetDir;
    OperatingMode mOperatingMode = onlineMode;
    qint64 mLoadStartTime = 0;
    GitQuietPolicy mGitQuietPolicy = GitQuietPolicy(0);
    // LVX_DEVICE_LIBRARY_PATHS as it was before this environment touched it.
    bool mDeviceLibraryPathsWasSet = false;
    QString mSavedDeviceLibraryPaths;
    std::vector<std::unique_ptr<LoadStep>> mLoadSteps;
    // Steps that found nothing to load in the running request.
    LoadFlags mExcusedFlags = LoadFlags::NONE;
    LoadClock mLoadClock;
};

} // namespace varentek::lvx::lvxqueryapi
