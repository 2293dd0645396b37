#include "queryapi/environment/lumivexenv.h"

#include "queryapi/environment/envtext.h"
#include "queryapi/environment/gitjobcmdmgr.h"
#include "queryapi/environment/responsearguments.h"
#include "queryapi/environment/toolsdirectory.h"
#include "queryapi/filehelpers.h"
#include "queryapi/manifestdb/imanifestwriter.h"
#include "queryapi/platform.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/settings/settings.h"
#include "queryapi/settings/standardsettings.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QUrl>

#include <stdexcept>

namespace varentek::lvx::lvxqueryapi {

namespace {

const QString applicationMakefile = QStringLiteral("Makefile");
const QString applicationMarkerLine = QStringLiteral("include $(ZV_TOOLS_DIR)/make/application.mk");
const QString projectMarkerLine = QStringLiteral("include $(ZV_TOOLS_DIR)/make/start.mk");

bool hasMakefileWithLine(const QDir &dir, const QString &line)
{
    const QFileInfo makefile(dir, applicationMakefile);
    return makefile.isFile() && fileContainsLine(makefile.filePath(), line);
}

} // namespace

ILumivexEnv::~ILumivexEnv() = default;

LumivexEnv::LumivexEnv(const QStringList &args)
{
    registerQueryAPIErrorMetaTypes();
    mGitJobCmdMgr = std::make_shared<GitJobCmdMgr>(&mLogger);

    auto settings = std::make_shared<Settings>(&mErrors, &mLogger);
    registerStandardSettings(*settings);
    mSettings = settings;

    applyProxySettings();
    mOperatingMode =
        mSettings->value(settingid::OperatingMode).toString() == QLatin1String("local") ? localContentMode : onlineMode;

    // Taken before the arguments are processed: a library override writes
    // the variable, and shutdown must put back what was there before.
    mDeviceLibraryPathsWasSet = qEnvironmentVariableIsSet(deviceLibraryPathsVariable);
    mSavedDeviceLibraryPaths = qEnvironmentVariable(deviceLibraryPathsVariable);

    processArguments(args);
    logCommandLineArguments();
    mDownloadManager.setDebugVerbosity(3);

    connect(this, &LumivexEnv::internalDataReady, this, [this] { mLoading = false; });
    connect(this, &LumivexEnv::internalDataLoadError, this, [this] { mLoading = false; });
}

LumivexEnv::~LumivexEnv() = default;

void LumivexEnv::applyProxySettings()
{
    if (mSettings->value(settingid::ProxyMode).toString() != QLatin1String("manual")) {
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        return;
    }
    const QUrl url(mSettings->value(settingid::ProxyServer).toString());
    const QNetworkProxy::ProxyType type = proxyTypeFromScheme(url.scheme());
    if (url.isValid() && type != QNetworkProxy::DefaultProxy) {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(type, url.host(), static_cast<quint16>(url.port(0)),
                                                         url.userName(QUrl::FullyDecoded),
                                                         url.password(QUrl::FullyDecoded)));
    } else {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }
}

void LumivexEnv::processArguments(const QStringList &args)
{
    QStringList raw = args;
    if (!args.isEmpty())
        mLogger.writeMessage(LoggingLevels::DEBUG, 0,
                             QStringLiteral("lvxqueryapi command line arguments overridden by unit test: %1")
                                 .arg(args.join(QLatin1Char(' '))));
    else
        raw = QCoreApplication::arguments();

    QueryAPIErrorList errors;
    ResponseArguments response(mLogger);
    QStringList expanded;
    bool ok = response.expandArguments(raw, expanded, errors);

    const ResponseSettings &found = response.settings();
    mTestToolsDir = found.testToolsDir;
    mResponseToolsDir = found.responseToolsDir;
    mTestAppDir = found.testAppDir;
    mBypassToolsCheck = found.bypassToolsCheck;
    mResponseVariables = found.variables;
    if (found.gitJobFailCount)
        mGitJobCmdMgr->setFailCount(*found.gitJobFailCount);

    if (ok)
        ok = mDevicePathsOverrider.processArgs(expanded, errors);
    if (ok)
        return;

    QString text;
    for (const QueryAPIError &error : std::as_const(errors)) {
        for (const QString &line : error.messageLines())
            text += line + QLatin1Char('\n');
    }
    throw std::runtime_error(text.trimmed().toLocal8Bit().toStdString());
}

