/*
 * Keeps one process-wide bundle of the environment, the project change managers and the app
 * creators, and passes their signals on as its own. reloadEnvironment builds the environment;
 * while there is none, requests for wrappers give null. Reported errors collect in new-error
 * lists, one unnamed and one for each name, until markErrorsSeen moves them to the seen lists. The
 * bundle co-owns the environment and project wrappers but only watches the app creators, and a
 * reload throws while one of them is still held elsewhere.
 */
#include "toolkit/lvxenv.h"

#include "queryapi/app/projectinfo.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/tools/itooldb.h"
#include "toolkit/consolenotices.h"
#include "toolkit/env/appcreatorwrapper.h"
#include "toolkit/env/envwrapper.h"
#include "toolkit/env/projectchangemgrwrapper.h"

#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <limits>
#include <stdexcept>
#include <utility>

namespace varentek::lvx::shared_toolkit {

using lvxqueryapi::ILumivexEnv;
using lvxqueryapi::LoadFlags;
using lvxqueryapi::LoggingLevels;
using lvxqueryapi::ProjectInfo;
using lvxqueryapi::QueryAPIError;
using lvxqueryapi::QueryAPIErrorList;

namespace {

// Lets isInstantiated answer without calling instance(), which would create the bundle.
std::atomic_bool instantiated = false;

// The sharing rules, as the exceptions and warnings name them.
constexpr char envSharedText[] = "env.use_count() > 1";
constexpr char projectWrapperSharedText[] = "pcmw.use_count() > 1";
constexpr char appCreatorAliveText[] = "acw.use_count() > 0";

// The application object the exit routine is registered with; a later one
// needs it again, because Qt forgets post routines with their application.
QPointer<QCoreApplication> exitRoutineApplication;
// Tells the destructor that there is a routine to remove. The pointer above cannot tell, since it
// turns null when its application object is destroyed.
bool exitRoutineRegistered = false;

// DEBUG entries are recorded only when the level limit lets everything through.
constexpr int everyLevel = std::numeric_limits<int>::max();

// This test and the next share one signature, so that countNew can take either.
bool isErrorEntry(const QueryAPIError &error)
{
    return error.isError();
}

bool isWarningEntry(const QueryAPIError &error)
{
    return error.level() == LoggingLevels::WARNING;
}

// Lets the single-error functions go through the same filtering, storing and signalling as the
// list functions.
QueryAPIErrorList oneEntry(const QueryAPIError &error)
{
    QueryAPIErrorList list;
    list.append(error, true);
    return list;
}

} // namespace

LvxEnv::LvxEnv() = default;

// A routine left registered would call instance() and reach the bundle after its destruction.
LvxEnv::~LvxEnv()
{
    // Run after an application object that outlives the bundle.
    if (exitRoutineRegistered)
        qRemovePostRoutine(&LvxEnv::releaseWrappersAtApplicationExit);
}

LvxEnv *LvxEnv::instance()
{
    static LvxEnv bundle;
    // Set after the construction, so that isInstantiated does not answer true before the bundle
    // exists.
    instantiated = true;
    return &bundle;
}

bool LvxEnv::isInstantiated()
{
    return instantiated;
}

void LvxEnv::setEnvironmentOptions(bool verboseGit, LoggingLevels level)
{
    // The git setting reaches an environment only when reloadEnvironment creates it. The level
    // limit also acts at once on filterErrors and on app creator and project wrappers created
    // later.
    m_verboseGit = verboseGit;
    m_levelLimit = level;
}

void LvxEnv::setRecordEnvironmentErrors(bool record)
{
    // A switch-off lasts until the next reload, which turns recording on again.
    m_recordEnvironmentErrors = record;
}

void LvxEnv::setErrorSignalEnabled(bool enabled)
{
    // The fallback for announceErrors when a call's own options are not enabled.
    m_consoleOptions.enabled = enabled;
}

const ConsoleErrorOptions &LvxEnv::noConsoleErrorOptions()
{
    // One default-built object that lives on, so the reference stays valid; it is passed for
    // errors relayed from the wrappers, which come without a caller's options.
    static const ConsoleErrorOptions none;
    return none;
}

QueryAPIErrorList LvxEnv::filterErrors(const QueryAPIErrorList &errors) const
{
    // The limit must equal the largest int for DEBUG entries to stay; entries of other levels are
    // kept whatever the limit.
    const bool keepDebug = static_cast<int>(m_levelLimit) == everyLevel;
    QueryAPIErrorList kept;
    for (const QueryAPIError &error : errors) {
        if (error.level() != LoggingLevels::DEBUG || keepDebug)
            kept.append(error, true);
    }
    return kept;
}

void LvxEnv::announceErrors(const QueryAPIErrorList &errors, const std::optional<QString> &name,
                            const ConsoleErrorOptions &options)
{
    // The call's own options come first and are swapped in only while the signal is delivered, so
    // a receiver on a queued connection would already see the restored ones. If they are not
    // enabled, the stored options decide; if neither is enabled, the errors are recorded without a
    // signal.
    if (options.enabled) {
        // Receivers read the caller's options through consoleErrorOptions.
        const ConsoleErrorOptions saved = m_consoleOptions;
        m_consoleOptions = options;
        emit errorsOccurred(errors, name);
        m_consoleOptions = saved;
    } else if (m_consoleOptions.enabled) {
        emit errorsOccurred(errors, name);
    }
}

void LvxEnv::addErrors(const QueryAPIErrorList &errors, const ConsoleErrorOptions &options, bool allowDuplicates)
{
    const QueryAPIErrorList kept = filterErrors(errors);
    // When filtering leaves nothing, no signal is sent either.
    if (kept.isEmpty())
        return;
    // Stored before the signal, so that a receiver asking for newErrors already finds these
    // entries.
    m_newErrorList.append(kept, allowDuplicates);
    announceErrors(kept, std::nullopt, options);
}

void LvxEnv::addNamedErrors(const QueryAPIErrorList &errors, const QString &name, const ConsoleErrorOptions &options,
                            bool allowDuplicates)
{
    const QueryAPIErrorList kept = filterErrors(errors);
    if (kept.isEmpty())
        return;
    // The index creates the list on a name's first error. Coming after the empty check, it never
    // adds a name for errors that were all filtered out.
    m_newErrorsByName[name].append(kept, allowDuplicates);
    announceErrors(kept, name, options);
}

void LvxEnv::addError(const QueryAPIError &error, const ConsoleErrorOptions &options, bool allowDuplicates)
{
    addErrors(oneEntry(error), options, allowDuplicates);
}

void LvxEnv::addNamedError(const QueryAPIError &error, const QString &name, const ConsoleErrorOptions &options,
                           bool allowDuplicates)
{
    addNamedErrors(oneEntry(error), name, options, allowDuplicates);
}

void LvxEnv::addPersistentErrors(const QueryAPIErrorList &errors, const ConsoleErrorOptions &options)
{
    if (errors.isEmpty())
        return;
    // These entries skip filterErrors, so DEBUG ones stay whatever the limit. clearErrors empties
    // the seen and new lists but leaves the persistent one.
    m_persistentErrorList.append(errors, false);
    m_seenErrorList.append(errors, false);
    m_newErrorList.append(errors, false);
    announceErrors(errors, std::nullopt, options);
}

void LvxEnv::addPersistentError(const QueryAPIError &error, const ConsoleErrorOptions &options)
{
    addPersistentErrors(oneEntry(error), options);
}

const QueryAPIErrorList &LvxEnv::newErrors(const std::optional<QString> &name)
{
    // The result is one shared member, rebuilt on every call: a caller that needs it beyond the
    // next call must copy it.
    m_newErrorsScratch.clear();
    m_newErrorsScratch.append(m_newErrorList, true);
    // The unnamed errors are included in every case. With two unnamed errors, one under "A" and
    // three under "B", the name "A" gives three, an unknown name gives two, and no name or an
    // empty one gives all six.
    if (name && !name->isEmpty()) {
        const auto found = m_newErrorsByName.find(*name);
        if (found != m_newErrorsByName.end())
            m_newErrorsScratch.append(found->second, true);
    } else {
        for (const auto &[listName, list] : m_newErrorsByName)
            m_newErrorsScratch.append(list, true);
    }
    return m_newErrorsScratch;
}

const QueryAPIErrorList &LvxEnv::seenErrorsFor(const QString &name) const
{
    // Static, so that the reference returned for an unknown name stays valid; the lookup adds no
    // entry for it.
    static const QueryAPIErrorList empty;
    const auto found = m_seenErrorsByName.find(name);
    return found == m_seenErrorsByName.end() ? empty : found->second;
}

quint64 LvxEnv::countNew(bool (*counts)(const QueryAPIError &)) const
{
    // Sums over the unnamed list and every named one. Errors already marked as seen no longer
    // count, and an error present in two lists counts twice.
    quint64 total = 0;
    auto countList = [&](const QueryAPIErrorList &list) {
        for (const QueryAPIError &error : list) {
            if (counts(error))
                ++total;
        }
    };
    countList(m_newErrorList);
    for (const auto &[name, list] : m_newErrorsByName)
        countList(list);
    return total;
}

quint64 LvxEnv::errorCount() const
{
    return countNew(isErrorEntry);
}

quint64 LvxEnv::warningCount() const
{
    return countNew(isWarningEntry);
}

void LvxEnv::markErrorsSeen()
{
    // Each list is copied before it is cleared, and names keep their own seen lists, which
    // seenErrorsFor reads.
    m_seenErrorList.append(m_newErrorList, true);
    m_newErrorList.clear();
    for (const auto &[name, list] : m_newErrorsByName)
        m_seenErrorsByName[name].append(list, true);
    m_newErrorsByName.clear();
}

void LvxEnv::clearErrors()
{
    m_seenErrorList.clear();
    m_seenErrorsByName.clear();
    clearNewErrors();
}

void LvxEnv::clearNewErrors()
{
    m_newErrorList.clear();
    m_newErrorsByName.clear();
}

void LvxEnv::reloadEnvironment()
{
    // Project wrappers are created with the environment's handle, so the cache has to be emptied
    // before checkEnvUnshared counts the users; otherwise the bundle's own wrappers would look
    // like outside holders. If a later check throws, the old environment and the error lists stay,
    // but the project cache is already empty.
    checkProjectChangeMgrWrappersUnshared();
    m_projectChangeMgrWrappers.clear();
    // A live creator wrapper holds a handle copy too; naming it is the more
    // telling report.
    checkAppCreatorWrappersReleased();
    checkEnvUnshared();
    m_appCreatorWrappers.clear();
    clearErrors();
    // The early access notice may appear once more for the new environment.
    m_earlyAccessNoticeShown = false;

    QueryAPIErrorList errors;
    // A failed creation leaves no environment at all: the null result replaces the old wrapper
    // below, and the collected errors are still recorded.
    std::shared_ptr<EnvWrapper> created = EnvWrapper::create(m_verboseGit, m_levelLimit, errors);
    // The new environment exists before the old one shuts down.
    std::shared_ptr<EnvWrapper> previous = std::exchange(m_wrapper, std::move(created));
    // The checks above left the bundle as the only owner, so the old wrapper is destroyed here,
    // before the new one is connected.
    previous.reset();

    m_recordEnvironmentErrors = true;
    addErrors(errors, noConsoleErrorOptions(), false);
    if (m_wrapper)
        connectEnvWrapper();
    // An override set for the previous environment must not hide the new one's tool database.
    m_toolDbOverride.reset();

    // Without an application object nothing is registered, and a later reload makes up for it. The
    // comparison keeps repeated reloads from registering the routine twice with the same
    // application.
    if (QCoreApplication *application = QCoreApplication::instance();
        application && exitRoutineApplication != application) {
        qAddPostRoutine(&LvxEnv::releaseWrappersAtApplicationExit);
        exitRoutineApplication = application;
        exitRoutineRegistered = true;
    }
}

void LvxEnv::releaseWrappersAtApplicationExit()
{
    // Qt takes a plain function without arguments here, so the bundle is fetched through
    // instance(). Project wrappers go before the environment they were created with.
    LvxEnv *bundle = instance();
    bundle->m_projectChangeMgrWrappers.clear();
    bundle->m_appCreatorWrappers.clear();
    bundle->m_wrapper.reset();
}

bool LvxEnv::isProjectChangeMgrWrapperShared() const
{
    for (const auto &[project, projectWrapper] : m_projectChangeMgrWrappers) {
        // The map itself holds one reference, so two or more mean a holder outside the bundle.
        if (projectWrapper.use_count() > 1)
            return true;
    }
    return false;
}

void LvxEnv::checkProjectChangeMgrWrappersUnshared() const
{
    if (isProjectChangeMgrWrapperShared())
        throw std::runtime_error(projectWrapperSharedText);
}

void LvxEnv::checkEnvUnshared() const
{
    // Two counts matter: holders of the wrapper and holders of the environment handle inside it.
    // One of each is the bundle's own; without a wrapper the count is zero and the check passes.
    if (m_wrapper.use_count() > 1 || (m_wrapper && m_wrapper->handleUseCount() > 1))
        throw std::runtime_error(envSharedText);
}

void LvxEnv::checkAppCreatorWrappersReleased() const
{
    for (const std::weak_ptr<AppCreatorWrapper> &creator : m_appCreatorWrappers) {
        // The bundle holds only weak pointers, so a count of one already means that someone else
        // keeps the creator alive. Expired entries count zero and do no harm.
        if (creator.use_count() > 0)
            throw std::runtime_error(appCreatorAliveText);
    }
}

std::shared_ptr<AppCreatorWrapper> LvxEnv::createAppCreatorWrapper(bool synchronous,
                                                                   lvxqueryapi::LvxCancelToken::ptr_t cancelToken)
{
    if (!m_wrapper)
        return {};
    QueryAPIErrorList errors;
    std::shared_ptr<AppCreatorWrapper> creator
        = AppCreatorWrapper::create(m_wrapper->envHandle(), m_levelLimit, errors, synchronous, std::move(cancelToken));
    // Creation errors come back in the list because no signal is connected yet; they are recorded
    // even when the creator is null.
    addErrors(errors, noConsoleErrorOptions(), false);
    if (creator)
        registerAppCreatorWrapper(creator);
    // The caller receives the owning pointer; the bundle does not keep the creator alive.
    return creator;
}

std::shared_ptr<ProjectChangeMgrWrapper> LvxEnv::projectChangeMgrWrapper(std::shared_ptr<const ProjectInfo> project)
{
    if (!project || !m_wrapper)
        return {};
    // A repeated request gets the cached wrapper, so its signals are connected only once.
    if (const auto cached = m_projectChangeMgrWrappers.find(project); cached != m_projectChangeMgrWrappers.end())
        return cached->second;

    QueryAPIErrorList errors;
    // Project objects are made mutable by the application data; the manager
    // updates the project's scan when it commits.
    std::shared_ptr<ProjectChangeMgrWrapper> projectWrapper = ProjectChangeMgrWrapper::create(
        std::const_pointer_cast<ProjectInfo>(project), m_wrapper->envHandle(), m_levelLimit, errors);
    // The project's name is read here, before the pointer is moved into the map. A failed creation
    // is not cached, so the next request tries again.
    addNamedErrors(errors, ProjectInfo::projectName(project), noConsoleErrorOptions(), false);
    if (projectWrapper) {
        connectProjectChangeMgrWrapper(projectWrapper.get());
        m_projectChangeMgrWrappers.emplace(std::move(project), projectWrapper);
    }
    return projectWrapper;
}

void LvxEnv::connectEnvWrapper()
{
    EnvWrapper *envWrapper = m_wrapper.get();
    // Recorded inside the emission, before the outcome that follows it.
    connect(
        envWrapper, &EnvWrapper::errorsOccurred, envWrapper,
        [this](const QueryAPIErrorList &errors) {
            // The flag is read at each emission, so setRecordEnvironmentErrors takes effect
            // without reconnecting.
            if (m_recordEnvironmentErrors)
                addErrors(errors, noConsoleErrorOptions(), false);
        },
        Qt::DirectConnection);
    // Unlike the signals below, which are passed straight on, this one goes through a slot that
    // first drops outdated project wrappers.
    connect(envWrapper, &EnvWrapper::dataReady, this, &LvxEnv::onEnvDataReady);
    connect(envWrapper, &EnvWrapper::dataLoadError, this, &LvxEnv::envDataLoadError);
    connect(envWrapper, &EnvWrapper::streamStdout, this, &LvxEnv::envStreamStdout);
    connect(envWrapper, &EnvWrapper::streamStderr, this, &LvxEnv::envStreamStderr);
    connect(envWrapper, &EnvWrapper::startStep, this, &LvxEnv::envStartStep);
    connect(envWrapper, &EnvWrapper::finishStep, this, &LvxEnv::envFinishStep);
    connect(envWrapper, &EnvWrapper::verboseOutput, this, &LvxEnv::envVerboseOutput);
    connect(envWrapper, &EnvWrapper::operatingModeChanged, this, &LvxEnv::operatingModeChanged);
    connect(envWrapper, &EnvWrapper::statusMessage, this, &LvxEnv::statusMessage);
    if (const std::shared_ptr<lvxqueryapi::ISettings> settings = envWrapper->env()->settings())
        connect(settings.get(), &lvxqueryapi::ISettings::settingsChanged, this, &LvxEnv::onSettingsChanged);
}

void LvxEnv::registerAppCreatorWrapper(const std::shared_ptr<AppCreatorWrapper> &creator)
{
    // An entry stays after its creator is gone, until the next reload or the application's exit
    // clears the list.
    m_appCreatorWrappers.push_back(creator);
    AppCreatorWrapper *source = creator.get();
    connect(
        source, &AppCreatorWrapper::errorsOccurred, source,
        [this](const QueryAPIErrorList &errors, const std::optional<QString> &userAppName) {
            // Errors that belong to no particular application go to the unnamed list.
            if (userAppName)
                addNamedErrors(errors, *userAppName, noConsoleErrorOptions(), false);
            else
                addErrors(errors, noConsoleErrorOptions(), false);
        },
        Qt::DirectConnection);
    connect(source, &AppCreatorWrapper::applicationCreated, this, &LvxEnv::acApplicationCreated);
    connect(source, &AppCreatorWrapper::streamStdout, this, &LvxEnv::acStreamStdout);
    connect(source, &AppCreatorWrapper::streamStderr, this, &LvxEnv::acStreamStderr);
    connect(source, &AppCreatorWrapper::startStep, this, &LvxEnv::acStartStep);
    connect(source, &AppCreatorWrapper::finishStep, this, &LvxEnv::acFinishStep);
    connect(source, &AppCreatorWrapper::verboseOutput, this, &LvxEnv::acVerboseOutput);
    connect(source, &AppCreatorWrapper::startingGitCommand, this, &LvxEnv::acStartingGitCommand);
    connect(source, &AppCreatorWrapper::finishedGitCommand, this, &LvxEnv::acFinishedGitCommand);
    connect(source, &AppCreatorWrapper::appStructureReady, this, &LvxEnv::acAppStructureReady);
}

void LvxEnv::connectProjectChangeMgrWrapper(ProjectChangeMgrWrapper *source)
{
    // Recorded whatever setRecordEnvironmentErrors says: only the
    // environment's own lists can be switched off.
    connect(
        source, &ProjectChangeMgrWrapper::errorsOccurred, source,
        [this](const QueryAPIErrorList &errors, const QString &projectName) {
            addNamedErrors(errors, projectName, noConsoleErrorOptions(), false);
        },
        Qt::DirectConnection);
    connect(source, &ProjectChangeMgrWrapper::commitDone, this, &LvxEnv::pcmCommitDone);
    connect(source, &ProjectChangeMgrWrapper::standardOutReady, this, &LvxEnv::pcmStandardOutReady);
    connect(source, &ProjectChangeMgrWrapper::standardErrorReady, this, &LvxEnv::pcmStandardErrorReady);
    connect(source, &ProjectChangeMgrWrapper::startStep, this, &LvxEnv::pcmStartStep);
    connect(source, &ProjectChangeMgrWrapper::finishStep, this, &LvxEnv::pcmFinishStep);
    connect(source, &ProjectChangeMgrWrapper::verboseOutput, this, &LvxEnv::pcmVerboseOutput);
    connect(source, &ProjectChangeMgrWrapper::startingGitCommand, this, &LvxEnv::pcmStartingGitCommand);
    connect(source, &ProjectChangeMgrWrapper::finishedGitCommand, this, &LvxEnv::pcmFinishedGitCommand);
    connect(source, &ProjectChangeMgrWrapper::assetComplete, this, &LvxEnv::pcmAssetComplete);
}

void LvxEnv::onEnvDataReady(LoadFlags f)
{
    // Both flags must be set in the same load; a load with only one of them keeps the cached
    // project wrappers.
    if (lvxqueryapi::hasAllFlags(f, LoadFlags::APP_INFO | LoadFlags::ASSET_REFS)) {
        // Project wrappers over the old project objects go. An exception
        // cannot reach anyone from inside a signal delivery, so a wrapper
        // still held elsewhere is only reported.
        if (isProjectChangeMgrWrapperShared())
            qWarning("%s", projectWrapperSharedText);
        // Emptied before envDataReady is emitted, so that a receiver asking for a project's
        // wrapper gets a newly created one.
        m_projectChangeMgrWrappers.clear();
    }
    // The flag is set only once a notice was sent, so a load of packs without one leaves the
    // question open for the next load.
    if (!m_earlyAccessNoticeShown && lvxqueryapi::hasAllFlags(f, LoadFlags::LVX_PACKS) && m_wrapper) {
        if (const std::optional<QueryAPIError> notice = earlyAccessPackNotice(m_wrapper->env())) {
            emit statusMessage(*notice);
            m_earlyAccessNoticeShown = true;
        }
    }
    emit envDataReady(f);
}

std::shared_ptr<lvxqueryapi::IToolDb> LvxEnv::toolDb() const
{
    // An override wins over the environment's database. Without an environment the override is
    // returned as it is, which may be null.
    if (!m_wrapper || !m_wrapper->env() || m_toolDbOverride)
        return m_toolDbOverride;
    return m_wrapper->env()->toolDb();
}

void LvxEnv::checkSuperManifest()
{
    if (!m_wrapper) {
        // Answered later, as the environment would.
        QMetaObject::invokeMethod(
            this, [this] { emit superManifestCheck(false); }, Qt::QueuedConnection);
        return;
    }
    // Connected before the check starts, so that an answer given during the call is not missed.
    connect(m_wrapper.get(), &EnvWrapper::superManifestCheck, this, &LvxEnv::onSuperManifestCheck);
    m_wrapper->checkSuperManifest();
}

void LvxEnv::onSuperManifestCheck(bool isAvailable)
{
    // Ends the connection made for this request. If it stayed, the next check would add a second
    // one and its answer would be passed on twice.
    if (m_wrapper)
        disconnect(m_wrapper.get(), &EnvWrapper::superManifestCheck, this, &LvxEnv::onSuperManifestCheck);
    emit superManifestCheck(isAvailable);
}

void LvxEnv::onSettingsChanged()
{
    emit settingsChanged();
}

} // namespace varentek::lvx::shared_toolkit
