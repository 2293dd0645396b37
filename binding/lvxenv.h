#pragma once

#include "binding/librarypaths.h"
#include "foundation/librarydescription.h"
#include "foundation/libraryinfo.h"
#include "foundation/resultorerror.h"
#include "foundation/status.h"
#include "queryapi/environment/devicelibrarypaths.h"
#include "queryapi/environment/environmentfactory.h"
#include "queryapi/environment/loadflags.h"
#include "queryapi/lvxcanceltoken.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"

#include <QDebug>
#include <QDir>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QFileInfo>
#include <QList>
#include <QSet>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace varentek::lvx::lvxqueryapi {
class AppInfo;
class AssetInstance;
class ILumivexEnv;
class IToolDb;
class ManifestDb;
class Program;
class ProjectInfo;
} // namespace varentek::lvx::lvxqueryapi

namespace norda::config_toolkit::devicedb {
class ZvDcDevice;
} // namespace norda::config_toolkit::devicedb

namespace norda::config_toolkit::memory {
class LvxMemoryModel;
} // namespace norda::config_toolkit::memory

class QMenu;

namespace norda::config_toolkit {

class ZvBindingServices;
class ZvSettingsMenu;

// The name of the driver's library option ("library"): the binding drops
// "-l"/"--library" and its value from the environment's arguments unless
// told to keep them.
const QString &libraryOptionName();

// The configurator's one access to the tools environment. The application
// object makes it from the program's arguments and owns it; everyone else
// reaches it through the static services, which find the running binding
// themselves and answer empty when there is none, or when it has no
// environment.
class ZvLvxEnv : public QObject
{
    Q_OBJECT

public:
    // `argv` must outlive the binding: the kept arguments point into it.
    ZvLvxEnv(int argc, char **argv, bool keepLibraryArguments);
    ~ZvLvxEnv() override;

    ZvLvxEnv(const ZvLvxEnv &) = delete;
    ZvLvxEnv &operator=(const ZvLvxEnv &) = delete;

    // The arguments handed to the environment, in order.
    int argumentCount() const { return m_argc; }
    QStringList arguments() const;
    QString appDir() const { return m_appDir; }
    const varentek::lvx::lvxqueryapi::QueryAPIErrorList &bindingErrors() const { return m_errors; }

    // The binding of the running application object, or null.
    static ZvLvxEnv *instance();
    static varentek::lvx::lvxqueryapi::ILumivexEnv *queryEnvironment();
    // The environment's list; without environment a shared empty one.
    static const varentek::lvx::lvxqueryapi::QueryAPIErrorList &environmentErrors();

    // Drops the environment and makes it anew from the kept arguments,
    // unless "<executable>.config" beside the tool's props.json says the
    // program runs without one.
    void recreateEnvironment();
    // Also refreshes the settings menu for the new environment.
    static void resetEnvironment();

    // Graphical hosts: fills `menu` with the suite-settings entry and shows
    // the menu's own action exactly when it holds entries. With
    // `useBindingEnvironment` the entry uses the binding's environment of the
    // moment, else the toolkit's environment bundle. Nothing happens without
    // a binding or environment. Defined by the widget layer (lvx_binding_widgets).
    static void attachSettingsMenu(QMenu *menu, bool useBindingEnvironment);
    // Holds back the settings menu's settingsChanged while set.
    static void deferSettingsChanged(bool deferred);

    static void clearErrors();
    static void clearAppDir();

    // Loads (with SYNCHRONOUS) or requests the data kinds; false without
    // environment or when a synchronous load failed. A canceled `token`
    // ends the load.
    static bool loadData(varentek::lvx::lvxqueryapi::LoadFlags flags,
                         varentek::lvx::lvxqueryapi::LvxCancelToken::ptr_t token = {});
    // Writes every entry to the "LOCAL" category by its level.
    static const varentek::lvx::lvxqueryapi::QueryAPIErrorList &
    logErrors(const varentek::lvx::lvxqueryapi::QueryAPIErrorList &errors);

    // Loads packs and tools when needed; null when they cannot be had.
    static std::shared_ptr<varentek::lvx::lvxqueryapi::IToolDb> toolsDatabase();
    static QDir toolsDirectory();
    static varentek::lvx::lvxqueryapi::Version toolsVersion();
    static std::shared_ptr<varentek::lvx::lvxqueryapi::ManifestDb> manifestDatabase();
    // Empty when the start folder's name is no text.
    static QString startDirectory();
    static QDebug debugStream();
    static int loadFlagsMetaType();