void LumivexEnv::logCommandLineArguments()
{
    // Only the response variables: the proxy credentials live in the
    // settings and never reach the log.
    const QString rule(51, QLatin1Char('='));
    mLogger.writeMessage(LoggingLevels::DEBUG, 0, QStringLiteral("Command Line Arguments"));
    mLogger.writeMessage(LoggingLevels::DEBUG, 0, rule);
    for (auto it = mResponseVariables.cbegin(); it != mResponseVariables.cend(); ++it)
        mLogger.writeMessage(LoggingLevels::DEBUG, 0, it.key() + QStringLiteral(" = ") + it.value());
    mLogger.writeMessage(LoggingLevels::DEBUG, 0, rule);
}

void LumivexEnv::shutdown()
{
    if (mDeviceLibraryPathsWasSet)
        setEnvironmentVariable(QLatin1String(deviceLibraryPathsVariable), mSavedDeviceLibraryPaths);
    else
        unsetEnvironmentVariable(QLatin1String(deviceLibraryPathsVariable));
    if (mSettings)
        QObject::disconnect(mSettings.get(), nullptr, nullptr, nullptr);
}

QString LumivexEnv::platformName()
{
    return currentPlatformName();
}

QDir LumivexEnv::currentUserPackRegistryDir()
{
    return lvxqueryapi::currentUserPackRegistryDir();
}

QDir LumivexEnv::allUsersPackRegistryDir()
{
    return lvxqueryapi::allUsersPackRegistryDir();
}

int LumivexEnv::appLoaderTimeout()
{
    return mAppLoaderTimeout;
}

void LumivexEnv::setAppLoaderTimeout(int milliseconds)
{
    mAppLoaderTimeout = milliseconds;
}

bool LumivexEnv::isOfflineContentAvailable()
{
    return false;
}

bool LumivexEnv::isLocalContentAvailable()
{
    // Asks the super-manifest locator, which comes with the manifest sources.
    return false;
}

OperatingMode LumivexEnv::operatingMode()
{
    return mOperatingMode;
}

void LumivexEnv::setOperatingMode(OperatingMode mode)
{
    mOperatingMode = mode;
}

void LumivexEnv::setGitQuietPolicy(GitQuietPolicy policy)
{
    mGitQuietPolicy = policy;
    mGitJobCmdMgr->setInterruptible(policy == 1);
}

bool LumivexEnv::findApplicationDir(const QString &path, QString &appDir)
{
    appDir.clear();
    const QFileInfo start(path);
    // Walks the path text, so that a start folder that does not exist yet
    // still leads to the folders above it.
    QString folder = QDir::cleanPath(start.isDir() ? start.absoluteFilePath() : start.absolutePath());
    while (!QFileInfo(QDir(folder), applicationMakefile).isFile()) {
        if (QDir(folder).isRoot())
            return false;
        folder = QFileInfo(folder).path();
    }

    const QDir current(folder);
    if (hasMakefileWithLine(current, applicationMarkerLine)) {
        appDir = current.absolutePath();
        return true;
    }
    if (hasMakefileWithLine(current, projectMarkerLine)) {
        appDir = current.absolutePath();
        // A project of a multi-project application.
        const QDir parent(QFileInfo(folder).path());
        if (!current.isRoot() && hasMakefileWithLine(parent, applicationMarkerLine))
            appDir = parent.absolutePath();
        return true;
    }
    // Any other make file is asked through `make get_app_info`, which comes
    // with the application data.
    return false;
}

void LumivexEnv::logMessage(LoggingLevels level, int verbosity, const QString &text)
{
    mLogger.writeMessage(level, verbosity, text);
}

std::shared_ptr<GlobalContentMgr> LumivexEnv::globalContentMgr()
{
    return {};
}

