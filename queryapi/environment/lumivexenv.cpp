#include "queryapi/environment/lumivexenv.h"

#include "queryapi/app/appenvironment.h"
#include "queryapi/app/appinfo.h"
#include "queryapi/app/appprojectdataset.h"
#include "queryapi/app/assetrequest.h"
#include "queryapi/app/globalcontentmgr.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/changes/applicationcreator.h"
#include "queryapi/changes/projectchangemgr.h"
#include "queryapi/contentlocations.h"
#include "queryapi/environment/devicelibrarydiscovery.h"
#include "queryapi/environment/envtext.h"
#include "queryapi/assets/gitjobcmdmgr.h"
#include "queryapi/assets/localcontentstorage.h"
#include "queryapi/environment/packlocations.h"
#include "queryapi/environment/responsearguments.h"
#include "queryapi/environment/toolsdirectory.h"
#include "queryapi/filehelpers.h"
#include "queryapi/macros/macroevaluator.h"
#include "queryapi/macros/projectcodegenerators.h"
#include "queryapi/manifestdb/imanifestwriter.h"
#include "queryapi/manifestdb/capabilityexpression.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/manifestdb/manifestitem.h"
#include "queryapi/manifests/manifestdblocmgr.h"
#include "queryapi/manifests/manifestwriter.h"
#include "queryapi/platform.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/settings/settings.h"
#include "queryapi/settings/standardsettings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaEnum>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QUrl>

#include <chrono>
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

// The order in which a request runs its steps, whatever order the factory gives.
constexpr LoadFlags loadStepOrder[] = {LoadFlags::APP_INFO,   LoadFlags::LVX_PACKS,     LoadFlags::TOOLS,
                                       LoadFlags::ASSET_REFS, LoadFlags::MANIFEST_DATA, LoadFlags::DEVICE_DB};

bool isStepFlag(LoadFlags flag)
{
    return std::find(std::begin(loadStepOrder), std::end(loadStepOrder), flag) != std::end(loadStepOrder);
}

qint64 monotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Whether a project of the application asks for an asset version that an
// early-access pack provides.
bool requestsEarlyAccessAsset(const AppInfo *app, const ManifestDb &db)
{
    if (!app)
        return false;
    for (const std::shared_ptr<ProjectInfo> &project : app->projects()) {
        for (const AssetRequestPtr &request : project->requests()) {
            const std::shared_ptr<ManifestItem> item = request->manifestItem(db);
            if (item && item->sourceKind() == ManifestSource::EarlyAccessPack)
                return true;
        }
    }
    return false;
}

} // namespace

ILumivexEnv::~ILumivexEnv() = default;