    // The application data for appDir, loaded when it may be stale; null
    // without environment or application.
    std::shared_ptr<varentek::lvx::lvxqueryapi::AppInfo> appInfo();
    static void setAppDir(const QString &path);
    // The project that holds appDir: the one at foundAppDir, else the first
    // whose folder holds appDir (letter case aside), else the first one.
    static std::shared_ptr<varentek::lvx::lvxqueryapi::ProjectInfo>
    findProject(const std::shared_ptr<varentek::lvx::lvxqueryapi::AppInfo> &app, const QString &appDir,
                const QString &foundAppDir);
    static QList<std::shared_ptr<varentek::lvx::lvxqueryapi::ProjectInfo>> projects();
    static ZvResultOrError<QStringList> components();
    // The current project's id, else the id of projects without one.
    static QString projectId();
    // The part numbers for a design: those of its board support package or
    // of the current project. Reading them never rewrites a board's make file.
    static QStringList mpnList(const QString &designPath);
    static QStringList projectMpnList();
    // The "zvcfg" sentinel of generated code; success without writing when
    // there is no application data.
    static ZvStatus writeGeneratedSourceSentinel(const QString &outputFolder, const QStringList &details,
                                                 const QString &applicationDirectory);

    // Library messages and lookups.
    static ZvStatus libraryErrorMessage(const QString &message, const QString &designPath);
    static QStringList designLibraryHintPaths(const QString &designPath);
    static QStringList deviceSupportFiles(const varentek::lvx::lvxqueryapi::DeviceLibraryPaths &paths);
    static ZvResultOrError<QDir> obtainLatestDeviceDb();
    ZvLibraryPaths libraryPaths(const QString &designPath);
    static ZvResultOrError<ZvLibraryInfo> loadDeviceSupportInfo(const QString &designPath);
    static ZvResultOrError<QString> deviceDbDirectory(const QString &designPath);
    static ZvStatus noDeviceSupportLibraryError(const QString &designPath);
    static QString libraryPathsHelpText();
    static void setDeviceLibraryPathsVariable(const QStringList &files);
    // The absolute licence template files the design's libraries name, each
    // once; libraries whose lookup reports an error give none.
    static QSet<QString> licenseTemplateFiles(const QString &designPath);

    // The memory model of one device of one design, made on first request and
    // kept per device and design folder until clearMemoryModels or the next
    // environment; null without binding.
    static std::shared_ptr<memory::LvxMemoryModel> memoryModel(const devicedb::ZvDcDevice &device,
                                                               const QFileInfo &designFile);
    static void clearMemoryModels();

    static ZvResultOrError<ZvLibraryDescription> validateAsset(const QDir &folder);
    // The current project's assets; an empty list without one.
    static ZvResultOrError<QList<std::shared_ptr<varentek::lvx::lvxqueryapi::AssetInstance>>> assetInstances();

    // Global assets through the environment's global content manager; the
    // outcome arrives through downloadComplete.
    void downloadGlobalAsset(const QString &asset, const QString &commit, const QString &destination, bool wait);
    void ensureGlobalAsset(const QString &asset, const QString &commit, bool wait, bool force);