bool LumivexEnv::loadEnvironmentData(LoadFlags flags, LvxCancelToken::ptr_t token)
{
    Q_UNUSED(flags)
    Q_UNUSED(token)
    return false;
}

bool LumivexEnv::loadEnvironmentData(LoadFlags flags)
{
    return loadEnvironmentData(flags, LvxCancelToken::ptr_t());
}

bool LumivexEnv::loadEnvironmentData(LoadFlags flags, const QDir &appDir, LvxCancelToken::ptr_t token)
{
    Q_UNUSED(flags)
    Q_UNUSED(appDir)
    Q_UNUSED(token)
    return false;
}

bool LumivexEnv::loadEnvironmentData(LoadFlags flags, const QDir &appDir)
{
    return loadEnvironmentData(flags, appDir, LvxCancelToken::ptr_t());
}

bool LumivexEnv::isDataLoaded(LoadFlags flags)
{
    return hasAllFlags(mLoadedFlags, flags);
}

bool LumivexEnv::isDataRequested(LoadFlags flags)
{
    return hasAllFlags(mRequestedFlags, flags);
}

QueryAPIErrorList &LumivexEnv::errors()
{
    return mErrors;
}

void LumivexEnv::clearErrors()
{
    mErrors.clear();
}

bool LumivexEnv::flushApplicationData()
{
    // Nothing loaded, nothing to flush. Dropping loaded application data
    // comes with the loads.
    return !mAppInfo;
}

bool LumivexEnv::runCodeGenerators(QueryAPIErrorList &errors, const QString &pass,
                                   std::shared_ptr<ProjectInfo> project)
{
    Q_UNUSED(errors)
    Q_UNUSED(pass)
    Q_UNUSED(project)
    return false;
}

QString LumivexEnv::evaluateMacros(QueryAPIErrorList &errors, std::shared_ptr<const Tool> tool, const QString &text,
                                   const QString &projectDir)
{
    Q_UNUSED(errors)
    Q_UNUSED(tool)
    Q_UNUSED(text)
    Q_UNUSED(projectDir)
    return QString();
}

void LumivexEnv::throwMissing(LoadFlags kind, const char *whenRequested, const char *whenNotRequested)
{
    throw std::runtime_error(isDataRequested(kind) ? whenRequested : whenNotRequested);
}

std::shared_ptr<ManifestDb> LumivexEnv::manifestDb()
{
    if (!mManifestDb)
        throwMissing(LoadFlags::MANIFEST_DATA, "The manifest database was not loaded successfully",
                     "Retrieving the manifest database, but it was not requested in the call to "
                     "loadEnvironmentData()");
    return mManifestDb;
}

void LumivexEnv::applyManifestDbFilter(std::shared_ptr<const SdkItem> filter)
{
    Q_UNUSED(filter)
}

void LumivexEnv::selectManifestDbView(bool filtered)
{
    Q_UNUSED(filtered)
}

std::shared_ptr<LocalContentStorage> LumivexEnv::localContentStorage(GitQuietPolicy policy)
{
    Q_UNUSED(policy)
    return mLocalContentStorage;
}

std::shared_ptr<ToolDb> LumivexEnv::toolDb()
{
    if (!mToolDb)
        throwMissing(LoadFlags::TOOLS, "The tools database was not loaded successfully",
                     "Retrieving the tools database, but it was not requested in the call to loadEnvironmentData()");
    return mToolDb;
}

std::shared_ptr<LumivexPackDb> LumivexEnv::packDb()
{
    if (!mPackDb)
        throwMissing(LoadFlags::LVX_PACKS, "The Lumivex Packs database was not loaded successfully",
                     "Retrieving the Lumivex database, but it was not requested in the call to loadEnvironmentData()");
    return mPackDb;
}

std::shared_ptr<ISettings> LumivexEnv::settings()
{
    return mSettings;
}

const Version &LumivexEnv::toolsVersion()
{
    return mToolsVersion;
}

const QString &LumivexEnv::toolsDirOrEmpty()
{
    return mToolsDir;
}

std::shared_ptr<AppInfo> LumivexEnv::appInfo()
{
    return appInfoInternal();
}

