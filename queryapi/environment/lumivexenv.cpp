/*
 * Sets up the tools environment in one pass of the constructor: settings first, because the proxy
 * and the operating mode are read from them, then the command line, then the load steps. Settings,
 * proxy and argument handling share one error list and one logger. A command line that cannot be
 * read makes the constructor throw. Device library overrides can change a process-wide variable,
 * so its state is saved before the arguments are read and put back by shutdown(). The remaining
 * methods mostly read or set this state.
 */
#include "queryapi/environment/lumivexenv.h"

#include "queryapi/app/appprojectdataset.h"
#include "queryapi/assets/gitjobcmdmgr.h"
#include "queryapi/environment/lumivexenvinternal.h"
#include "queryapi/environment/responsearguments.h"
#include "queryapi/manifests/manifestdblocmgr.h"
#include "queryapi/platform.h"
#include "queryapi/proxyserver.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/settings/settings.h"
#include "queryapi/settings/standardsettings.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace varentek::lvx::lvxqueryapi {

namespace {

bool isStepFlag(LoadFlags flag)
{
    return std::find(std::begin(loadStepOrder), std::end(loadStepOrder), flag) != std::end(loadStepOrder);
}

// A steady clock never runs backwards, so elapsed times stay valid when the system time is
// changed.
qint64 monotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

ILumivexEnv::~ILumivexEnv() = default;

LumivexEnv::LumivexEnv(const QStringList &args)
{
    registerQueryAPIErrorMetaTypes();
    AppProjectDataSet::appInfoKeyTable();
    // The short name as well: queued connections written against it resolve.
    qRegisterMetaType<QueryAPIErrorList>("QueryAPIErrorList");
    // Has to exist before processArguments(), which may set its fail count.
    mGitJobCmdMgr = std::make_shared<GitJobCmdMgr>(&mLogger);

    // Held as the concrete type until the standard settings are registered; the member exposes
    // only the interface.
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

    // Connected before any outside receiver can be, so receivers called directly by these signals
    // find mLoading already cleared.
    connect(this, &LumivexEnv::internalDataReady, this, [this] { mLoading = false; });
    connect(this, &LumivexEnv::internalDataLoadError, this, [this] { mLoading = false; });

    mLoadClock = monotonicNanoseconds;
    // Null steps, steps whose flag is not in loadStepOrder and repeats of a flag are dropped; of
    // two steps for one flag the first wins.
    for (std::unique_ptr<LoadStep> &step : loadStepFactory()->createSteps()) {
        if (step && isStepFlag(step->baseFlag()) && !stepFor(step->baseFlag()))
            mLoadSteps.push_back(std::move(step));
    }
}

// Defined here because the header only forward-declares ManifestDbLocMgr, and destroying its
// unique_ptr needs the complete type. The saved variable is not restored here; that takes a call
// to shutdown().
LumivexEnv::~LumivexEnv() = default;

void LumivexEnv::applyProxySettings()
{
    // Both branches change Qt's proxy for the whole application, not just this environment. Any
    // mode other than "manual" means the system configuration.
    if (mSettings->value(settingid::ProxyMode).toString() != QLatin1String("manual")) {
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        return;
    }
    const ProxyServerReading reading = readProxyServer(mSettings->value(settingid::ProxyServer).toString());
    // Applied even when the reading reports a problem; that problem is listed as a warning and
    // construction goes on.
    QNetworkProxy::setApplicationProxy(reading.proxy);
    if (!reading.problem.isEmpty())
        mErrors.addLoggedError(mLogger,
                               unusableProxyServerText(QStringLiteral("Setting 'proxy_server'"), reading.problem),
                               LoggingLevels::WARNING, LoggingLevels::WARNING);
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

    // Kept apart from `errors` so that, on success, only the override's findings reach mErrors.
    // When the expansion failed the override is not run and this stays empty.
    QueryAPIErrorList overrideFindings;
    if (ok)
        ok = mDevicePathsOverrider.processArgs(expanded, overrideFindings);
    errors.append(overrideFindings);
    if (ok) {
        // A library entry that names nothing usable does not fail the
        // override, but it is the likeliest cause of a library not found
        // later: it stays in the error list for the caller to show.
        mErrors.append(overrideFindings);
        return;
    }

    QString text;
    for (const QueryAPIError &error : std::as_const(errors)) {
        for (const QString &line : error.messageLines())
            text += line + QLatin1Char('\n');
    }
    // The constructor is still running, so the caller gets no object whose error list it could
    // read; the exception text has to carry every finding, one message line per row.
    throw std::runtime_error(text.trimmed().toUtf8().toStdString());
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
    // A variable that was set but empty differs from one that was not set, and the saved string is
    // empty for both; the flag tells them apart.
    if (mDeviceLibraryPathsWasSet)
        setEnvironmentVariable(QLatin1String(deviceLibraryPathsVariable), mSavedDeviceLibraryPaths);
    else
        unsetEnvironmentVariable(QLatin1String(deviceLibraryPathsVariable));
    // Callers may still hold the settings through settings(), so every connection from its signals
    // is cut, including those made by others.
    if (mSettings)
        QObject::disconnect(mSettings.get(), nullptr, nullptr, nullptr);
}

QString LumivexEnv::platformName()
{
    return currentPlatformName();
}

QDir LumivexEnv::currentUserPackRegistryDir()
{
    // The namespace qualification is required: the bare name would find this member and call
    // itself without end.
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
    // Asks about local content whatever the current operating mode is, through a manager that
    // lives only for this call.
    return ManifestDbLocMgr(localContentMode, QString(), mSettings).localContentExists();
}

OperatingMode LumivexEnv::operatingMode()
{
    return mOperatingMode;
}

void LumivexEnv::setOperatingMode(OperatingMode mode)
{
    // Changes this environment only; the OperatingMode setting is not written.
    mOperatingMode = mode;
}

void LumivexEnv::setGitQuietPolicy(GitQuietPolicy policy)
{
    mGitQuietPolicy = policy;
    // Only policy 1 makes git jobs interruptible; setting 0 or 2 afterwards turns that off again.
    mGitJobCmdMgr->setInterruptible(policy == 1);
}

void LumivexEnv::logMessage(LoggingLevels level, int verbosity, const QString &text)
{
    mLogger.writeMessage(level, verbosity, text);
}

QueryAPIErrorList &LumivexEnv::errors()
{
    // This is the live list, not a copy: later findings appear in it, and clearErrors() empties it
    // for everyone holding the reference.
    return mErrors;
}

void LumivexEnv::clearErrors()
{
    mErrors.clear();
}

std::shared_ptr<ISettings> LumivexEnv::settings()
{
    return mSettings;
}

QString LumivexEnv::emptyStringQuery()
{
    return QString();
}

} // namespace varentek::lvx::lvxqueryapi