    // Tools and programs of the tools database; the first in database order
    // wins.
    static ZvResultOrError<QDir> findTool(const QString &name);
    static ZvResultOrError<QString> findToolExecutable(const QString &name);
    static ZvResultOrError<QDir> programDirectory(const QString &name);
    // "<tool name> <version>"; empty when there is no such program.
    static QString toolDescription(const QString &name);
    static std::optional<QFileInfo> proxyHelperPath();
    static varentek::lvx::lvxqueryapi::QueryAPIErrorList loadProxySettings();
    // Runs the program with `arguments` as given and waits for its end; its
    // output and outcome arrive through streamStdout, streamStderr and
    // runnerFinished. Without environment nothing runs.
    static ZvStatus runProgram(const QString &name, const QStringList &arguments);

signals:
    void dataReady(varentek::lvx::lvxqueryapi::LoadFlags flags,
                   const varentek::lvx::lvxqueryapi::QueryAPIErrorList &errors);
    void dataLoadError(const varentek::lvx::lvxqueryapi::QueryAPIErrorList &errors);
    void streamStdout(const QString &msg);
    void streamStderr(const QString &msg);
    void startStep(int level, const QString &step);
    void finishStep(int level, const QString &step, bool success);
    void verboseOutput(int level, const QString &step);
    void downloadComplete(const varentek::lvx::lvxqueryapi::QueryAPIErrorList &errors, const QString &asset,
                          const QString &commit, const QString &dir, bool success);
    void runnerFinished(bool success);
    // Declared for hosts; the binding itself never emits these three.
    void operatingModeChanged(varentek::lvx::lvxqueryapi::OperatingMode newMode);
    void proxyServerChanged();
    void manifestDbSettingsChanged();
    void statusMessage(varentek::lvx::lvxqueryapi::QueryAPIError message);
    void superManifestCheck(bool isAvailable);
    void settingsChanged();

private slots:
    void emitDataReady(varentek::lvx::lvxqueryapi::LoadFlags flags);
    void emitDataLoadError(const varentek::lvx::lvxqueryapi::QueryAPIErrorList &errors);
    void emitStreamStdout(const QString &msg);
    void emitStreamStderr(const QString &msg);
    void emitStartStep(int level, const QString &step);
    void emitLevelZeroStartStep(const QString &step);
    void emitFinishStep(int level, const QString &step, bool success);
    void emitLevelZeroFinishStep(const QString &step, bool success);
    void emitVerboseOutput(int level, const QString &step);
    void emitDownloadComplete(const QString &asset, const QString &commit, const QString &dir, bool success);
    void emitRunnerFinished(std::shared_ptr<const varentek::lvx::lvxqueryapi::Program>, bool success);
    void emitProgramStreamStdout(std::shared_ptr<const varentek::lvx::lvxqueryapi::Program> program,
                                 const QString &text);
    void emitProgramStreamStderr(std::shared_ptr<const varentek::lvx::lvxqueryapi::Program> program,
                                 const QString &text);
    void emitStatusMessage(varentek::lvx::lvxqueryapi::QueryAPIError message);
    void emitSuperManifestCheck(bool isAvailable);
    // Fetches the global asset of a missing library folder (the last two
    // parts of the path name asset and commit) and waits for the end.
    void requestAssetDownload(const QString &assetPath);
    // Relays the global content manager's signals, each once; the
    // environment, or null.
    varentek::lvx::lvxqueryapi::ILumivexEnv *requestAssetDownloadHelper();

private:
    // requestAssetDownload under the user-input exclusion, whose Escape or
    // close ends it; whether a whole folder stands at the path afterwards.
    // The fetch's errors are appended to `errors` as well.
    bool fetchGlobalFolder(const QString &assetPath, varentek::lvx::lvxqueryapi::QueryAPIErrorList &errors);
    void connectRelays();
    void clearOwnErrors();
    void pointAt(const QString &path);
    void forgetAppDir();
    // findProject for the running binding's location.
    std::shared_ptr<varentek::lvx::lvxqueryapi::ProjectInfo> currentProject();
    // The application data the environment holds, looked at as they are:
    // asked while a design opens, they must not be reloaded or dropped.
    std::shared_ptr<varentek::lvx::lvxqueryapi::AppInfo> loadedApplication() const;
    std::shared_ptr<varentek::lvx::lvxqueryapi::ProjectInfo> loadedProject() const;

    int m_argc = 0;
    std::vector<char *> m_argv;
    varentek::lvx::lvxqueryapi::EnvironmentPtr m_environment;
    // Why the binding's own environment could not be made (logged then);
    // empty when it was made or was not wanted.
    varentek::lvx::lvxqueryapi::QueryAPIErrorList m_creationErrors;
    varentek::lvx::lvxqueryapi::QueryAPIErrorList m_errors;
    bool m_appDataStale = false;
    QString m_appDir;
    QString m_foundAppDir;
    // The folder whose application data the binding loaded last.
    QString m_loadedAppDir;
    bool m_keepLibraryArguments = false;
    bool m_earlyAccessNoticeShown = false;
    // Raised while the binding runs a synchronous load whose errors it logs
    // itself: the load-error relay then only relays, so that one failed
    // load is logged once.
    bool m_loggingOwnLoad = false;
    // The cancel token of the load that asked for the last super-manifest
    // check, to tell its failure from the load's own cancel.
    varentek::lvx::lvxqueryapi::LvxCancelToken::ptr_t m_superManifestCheckToken;
    // Keyed by (part name, absolute folder of the design file).
    std::map<std::pair<QString, QString>, std::shared_ptr<memory::LvxMemoryModel>> m_memoryModels;
    // Graphical hosts only: the suite-settings entry of the last menu.
    std::unique_ptr<ZvSettingsMenu> m_settingsMenu;
    // Installed for the binding's lifetime; removed first on the way out.
    std::unique_ptr<ZvBindingServices> m_services;
};

} // namespace norda::config_toolkit