std::shared_ptr<AppInfo> LumivexEnv::appInfoInternal()
{
    if (!mAppInfo)
        throwMissing(LoadFlags::APP_INFO, "The Application Information was not loaded successfully",
                     "Retrieving the Application Information, but it was not requested in the call to "
                     "loadEnvironmentData()");
    return mAppInfo;
}

QString LumivexEnv::docsDir()
{
    return QString();
}

QFileInfo LumivexEnv::docLandingPage()
{
    return QFileInfo();
}

std::unique_ptr<IManifestWriter> LumivexEnv::createManifestWriter()
{
    return nullptr;
}

DeviceLibraryPaths LumivexEnv::deviceLibraryPaths(const QString &path)
{
    Q_UNUSED(path)
    DeviceLibraryPaths paths;
    if (devicePathsOverridden()) {
        paths.setDeviceDbDir(mDevicePathsOverrider.deviceDbDir());
        for (const QString &dir : mDevicePathsOverrider.libraryDirs())
            paths.addLibraryDir(dir);
    }
    // Without an override the libraries are searched for in the board
    // support package and the manifest database.
    return paths;
}

bool LumivexEnv::devicePathsOverridden()
{
    return mDevicePathsOverrider.isOverridden();
}

void LumivexEnv::checkSuperManifest()
{
}

std::shared_ptr<ProjectChangeMgr> LumivexEnv::createProjectChangeMgr(std::shared_ptr<ProjectInfo> project,
                                                                     GitQuietPolicy policy)
{
    Q_UNUSED(project)
    Q_UNUSED(policy)
    return {};
}

std::shared_ptr<IApplicationCreator> LumivexEnv::createApplicationCreator(bool synchronous,
                                                                          LvxCancelToken::ptr_t token,
                                                                          GitQuietPolicy policy)
{
    Q_UNUSED(synchronous)
    Q_UNUSED(token)
    Q_UNUSED(policy)
    return {};
}

QString LumivexEnv::emptyStringQuery()
{
    return QString();
}

const QString &LumivexEnv::toolsDir()
{
    if (mToolsDir.isEmpty())
        throw std::runtime_error("the toolsDir() method is only valid after loading data");
    return mToolsDir;
}

ToolsDirInputs LumivexEnv::toolsDirInputs() const
{
    ToolsDirInputs inputs;
    inputs.testToolsDir = mTestToolsDir;
    inputs.responseToolsDir = mResponseToolsDir;
    inputs.testAppDir = mTestAppDir;
    // The application's own request joins once application data are loaded.
    return inputs;
}

bool LumivexEnv::resolveToolsDir(QString &path, QString &source)
{
    return ToolsDirLocator(toolsDirInputs(), mErrors, mLogger).resolveToolsDir(path, source);
}

bool LumivexEnv::initToolsDir()
{
    if (!mToolsDir.isEmpty())
        return true;

    ToolsDirLocator locator(toolsDirInputs(), mErrors, mLogger);
    QString path;
    QString source;
    if (!locator.resolveToolsDir(path, source)) {
        mErrors.addLoggedError(mLogger, envText("A suitable tools directory could not be found."), LoggingLevels::ERROR,
                               LoggingLevels::ERROR);
        return false;
    }
    if (!mBypassToolsCheck && !locator.validateToolsDir(path))
        return false;
    // The bypass skips the folder check, never the naming check.
    if (!ToolsDirLocator::parseToolsVersion(path, mToolsVersion)) {
        mErrors.addLoggedError(mLogger,
                               envText("The tools directory was resolved to '%1'. This directory name doesn't follow the "
                                  "tools_x.y naming convention.")
                                   .arg(path),
                               LoggingLevels::ERROR, LoggingLevels::ERROR);
        return false;
    }
    mErrors.append(QueryAPIError(LoggingLevels::DEBUG,
                                 envText("Using the %1 for the tools directory: %2").arg(source, path)));
    mToolsDir = path;
    mGitJobCmdMgr->setToolsDir(path);
    return true;
}

} // namespace varentek::lvx::lvxqueryapi
