#include "queryapi/app/appenvironment.h"

#include "queryapi/app/appinfocache.h"
#include "queryapi/app/getappinfooutput.h"
#include "queryapi/app/projectscanload.h"
#include "queryapi/contentlocations.h"
#include "queryapi/environmentnumber.h"
#include "queryapi/filehelpers.h"
#include "queryapi/logger.h"
#include "queryapi/platform.h"
#include "queryapi/queryapierror.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/tools/failedtoolruns.h"
#include "queryapi/tools/runner.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcessEnvironment>

#include <chrono>
#include <limits>

namespace varentek::lvx::lvxqueryapi {

namespace {

const QString makeToolchainInput = QStringLiteral("LVX_TOOLCHAIN");
const QString makeTargetInput = QStringLiteral("LVX_TARGET");
const QString makeToolsDirInput = QStringLiteral("LVX_TOOLS_DIR");
// The tool by which the run remembers a failed make (FailedToolRuns).
const QString getAppInfoTool = QStringLiteral("make get_app_info");

// The folder that a name of an application's project list stands for.
struct ProjectFolder
{
    // The canonical path; for a folder that is not there, the clean path,
    // and its load fails when its turn comes.
    QString key;
    // Directly in the application folder.
    bool inApplication;
};

ProjectFolder projectFolder(const QDir &appDir, const QString &canonicalAppDir, const QString &name)
{
    // Named by make output: joined as text, never read as a resource path.
    const QFileInfo folder(name.startsWith(QLatin1Char('/')) ? name : pathInFolder(appDir, name));
    const QString canonical = folder.canonicalFilePath();
    if (canonical.isEmpty()) {
        const QString clean = QDir::cleanPath(folder.absoluteFilePath());
        return {clean, QFileInfo(clean).path() == QDir::cleanPath(appDir.absolutePath())};
    }
    return {canonical, QFileInfo(canonical).path() == canonicalAppDir};
}

qint64 appEnvironmentNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int getAppInfoTimeLimit(int configuredMs)
{
    return int(positiveNumberFromEnvironment(getAppInfoTimeLimitVariable, configuredMs,
                                             std::numeric_limits<int>::max()));
}

bool hasOnlyMakeInputs(const QMap<QString, QString> &variables)
{
    if (variables.size() > 2)
        return false;
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        if (it.key() != makeToolchainInput && it.key() != makeTargetInput && it.key() != makeToolsDirInput)
            return false;
    return true;
}

QStringList getAppInfoMakeArguments(const QMap<QString, QString> &inputs)
{
    QStringList arguments{QStringLiteral("get_app_info"), QStringLiteral("ZV_PROTOCOL=2"),
                          QStringLiteral("LVX_QUERY=1")};
    if (inputs.contains(makeToolchainInput))
        arguments.append(QStringLiteral("TOOLCHAIN=") + inputs.value(makeToolchainInput));
    if (inputs.contains(makeTargetInput))
        arguments.append(QStringLiteral("TARGET=") + inputs.value(makeTargetInput));
    return arguments;
}

AppEnvironment::AppEnvironment(Logger *log, QueryAPIErrorList *errors, int timeout, bool cancelable,
                               LvxCancelToken::ptr_t cancelToken, const QDir &toolsDir,
                               std::shared_ptr<ISettings> settings)
    : m_log(log)
    , m_errors(errors)
    , m_timeout(timeout)
    , m_cancelable(cancelable)
    , m_cancelToken(cancelToken ? std::move(cancelToken) : LvxCancelToken::create())
    , m_toolsDir(toolsDir)
    , m_settings(std::move(settings))
{
}

// The runner is a child object: deleting it stops a make that still runs.
AppEnvironment::~AppEnvironment() = default;

bool AppEnvironment::start(const QDir &dir, const QMap<QString, QString> &variables)
{
    // One budget for every cache check of the load.
    m_walkBudget = std::make_unique<AppInfoWalkBudget>();
    m_scanLoad = std::make_shared<ProjectScanLoad>();
    if (!dir.exists()) {
        reportError(QStringLiteral("the directory '%1' does not exist").arg(dir.absolutePath()));
        return false;
    }
    if (variables.isEmpty() || hasOnlyMakeInputs(variables)) {
        m_inputVariables = variables;
        return runGetAppInfo(dir, dataCallback(), variables);
    }
    // The caller holds the complete result of get_app_info already.
    const bool ok = processData(dir, variables);
    if (ok)
        emit dataReady();
    else
        emit errorOccurred();
    return ok;
}

AppEnvironment::DoneCallback AppEnvironment::dataCallback()
{
    return [this](bool ok, const QMap<QString, QString> &data, bool fromMake) { onGetAppInfoData(ok, data, fromMake); };
}

std::optional<AppProjectDataSet> AppEnvironment::readValidCache(const QDir &dir,
                                                                const QMap<QString, QString> &inputs) const
{
    std::optional<AppProjectDataSet> cached = readValidAppInfoCache(dir, inputs, m_toolsDir, *m_walkBudget);
    // The log holds why each folder's walk was cut; the user is told of
    // the first, once per load.
    if (const QString cut = m_walkBudget->takeCutWalkNotice(); !cut.isEmpty())
        m_errors->addLoggedError(*m_log, cut, LoggingLevels::WARNING, LoggingLevels::WARNING);
    return cached;
}

bool AppEnvironment::runGetAppInfo(const QDir &dir, DoneCallback callback, const QMap<QString, QString> &inputs)
{
    emit startStep(4, QStringLiteral("calling 'make get_app_info' in directory '%1'").arg(dir.absolutePath()));
    m_currentDir = dir;

    if (const std::optional<AppProjectDataSet> cached = readValidCache(m_currentDir, inputs)) {
        emit verboseOutput(0, QStringLiteral("using cached data from file '%1'")
                                  .arg(m_currentDir.absoluteFilePath(AppProjectDataSet::cacheFileName())));
        callback(true, cached->variables(), false);
        return true;
    }

    // A make that failed or hung here is not waited for a second time.
    if (FailedToolRuns::failedBefore(getAppInfoTool, dir.absolutePath())) {
        emitMakeFinishedStep(false, 0);
        const QString failure =
            QStringLiteral("'make get_app_info' in directory '%1' failed earlier in this run; it is not run again")
                .arg(dir.absolutePath());
        callback(false, {{QStringLiteral("ERROR"), failure}}, false);
        return true;
    }

    if (m_makeTimeLimitMs > 0 && remainingLoadMakeMs() <= 0) {
        emitMakeFinishedStep(false, 0);
        const QString failure = QStringLiteral("'make get_app_info' in directory '%1' is not run: the make runs of "
                                               "this load took the %2 ms that they may take together")
                                    .arg(dir.absolutePath(), QString::number(m_makeTimeLimitMs));
        callback(false, {{QStringLiteral("ERROR"), failure}}, false);
        return true;
    }

    m_doneCallback = std::move(callback);
    if (!m_toolsDir.exists()) {
        m_errors->addLoggedError(
            *m_log, QStringLiteral("the tools directory '%1' does not exist").arg(m_toolsDir.absolutePath()),
            LoggingLevels::ERROR, LoggingLevels::INFO);
        emit finishStep(
            2, QStringLiteral("finished calling 'make get_app_info' in directory '%1'").arg(dir.absolutePath()), false);
        return false;
    }
    // Make finds the suite's programs through PATH alone.
    if (const QString bin = nordaShellBinDir(m_toolsDir); !isSearchPathFolder(bin)) {
        m_errors->addLoggedError(*m_log,
                                 QStringLiteral("cannot run 'make get_app_info' in directory '%1': %2")
                                     .arg(dir.absolutePath(), unsearchableFolderText(bin)),
                                 LoggingLevels::ERROR, LoggingLevels::INFO);
        emit finishStep(
            2, QStringLiteral("finished calling 'make get_app_info' in directory '%1'").arg(dir.absolutePath()), false);
        return false;
    }
    runMake(m_toolsDir.absoluteFilePath(QStringLiteral("norda-shell/bin/make")), getAppInfoMakeArguments(inputs), dir);
    return true;
}

void AppEnvironment::runMake(const QString &makeProgram, const QStringList &arguments, const QDir &dir)
{
    m_makeStartNs = appEnvironmentNowNs();

    // The previous run's runner may be the one whose signal is being
    // delivered right now.
    if (m_runner)
        m_runner->deleteLater();
    m_runner = new Runner(this);
    connect(m_runner, &Runner::finished, this, &AppEnvironment::onMakeFinished, Qt::DirectConnection);

    m_runner->setWorkingDirectory(dir.absolutePath());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZV_TOOLS_PATHS"), m_toolsDir.absolutePath());
    // Replaced, not extended: make finds only the suite's own programs.
    environment.insert(QStringLiteral("PATH"), nordaShellBinDir(m_toolsDir));
    m_runner->setProcessEnvironment(environment);

    m_runner->setOwnProcessGroup(true);
    // Each run keeps its own limit, within what the load's runs have left.
    m_runMakeLimitMs = m_makeTimeLimitMs > 0 ? std::min<qint64>(m_makeTimeLimitMs, remainingLoadMakeMs()) : 0;
    m_runner->setTimeout(int(m_runMakeLimitMs));
    if (m_cancelable) {
        m_runner->setQuitSignalEnabled(true);
        connect(m_cancelToken.get(), &LvxCancelToken::canceled, m_runner, &Runner::sendQuitSignal);
    }

    // The arguments reach make as the shell's positional parameters, never as
    // part of the command text: inputs such as TARGET come from the command
    // line, the environment and project data.
    QStringList shellArguments{QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-c"),
                               QStringLiteral("make \"$@\""), QStringLiteral("make")};
    shellArguments.append(arguments);
    const QString bash = QFileInfo(makeProgram).absoluteDir().absoluteFilePath(QStringLiteral("bash"));
    m_runner->start(bash, shellArguments, false);
}

qint64 AppEnvironment::remainingLoadMakeMs() const
{
    return m_makeTimeLimitMs > 0 ? m_makeTimeLimitMs - m_loadMakeNs / 1000000 : 0;
}

void AppEnvironment::onMakeFinished(bool success)
{
    m_loadMakeNs += appEnvironmentNowNs() - m_makeStartNs;
    Runner *runner = m_runner;
    QMap<QString, QString> variables;
    const QString dropped = runner->droppedOutputText();
    if (!dropped.isEmpty()) {
        m_log->writeMessage(LoggingLevels::WARNING, 0,
                            QStringLiteral("make get_app_info in directory '%1': %2")
                                .arg(m_currentDir.absolutePath(), dropped));
    }
    // An answer cut short may lack the very variables it was asked for.
    const bool cutShort = success && runner->droppedOutputBytes() > 0;
    if (cutShort) {
        FailedToolRuns::remember(getAppInfoTool, m_currentDir.absolutePath());
        variables.insert(QStringLiteral("ERROR"),
                         QStringLiteral("'make get_app_info' in directory '%1' gave an answer too long to read: %2\n")
                             .arg(m_currentDir.absolutePath(), dropped));
    } else if (success) {
        m_totalMakeMs += int(runner->elapsedMs());
        m_log->writeMessage(LoggingLevels::INFO, 0,
                            QStringLiteral("make get_app_info took %1 ms").arg(m_totalMakeMs));
        variables = parseGetAppInfoOutput(runner->standardOutputLines());
    } else {
        FailedToolRuns::remember(getAppInfoTool, m_currentDir.absolutePath());
        emit verboseOutput(5, runner->errorText());
        QString errorText;
        if (runner->timedOut()) {
            errorText = QStringLiteral("'make get_app_info' in directory '%1' did not finish within %2 ms")
                            .arg(m_currentDir.absolutePath(), QString::number(m_runMakeLimitMs));
            if (m_runMakeLimitMs < m_makeTimeLimitMs)
                errorText += QStringLiteral(", the rest of the %1 ms that the make runs of this load may take "
                                            "together")
                                 .arg(m_makeTimeLimitMs);
            errorText += QLatin1Char('\n');
        }
        if (!dropped.isEmpty())
            errorText += dropped + QLatin1Char('\n');
        for (const QString &line : runner->standardErrorLines())
            errorText += line + QLatin1Char('\n');
        variables.insert(QStringLiteral("ERROR"), errorText);
    }
    const bool answered = success && !cutShort;
    emitMakeFinishedStep(answered, (appEnvironmentNowNs() - m_makeStartNs) / 1000000);
    // The callback may start the next run, which replaces the callback.
    const DoneCallback callback = m_doneCallback;
    callback(answered, variables, true);
}

void AppEnvironment::emitMakeFinishedStep(bool success, qint64 elapsedMs)
{
    emit finishStep(4, QStringLiteral("finished calling 'make get_app_info' in directory '%1' (%2)")
                           .arg(QDir(m_currentDir).absolutePath(), QString::number(elapsedMs)),
                    success);
}

void AppEnvironment::onGetAppInfoData(bool ok, const QMap<QString, QString> &variables, bool fromMake)
{
    if (!ok) {
        const QString error = variables.value(QStringLiteral("ERROR"));
        reportError(error.isEmpty() ? QStringLiteral("make failed with no error message") : error);
        emit errorOccurred();
        return;
    }
    if (!processData(m_currentDir, variables)) {
        emit errorOccurred();
        return;
    }
    const QString cachePath = m_currentDir.absoluteFilePath(AppProjectDataSet::cacheFileName());
    if (fromMake && !isGetAppInfoCacheInvalid(cachePath)) {
        const AppProjectDataSet cache = m_isApplication
            ? AppProjectDataSet::fromRawVariables(variables)
            : m_projects.value(QFileInfo(m_currentDir.absolutePath()).fileName());
        // A cache that cannot be written only costs a make run next time.
        if (const WholeFileResult written = cache.writeCache(cachePath); !written.ok())
            m_log->writeMessage(LoggingLevels::WARNING, 0, AppProjectDataSet::cacheNotWrittenText(cachePath, written));
    }
    if (m_pendingProjects.isEmpty()) {
        emit dataReady();
    } else if (m_cancelToken->isCanceled()) {
        reportError(QStringLiteral("Operation canceled"));
        emit errorOccurred();
    } else {
        runNextProject();
    }
}

void AppEnvironment::runNextProject()
{
    m_nextProjectWanted = true;
    if (m_takingProjects)
        return;
    // A receiver of the signals below may delete the loader (later, as a
    // rule; the loop does not count on it).
    const QPointer<AppEnvironment> alive(this);
    m_takingProjects = true;
    while (m_nextProjectWanted) {
        m_nextProjectWanted = false;
        const QString name = m_pendingProjects.takeFirst();
        // Named by make output: joined as text, never read as a resource path.
        const QString folder = pathInFolder(m_appDir, name);
        if (!QFileInfo(folder).isDir()) {
            // Its design would build without the project's data.
            reportError(QStringLiteral("the application in directory '%1' names the project '%2', but there is no "
                                       "folder '%3'")
                            .arg(m_appDir.absolutePath(), name, QDir::cleanPath(folder)));
            emit errorOccurred();
        } else if (!runGetAppInfo(QDir(folder), dataCallback(), m_inputVariables)) {
            emit errorOccurred();
        }
        if (!alive)
            return;
    }
    m_takingProjects = false;
}

bool AppEnvironment::processData(const QDir &dir, const QMap<QString, QString> &variables)
{
    AppProjectDataSet data = AppProjectDataSet::fromMakeOutput(variables);
    data.applyDefaults();

    if (!data.isTypeValid()) {
        reportError(
            QStringLiteral("The LVX_TYPE is included with the project data but it is set to an invalid value: %1.")
                .arg(data.value(QStringLiteral("LVX_TYPE"))));
        return false;
    }
    // A folder that the application lists is one of its projects: an answer
    // as an application or a folder of its own would place the application
    // elsewhere, under the projects read so far.
    if (m_appDirKnown && data.value(QStringLiteral("LVX_TYPE")) != QLatin1String("PROJECT")) {
        reportError(QStringLiteral("the project directory '%1' of the application in directory '%2' answers "
                                   "LVX_TYPE '%3', not 'PROJECT'")
                        .arg(dir.absolutePath(), m_appDir.absolutePath(), data.value(QStringLiteral("LVX_TYPE"))));
        return false;
    }
    bool result = true;
    if (data.hasType()) {
        m_appType = 2;
        result = checkQueryVersion(data);
    } else {
        m_appType = 1;
    }

    const QString prefix = QStringLiteral("Directory '") + dir.absolutePath() + QStringLiteral("' - application");
    if (data.isApplication()) {
        m_isApplication = true;
        if (data.hasApplicationVariables()) {
            result = setApplicationData(dir, data) && result;
        } else {
            reportIncompleteData(prefix, data.missingApplicationVariables());
            result = false;
        }
    } else {
        m_isApplication = false;
        if (data.hasProjectVariables()) {
            result = addProjectData(dir, data) && result;
        } else {
            reportIncompleteData(prefix, data.missingProjectVariables());
            result = false;
        }
    }
    return result;
}

bool AppEnvironment::checkQueryVersion(const AppProjectDataSet &data)
{
    const QString query = QStringLiteral("LVX_QUERY");
    if (!data.contains(query)) {
        reportError(QStringLiteral("project data set does not include LVX_QUERY which is a required value for version "
                                   "3.0 and beyond projects."));
        return false;
    }
    int version = 0;
    if (!data.intValue(query, version)) {
        reportError(
            QStringLiteral("project data set includes LVX_QUERY but it is not an integer values - this is invalid"));
        return false;
    }
    if (version != 1) {
        reportError(QStringLiteral("project data set includes LVX_QUERY version ") + QString::number(version) +
                    QStringLiteral(" which is not supported"));
        return false;
    }
    return true;
}

bool AppEnvironment::setApplicationData(const QDir &dir, const AppProjectDataSet &data)
{
    m_appDir = dir;
    m_appDirKnown = true;
    const QStringList parts = data.value(QStringLiteral("LVX_PROJECTS")).split(QLatin1Char(' '));
    const QString canonicalAppDir = dir.canonicalPath();
    // A spelling met before costs nothing; a new one is looked up once.
    QSet<QString> spellings;
    for (const QString &part : parts) {
        const QString name = part.trimmed();
        if (name.isEmpty() || spellings.contains(name))
            continue;
        spellings.insert(name);
        const ProjectFolder folder = projectFolder(dir, canonicalAppDir, name);
        // One folder however it is spelled (p, ./p, p/, a link to p): its
        // data would be read again and kept under a second name.
        if (m_namedProjects.contains(folder.key))
            continue;
        // Its make would run, and its data be found, in another folder than
        // the one its name leads to (p/q, .., a link out of the application).
        if (!folder.inApplication) {
            reportError(QStringLiteral("the application in directory '%1' names the project '%2' at '%3', which is "
                                       "not a folder directly in the application directory")
                            .arg(dir.absolutePath(), name, folder.key));
            return false;
        }
        if (m_namedProjects.size() == appProjectLimit) {
            reportError(QStringLiteral("the application in directory '%1' names more than %2 projects, the most "
                                       "that one load takes")
                            .arg(dir.absolutePath(), QString::number(appProjectLimit)));
            return false;
        }
        m_namedProjects.insert(folder.key);
        // Taken by its own name, under which its data are stored and found.
        m_pendingProjects.append(QFileInfo(folder.key).fileName());
    }
    m_appBuildSupport = data.value(QStringLiteral("LVX_BUILD_SUPPORT"));
    return true;
}

bool AppEnvironment::addProjectData(const QDir &dir, const AppProjectDataSet &data)
{
    const QString type = data.value(QStringLiteral("LVX_TYPE"));
    if (m_appBuildSupport.isEmpty())
        m_appBuildSupport = data.value(QStringLiteral("LVX_BUILD_SUPPORT"));
    // Only a load that starts in a project folder is placed by its answer: a
    // project of an application, whose folder lies directly in the
    // application folder, never moves it.
    if (!m_appDirKnown) {
        if (m_appType == 2 && type == QLatin1String("PROJECT")) {
            QDir parent(dir.absolutePath());
            if (!parent.cdUp()) {
                reportError(QStringLiteral("cannot find parent of directory '%1'").arg(dir.absolutePath()));
                return false;
            }
            m_appDir = parent;
        } else {
            m_appDir = dir;
        }
        m_appDirKnown = true;
    }
    m_projects.insert(QFileInfo(dir.absolutePath()).fileName(), data);
    int flow = 0;
    m_flowVersion = data.intValue(QStringLiteral("LVX_FLOW_VERSION"), flow) && flow == 2 ? 2 : 1;
    return true;
}

void AppEnvironment::reportIncompleteData(const QString &prefix, const QStringList &missing)
{
    QString message = QStringLiteral("project data set is not complete, ") + prefix + QStringLiteral(", missing:");
    for (const QString &name : missing)
        message += QLatin1Char(' ') + name;
    reportError(message);
}

void AppEnvironment::reportError(const QString &message) const
{
    m_errors->addLoggedError(*m_log, message, LoggingLevels::ERROR, LoggingLevels::ERROR);
}

} // namespace varentek::lvx::lvxqueryapi
