#pragma once

#include "queryapi/environment/devicelibrarypaths.h"
#include "queryapi/environment/loadflags.h"
#include "queryapi/logginglevels.h"
#include "queryapi/lvxcanceltoken.h"
#include "queryapi/queryapierror.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QString>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class AppInfo;
class GlobalContentMgr;
class IApplicationCreator;
class IManifestWriter;
class ISettings;
class LocalContentStorage;
class ILumivexPackDb;
class IToolDb;
class ManifestDb;
class ProjectChangeMgr;
class ProjectInfo;
class SdkItem;
class Tool;
struct Version;

// The tools environment: the one object through which callers reach the
// tool suite. It is made by the factory (environmentfactory.h), loads data
// on request by LoadFlags and hands out what it loaded. Failures are listed
// in errors(); only the getters that say so throw.
class ILumivexEnv : public QObject
{
    Q_OBJECT

public:
    ~ILumivexEnv() override;

    // Puts the process environment back as it was and disconnects the
    // settings store. Called by the factory's deleter before deletion.
    virtual void shutdown() = 0;
    virtual QString platformName() = 0;
    virtual QDir currentUserPackRegistryDir() = 0;
    virtual QDir allUsersPackRegistryDir() = 0;
    virtual int appLoaderTimeout() = 0;
    virtual void setAppLoaderTimeout(int milliseconds) = 0;
    virtual bool isOfflineContentAvailable() = 0;
    virtual bool isLocalContentAvailable() = 0;
    virtual OperatingMode operatingMode() = 0;
    virtual void setOperatingMode(OperatingMode mode) = 0;
    virtual void setGitQuietPolicy(GitQuietPolicy policy) = 0;
    // The folder of the application that holds `path`.
    virtual bool findApplicationDir(const QString &path, QString &appDir) = 0;
    // Writes one whole message to the library log.
    virtual void logMessage(LoggingLevels level, int verbosity, const QString &text) = 0;
    virtual std::shared_ptr<GlobalContentMgr> globalContentMgr() = 0;
    virtual bool loadEnvironmentData(LoadFlags flags, LvxCancelToken::ptr_t token) = 0;
    virtual bool loadEnvironmentData(LoadFlags flags) = 0;
    virtual bool loadEnvironmentData(LoadFlags flags, const QDir &appDir, LvxCancelToken::ptr_t token) = 0;
    virtual bool loadEnvironmentData(LoadFlags flags, const QDir &appDir) = 0;
    // Whether every bit of `flags` has been loaded (requested by the last load).
    virtual bool isDataLoaded(LoadFlags flags) = 0;
    virtual bool isDataRequested(LoadFlags flags) = 0;
    virtual QueryAPIErrorList &errors() = 0;
    virtual void clearErrors() = 0;
    virtual bool flushApplicationData() = 0;
    virtual bool runCodeGenerators(QueryAPIErrorList &errors, const QString &pass,
                                   std::shared_ptr<ProjectInfo> project) = 0;
    virtual QString evaluateMacros(QueryAPIErrorList &errors, std::shared_ptr<const Tool> tool,
                                   const QString &text, const QString &projectDir) = 0;
    // Throws std::runtime_error when the database is absent.
    virtual std::shared_ptr<ManifestDb> manifestDb() = 0;
    virtual void applyManifestDbFilter(std::shared_ptr<const SdkItem> filter) = 0;
    virtual void selectManifestDbView(bool filtered) = 0;
    virtual std::shared_ptr<LocalContentStorage> localContentStorage(GitQuietPolicy policy) = 0;
    // Throws std::runtime_error when the database is absent.
    virtual std::shared_ptr<IToolDb> toolDb() = 0;
    // Throws std::runtime_error when the database is absent.
    virtual std::shared_ptr<ILumivexPackDb> packDb() = 0;
    virtual std::shared_ptr<ISettings> settings() = 0;
    virtual const Version &toolsVersion() = 0;
    // The tools directory, empty before a load established it.
    virtual const QString &toolsDirOrEmpty() = 0;
    // Throws std::runtime_error when no application data are loaded.
    virtual std::shared_ptr<AppInfo> appInfo() = 0;
    virtual QString docsDir() = 0;
    virtual QFileInfo docLandingPage() = 0;
    virtual std::unique_ptr<IManifestWriter> createManifestWriter() = 0;
    virtual DeviceLibraryPaths deviceLibraryPaths(const QString &path) = 0;
    // Whether the command line names the device libraries.
    virtual bool devicePathsOverridden() = 0;
    // Whether the system super-manifest can be fetched, answered by
    // superManifestCheck(); the fetch is one of the load's downloads, under
    // `token`.
    virtual void checkSuperManifest(LvxCancelToken::ptr_t token) = 0;
    virtual std::shared_ptr<ProjectChangeMgr> createProjectChangeMgr(std::shared_ptr<ProjectInfo> project,
                                                                     GitQuietPolicy policy) = 0;
    virtual std::shared_ptr<IApplicationCreator> createApplicationCreator(bool synchronous,
                                                                          LvxCancelToken::ptr_t token,
                                                                          GitQuietPolicy policy) = 0;
    virtual QString emptyStringQuery() = 0;
    // Throws std::runtime_error before a load established the tools directory.
    virtual const QString &toolsDir() = 0;

signals:
    void dataReady(varentek::lvx::lvxqueryapi::LoadFlags f);
    void dataLoadError(const varentek::lvx::lvxqueryapi::QueryAPIErrorList &errors);
    void superManifestCheck(bool isAvailable);
    void streamStdout(const QString &msg);
    void streamStderr(const QString &msg);
    void startStep(int level, const QString &step);
    void finishStep(int level, const QString &step, bool success);
    void verboseOutput(int level, const QString &step);
    void statusMessage(varentek::lvx::lvxqueryapi::QueryAPIError message);
};

} // namespace varentek::lvx::lvxqueryapi