LumivexEnv::LumivexEnv(const QStringList &args)
{
    registerQueryAPIErrorMetaTypes();
    AppProjectDataSet::appInfoKeyTable();
    // The short name as well: queued connections written against it resolve.
    qRegisterMetaType<QueryAPIErrorList>("QueryAPIErrorList");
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

    mLoadClock = monotonicNanoseconds;
    for (std::unique_ptr<LoadStep> &step : loadStepFactory()->createSteps()) {
        if (step && isStepFlag(step->baseFlag()) && !stepFor(step->baseFlag()))
            mLoadSteps.push_back(std::move(step));
    }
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
    return ManifestDbLocMgr(localContentMode, QString(), mSettings).localContentExists();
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
    // An empty path names no folder; walking it would never reach a root.
    if (path.isEmpty())
        return false;
    const QFileInfo start(path);
    // Walks the path text, so that a start folder that does not exist yet
    // still leads to the folders above it.
    QString folder = QDir::cleanPath(start.isDir() ? start.absoluteFilePath() : start.absolutePath());
    while (!QFileInfo(QDir(folder), applicationMakefile).isFile()) {
        const QString parent = QFileInfo(folder).path();
        if (QDir(folder).isRoot() || parent == folder)
            return false;
        folder = parent;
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
    return applicationDirFromMake(current, appDir);
}

bool LumivexEnv::applicationDirFromMake(const QDir &dir, QString &appDir)
{
    QString toolsDir;
    QString source;
    if (!resolveToolsDir(toolsDir, source))
        return false;
    QueryAPIErrorList errors;
    AppEnvironment environment(&mLogger, &errors, 1000, false, nullptr, QDir(toolsDir), mSettings);
    QEventLoop loop;
    connect(&environment, &AppEnvironment::dataReady, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    connect(&environment, &AppEnvironment::errorOccurred, &loop, [&loop] { loop.exit(1); }, Qt::QueuedConnection);
    // Queued: a cached answer arrives before start() returns and waits for the loop.
    if (!environment.start(dir, {}) || loop.exec() != 0)
        return false;
    appDir = environment.appDir().absolutePath();
    return true;
}

void LumivexEnv::logMessage(LoggingLevels level, int verbosity, const QString &text)
{
    mLogger.writeMessage(level, verbosity, text);
}

std::shared_ptr<GlobalContentMgr> LumivexEnv::globalContentMgr()
{
    return globalContentMgr(mErrors);
}

std::shared_ptr<GlobalContentMgr> LumivexEnv::globalContentMgr(QueryAPIErrorList &errors)
{
    if (!isDataLoaded(LoadFlags::MANIFEST_DATA)) {
        errors.append(QueryAPIError(
            LoggingLevels::ERROR,
            envText("Unable to initialize global content directory because the manifest data is not loaded.")));
        return {};
    }
    if (!mGlobalContentMgr) {
        auto manager = std::make_shared<GlobalContentMgr>(&mLogger, mManifestDb, mGitJobCmdMgr, mSettings);
        connect(manager.get(), &GlobalContentMgr::standardOutReady, this, &ILumivexEnv::streamStdout);
        connect(manager.get(), &GlobalContentMgr::standardErrorReady, this, &ILumivexEnv::streamStderr);
        const bool hasProject = mAppInfo && !mAppInfo->projects().isEmpty();
        const QDir dir = hasProject ? mAppInfo->projects().constFirst()->globalDir()
                                    : QDir(globalContentPathSetting(mSettings));
        if (!manager->setGlobalDir(dir)) {
            errors.append(QueryAPIError(LoggingLevels::ERROR, envText("Failed to initialize global content directory at %1")
                                                                  .arg(dir.absolutePath())));
            return {};
        }
        mGlobalContentMgr = std::move(manager);
    }
    mGlobalContentMgr->setOperatingMode(static_cast<int>(mOperatingMode));
    return mGlobalContentMgr;
}

void LumivexEnv::onGlobalAssetDownloadComplete(QueryAPIErrorList errors, QString asset, QString commit, QString dir,
                                               bool success)
{
    Q_UNUSED(errors)
    Q_UNUSED(commit)
    if (dir != mPendingGlobalAssetDir)
        return;
    if (auto *manager = qobject_cast<GlobalContentMgr *>(sender()))
        disconnect(manager, &GlobalContentMgr::downloadComplete, this, &LumivexEnv::onGlobalAssetDownloadComplete);
    if (!success)
        mErrors.append(QueryAPIError(LoggingLevels::ERROR,
                                     envText("Global asset download of %1 loading completed with error.").arg(asset)));
    asyncStepComplete(LoadFlags::DEVICE_DB, success);
}

bool LumivexEnv::loadEnvironmentData(LoadFlags flags, LvxCancelToken::ptr_t token)
{
    return startRequest(flags, nullptr, std::move(token));
}

bool LumivexEnv::loadEnvironmentData(LoadFlags flags)
{
    return loadEnvironmentData(flags, LvxCancelToken::ptr_t());
}

bool LumivexEnv::loadEnvironmentData(LoadFlags flags, const QDir &appDir, LvxCancelToken::ptr_t token)
{
    return startRequest(flags, &appDir, std::move(token));
}

bool LumivexEnv::loadEnvironmentData(LoadFlags flags, const QDir &appDir)
{
    return loadEnvironmentData(flags, appDir, LvxCancelToken::ptr_t());
}

bool LumivexEnv::startRequest(LoadFlags flags, const QDir *appDir, LvxCancelToken::ptr_t token)
{
    if (mLoading) {
        mErrors.append(QueryAPIError(LoggingLevels::ERROR, envText("Internal error: data loading is already in progress.")));
        return false;
    }
    mCancelToken = token ? std::move(token) : LvxCancelToken::create();
    if (appDir)
        mAppDir = *appDir;
    prepareLoad(flags);

    if (!appDir && hasAllFlags(flags, LoadFlags::APP_INFO)) {
        mErrors.append(QueryAPIError(LoggingLevels::ERROR,
                                     envText("requested application data and used the incorrect API load call, must "
                                             "use one that supplies an application path")));
        emitLoadError();
        return false;
    }
    // The step loop could neither load such flags nor end without them.
    mExcusedFlags = LoadFlags::NONE;
    if (const LoadFlags unloadable = unloadableFlags(); unloadable != LoadFlags::NONE) {
        refuseUnloadable(unloadable);
        return false;
    }

    if (hasAllFlags(flags, LoadFlags::SYNCHRONOUS))
        return loadSynchronously();
    loadSequence();
    return true;
}

void LumivexEnv::prepareLoad(LoadFlags flags)
{
    mRequestedFlags = (flags & ~LoadFlags::SYNCHRONOUS) | mLoadedFlags;
    if ((mRequestedFlags & (LoadFlags::MANIFEST_DATA | LoadFlags::TOOLS)) != LoadFlags::NONE)
        mRequestedFlags |= LoadFlags::LVX_PACKS;

    // Programs started later (make, git) see the same tools directory.
    if (!mTestToolsDir.isEmpty())
        setEnvironmentVariable(QStringLiteral("ZV_TOOLS_PATHS"), mTestToolsDir);
    else if (!mResponseToolsDir.isEmpty())
        setEnvironmentVariable(QStringLiteral("ZV_TOOLS_PATHS"), mResponseToolsDir);
}

LoadStep *LumivexEnv::stepFor(LoadFlags base) const
{
    for (const std::unique_ptr<LoadStep> &step : mLoadSteps) {
        if (step->baseFlag() == base)
            return step.get();
    }
    return nullptr;
}

LoadFlags LumivexEnv::unloadableFlags() const
{
    const LoadFlags pending = mRequestedFlags & ~mLoadedFlags & ~mExcusedFlags;
    LoadFlags loadable = LoadFlags::NONE;
    for (LoadFlags base : loadStepOrder) {
        const LoadStep *step = stepFor(base);
        if (step && hasAllFlags(pending, base))
            loadable |= base | step->modifiers();
    }
    return pending & ~loadable;
}

void LumivexEnv::refuseUnloadable(LoadFlags flags)
{
    mErrors.append(QueryAPIError(LoggingLevels::ERROR,
                                 envText("Internal error: the requested data cannot be loaded (LoadFlags 0x%1).")
                                     .arg(static_cast<quint32>(flags), 0, 16)));
    emitLoadError();
}

LoadStep *LumivexEnv::nextStep() const
{
    for (LoadFlags base : loadStepOrder) {
        if (hasAllFlags(mRequestedFlags, base) && !hasAllFlags(mLoadedFlags, base)
            && !hasAllFlags(mExcusedFlags, base))
            return stepFor(base);
    }
    return nullptr;
}

bool LumivexEnv::allDataLoaded() const
{
    return (mLoadedFlags & ~mExcusedFlags) == (mRequestedFlags & ~mExcusedFlags);
}

qint64 LumivexEnv::stepMilliseconds() const
{
    return (mLoadClock() - mLoadStartTime) / 1000000;
}

bool LumivexEnv::loadSequence()
{
    mLoading = true;
    bool result = true;
    while (result && !allDataLoaded() && !mCancelToken->isCanceled()) {
        LoadStep *step = nextStep();
        if (!step) {
            // Only flags no step records are left; never wait for them.
            refuseUnloadable(unloadableFlags());
            return false;
        }
        mLoadStartTime = mLoadClock();
        switch (step->start(*this)) {
        case LoadStepStart::Finished:
            recordLoaded(step->baseFlag() | (mRequestedFlags & step->modifiers()));
            break;
        case LoadStepStart::Failed:
            result = false;
            break;
        case LoadStepStart::Excused:
            mExcusedFlags |= step->baseFlag() | step->modifiers();
            break;
        case LoadStepStart::Waiting:
            // The completion goes on with the request and ends it, possibly
            // already (a direct completion): nothing more to do here.
            return true;
        }
    }

    if (allDataLoaded()) {
        const bool ok = checkEapOnLoad();
        if (ok)
            emitDataReady();
        else
            emitLoadError();
        return ok;
    }
    if (!result) {
        emitLoadError();
        return false;
    }
    mErrors.append(QueryAPIError(LoggingLevels::FATAL, envText("Operation canceled")));
    emitLoadError();
    return false;
}

void LumivexEnv::asyncStepComplete(LoadFlags flag, bool success)
{
    if (!success) {
        const char *key = QMetaEnum::fromType<LoadFlags>().valueToKey(static_cast<int>(flag));
        const QString message =
            envText("The asyncStepComplete failed for LoadFlag %1.").arg(QString::fromLatin1(key ? key : ""));
        if (flag == LoadFlags::APP_INFO || flag == LoadFlags::MANIFEST_DATA)
            emit verboseOutput(5, QStringLiteral("Error: ") + message);
        else
            mErrors.append(QueryAPIError(LoggingLevels::ERROR, message));
        emitLoadError();
        return;
    }

    LoadFlags recorded = flag;
    if (LoadStep *step = stepFor(flag)) {
        const std::optional<LoadFlags> fromStep = step->completeSuccessfully(*this);
        if (!fromStep) {
            emitLoadError();
            return;
        }
        recorded = *fromStep;
    }
    recordLoaded(recorded);
    loadSequence();
}

bool LumivexEnv::checkEapOnLoad()
{
    const bool checkOnLoad = mSettings->value(settingid::CheckEarlyAccessOnAppLoad)
                                 .toString()
                                 .compare(QLatin1String("Turn On"), Qt::CaseInsensitive)
        == 0;
    const bool checked = mOperatingMode != 3 && isDataLoaded(LoadFlags::APP_INFO)
        && !isDataLoaded(LoadFlags::APP_INFO_SPECIAL)
        && !mSettings->value(settingid::EnabledEarlyAccessPack).toString().isEmpty() && checkOnLoad && mManifestDb
        && mManifestDb->earlyAccessBoardItemCount() + mManifestDb->earlyAccessLibItemCount() > 0;
    if (!checked || requestsEarlyAccessAsset(mAppInfo.get(), *mManifestDb))
        return true;
    // An application made without the enabled pack would open against
    // content it never asked for.
    mErrors.append(QueryAPIError(LoggingLevels::FATAL,
                                 envText("The project being opened does not contain assets associated with the "
                                         "active EAP. To open this project, disable the active EAP.")));
    return false;
}

bool LumivexEnv::loadSynchronously()
{
    QEventLoop loop;
    bool ok = false;
    // Set as the request ends, so that the loop never starts after the end:
    // a nested event loop (a handler of dataReady, say) may already have
    // delivered the queued quit.
    bool ended = false;
    const QMetaObject::Connection readyConnection =
        connect(this, &LumivexEnv::internalDataReady, this, [&ok, &ended] { ok = ended = true; }, Qt::DirectConnection);
    const QMetaObject::Connection errorConnection =
        connect(this, &LumivexEnv::internalDataLoadError, this, [&ended] { ended = true; }, Qt::DirectConnection);
    connect(this, &LumivexEnv::internalDataReady, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    connect(this, &LumivexEnv::internalDataLoadError, &loop, &QEventLoop::quit, Qt::QueuedConnection);

    const bool started = loadSequence();
    if (started && !ended && mLoadedFlags != mRequestedFlags)
        loop.exec();

    disconnect(readyConnection);
    disconnect(errorConnection);
    return ok;
}

void LumivexEnv::emitDataReady()
{
    emit internalDataReady(mLoadedFlags);
    emit dataReady(mLoadedFlags);
}

void LumivexEnv::emitLoadError()
{
    emit internalDataLoadError(mErrors);
    emit dataLoadError(mErrors);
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
    if (!mAppInfo)
        return true;
    QList<std::shared_ptr<ProjectChangeMgr>> managers;
    for (const std::shared_ptr<ProjectInfo> &project : mAppInfo->projects()) {
        if (const std::shared_ptr<ProjectChangeMgr> &manager = project->existingChangeManager())
            managers.append(manager);
    }
    for (const std::shared_ptr<ProjectChangeMgr> &manager : std::as_const(managers)) {
        if (!manager->isOkToFlush())
            return false;
    }
    for (const std::shared_ptr<ProjectChangeMgr> &manager : std::as_const(managers))
        emit manager->flushing();
    managers.clear();
    mAppInfo.reset();
    mLoadedFlags &= ~(LoadFlags::APP_INFO | LoadFlags::ASSET_REFS);
    // The application may have chosen the tools directory.
    mToolsDir.clear();
    initToolsDir();
    return true;
}

bool LumivexEnv::runCodeGenerators(QueryAPIErrorList &errors, const QString &pass,
                                   std::shared_ptr<ProjectInfo> project)
{
    return ProjectCodeGenerators(*this).run(errors, pass, project);
}

QString LumivexEnv::evaluateMacros(QueryAPIErrorList &errors, std::shared_ptr<const Tool> tool, const QString &text,
                                   const QString &projectDir)
{
    const ProjectInfo *project = nullptr;
    if (mAppInfo && isDataLoaded(LoadFlags::APP_INFO)) {
        const ProjectInfoList projects = mAppInfo->projects();
        if (projects.size() == 1 && projectDir.isEmpty()) {
            project = projects.first().get();
        } else if (!projectDir.isEmpty()) {
            const QString wanted = QFileInfo(projectDir).canonicalFilePath();
            for (const std::shared_ptr<ProjectInfo> &candidate : projects) {
                if (!wanted.isEmpty() && candidate->projectDir().canonicalPath() == wanted) {
                    project = candidate.get();
                    break;
                }
            }
        }
    }
    MacroEvaluator evaluator(this, project);
    QString output;
    QString failure;
    if (evaluator.expand(tool, text, output, failure) != MacroEvaluator::SUCCESS) {
        errors.append(QueryAPIError(LoggingLevels::ERROR, expansionFailureText(failure)));
        return QString();
    }
    return output;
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

ManifestDbMaker &LumivexEnv::loadedManifestDb()
{
    manifestDb();
    return *mManifestDb;
}

// Both view operations throw through manifestDb() when no database is
// loaded; callers that may run without one check first.
void LumivexEnv::applyManifestDbFilter(std::shared_ptr<const SdkItem> filter)
{
    loadedManifestDb().applySdkFilter(filter);
}

void LumivexEnv::selectManifestDbView(bool filtered)
{
    manifestDb()->selectView(filtered);
}

void LumivexEnv::applyApplicationSdkFilter()
{
    const std::shared_ptr<AppInfo> app = appInfoInternal();
    const std::shared_ptr<ManifestDb> db = manifestDb();
    const ProjectInfoList projects = app->projects();
    if (projects.isEmpty())
        return;
    const std::shared_ptr<ProjectChangeMgr> manager
        = createProjectChangeMgr(projects.constFirst(), gitQuietPolicyFromSettings(mSettings));
    if (!manager)
        return;
    SdkItemPtr filter;
    const std::optional<SdkIdentity> identity = manager->sdkIdentity();
    if (identity && manager->checkSdkIdentity(*db)) {
        filter = resolveSdkIdentity(identity->id(), identity->version(), db->sdkGroups(), mErrors,
                                    envText("SDK ID \"%1\" and version \"%2\", associated with the project, has no "
                                            "match in the manifest database"),
                                    {}, LoggingLevels::WARNING);
    }
    applyManifestDbFilter(filter);
    emit verboseOutput(0, filter ? envText("Filtered the contents of the manifest database based on the SDK identity "
                                           "associated with the application. SDK ID \"%1\" and version \"%2\"")
                                       .arg(filter->id(), filter->version().toString(true))
                                 : envText("No SDK-based filtering is applied to the manifest database contents."));
}

void LumivexEnv::applySettingsSdkFilter()
{
    const std::shared_ptr<ManifestDb> db = manifestDb();
    const SdkItemPtr filter = sdkItemFromSettings(*mSettings, mOperatingMode, db->sdkGroups(), mErrors);
    applyManifestDbFilter(filter);
    emit verboseOutput(0, filter ? envText("Filtered the contents of the manifest database based on the SDK identity "
                                           "specified in Centralized Settings. SDK ID \"%1\", version \"%2\"")
                                       .arg(filter->id(), filter->version().toString(true))
                                 : envText("No SDK-based filtering is applied to the manifest database contents."));
}

void LumivexEnv::resolvePackLocations(const std::shared_ptr<ManifestGroup> &group)
{
    PackLocationResolver(loadedManifestDb(), mPackDb.get(), mOperatingMode, mErrors).resolve(group);
}

void LumivexEnv::dropLocalFileItems(const std::shared_ptr<ManifestGroup> &group)
{
    lvxqueryapi::dropLocalFileItems(loadedManifestDb(), group);
}

std::shared_ptr<LocalContentStorage> LumivexEnv::localContentStorage(GitQuietPolicy policy)
{
    if (mLocalContentStorage)
        return mLocalContentStorage;
    Version version = mToolsVersion;
    if (mToolsDir.isEmpty()) {
        // Resolved for the version only; a load establishes the directory.
        QString toolsDir;
        QString source;
        if (resolveToolsDir(toolsDir, source))
            ToolsDirLocator::parseToolsVersion(toolsDir, version);
    }
    mLocalContentStorage = std::make_shared<LocalContentStorage>(&mLogger, &mErrors, version,
                                                                 QDir(localContentPathSetting(mSettings)),
                                                                 &mDownloadManager, mGitJobCmdMgr, policy, mSettings);
    return mLocalContentStorage;
}

std::shared_ptr<IToolDb> LumivexEnv::toolDb()
{
    if (!mToolDb)
        throwMissing(LoadFlags::TOOLS, "The tools database was not loaded successfully",
                     "Retrieving the tools database, but it was not requested in the call to loadEnvironmentData()");
    return mToolDb;
}

std::shared_ptr<ILumivexPackDb> LumivexEnv::packDb()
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
    QString toolsDir = mToolsDir;
    Version version = mToolsVersion;
    if (toolsDir.isEmpty()) {
        // Resolved for this answer only; a load establishes the directory.
        QString source;
        if (!resolveToolsDir(toolsDir, source))
            return QString();
        ToolsDirLocator::parseToolsVersion(toolsDir, version);
    }
    const QString docs = QStringLiteral("%1/docs_%2.%3")
                             .arg(QFileInfo(QDir::cleanPath(toolsDir)).absolutePath(),
                                  QString::number(version.major), QString::number(version.minor));
    return QFileInfo(docs).isDir() ? docs : QString();
}

QFileInfo LumivexEnv::docLandingPage()
{
    const QString docs = docsDir();
    if (docs.isEmpty())
        return QFileInfo();
    const QFileInfo page(QStringLiteral("%1/doc_landing.html").arg(docs));
    return page.exists() ? page : QFileInfo();
}

std::unique_ptr<IManifestWriter> LumivexEnv::createManifestWriter()
{
    return std::make_unique<ManifestWriter>(ManifestWriter::PlainMode);
}

DeviceLibraryPaths LumivexEnv::deviceLibraryPaths(const QString &path)
{
    DeviceLibraryPaths paths;
    if (devicePathsOverridden()) {
        paths.setDeviceDbDir(mDevicePathsOverrider.deviceDbDir());
        for (const QString &dir : mDevicePathsOverrider.libraryDirs())
            paths.addLibraryDir(dir);
        return paths;
    }
    return deviceLibraryDiscovery().searchFrom(path);
}

DeviceLibraryDiscovery LumivexEnv::deviceLibraryDiscovery()
{
    return DeviceLibraryDiscovery(mErrors, mLogger, mManifestDb, mAppInfo, QDir(globalContentPathSetting(mSettings)));
}

QList<std::shared_ptr<AssetRequest>> LumivexEnv::findDeviceSupportLibsInAssetFiles(const QStringList &files)
{
    return deviceLibraryDiscovery().findDeviceSupportLibsInAssetFiles(files);
}

std::shared_ptr<AssetRequest> LumivexEnv::findDeviceDbInAssetFiles(const QStringList &files)
{
    return deviceLibraryDiscovery().findDeviceDbInAssetFiles(files);
}

std::shared_ptr<LibItem> LumivexEnv::findDefaultDeviceDb()
{
    return deviceLibraryDiscovery().findDefaultDeviceDb();
}

bool LumivexEnv::devicePathsOverridden()
{
    return mDevicePathsOverrider.isOverridden();
}

void LumivexEnv::checkSuperManifest()
{
    if (!mManifestLocMgr) {
        mManifestLocMgr = std::make_unique<ManifestDbLocMgr>(mOperatingMode, QString(), mSettings);
        connect(mManifestLocMgr.get(), &ManifestDbLocMgr::superManifestCheckResult, this,
                &ILumivexEnv::superManifestCheck);
    }
    mManifestLocMgr->startSuperManifestCheck();
}

std::shared_ptr<ProjectChangeMgr> LumivexEnv::createProjectChangeMgr(std::shared_ptr<ProjectInfo> project,
                                                                     GitQuietPolicy policy)
{
    if (!mAppInfo) {
        mErrors.append(QueryAPIError(LoggingLevels::ERROR,
                                     isDataRequested(LoadFlags::APP_INFO)
                                         ? envText("The application information was not loaded successfully")
                                         : envText("No application data has been loaded")));
        return {};
    }
    if (!mManifestDb) {
        mErrors.append(QueryAPIError(LoggingLevels::ERROR,
                                     envText("The manifest db is not loaded but it is needed for the "
                                             "ProjectChangeMgr. Unable to create a ProjectChangeMgr for this "
                                             "project.")));
        return {};
    }
    if (mAppInfo->flowVersion() == 1) {
        mErrors.append(QueryAPIError(LoggingLevels::ERROR,
                                     envText("the application '%1' uses a build flow that is not supported by this "
                                             "version of Lumivex. Follow the instructions of the Lumivex "
                                             "documentation to update the application to the current build flow.")
                                         .arg(mAppInfo->appDir().absolutePath())));
        return {};
    }
    if (!project)
        return {};
    const QString name = ProjectInfo::projectName(project);
    const std::shared_ptr<ProjectChangeMgr> manager
        = mAppInfo->createProjectChangeMgr(mLogger, mErrors, this, mManifestDb, mToolDb, mGitJobCmdMgr, name, policy);
    if (manager)
        manager->setOperatingMode(mOperatingMode);
    return manager;
}

std::shared_ptr<IApplicationCreator> LumivexEnv::createApplicationCreator(bool synchronous,
                                                                          LvxCancelToken::ptr_t token,
                                                                          GitQuietPolicy policy)
{
    return std::make_shared<ApplicationCreator>(mLogger, mErrors, this, mGitJobCmdMgr, synchronous, std::move(token),
                                                policy);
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
    if (mAppInfo)
        inputs.applicationToolsDir = mAppInfo->toolsDir();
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
