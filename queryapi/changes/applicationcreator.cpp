/*
 * Creates an application from a template and then commits its projects, as a chain of signals. A
 * createApplication overload checks the name, chooses the sources and starts the copy; appAcquired
 * has the environment load the copied folder, appLoaded queues the project names, and
 * processProject prepares and commits one project at a time through a change manager of its own.
 * finishCreation closes the chain: it takes the outcome from the error count of m_errors and emits
 * applicationCreated. requestAppStructure stands apart from this and only reads the structure of a
 * folder.
 */
#include "queryapi/changes/applicationcreator.h"

#include "queryapi/app/appenvironment.h"
#include "queryapi/app/appinfo.h"
#include "queryapi/app/appprojectdataset.h"
#include "queryapi/app/directorytreeremoval.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/assets/assetmgr.h"
#include "queryapi/changes/appsource.h"
#include "queryapi/changes/bspsource.h"
#include "queryapi/changes/projectchangemgr.h"
#include "queryapi/outsidetree.h"
#include "queryapi/contentlocations.h"
#include "queryapi/contentpathcheck.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/logger.h"
#include "queryapi/manifestdb/manifestdb.h"
#include "queryapi/queryapierror.h"

#include <QEventLoop>
#include <QPointer>

#include <stdexcept>

namespace varentek::lvx::lvxqueryapi {

namespace {

// A folder of the template that is cleared; an empty path would name the
// current directory.
bool isClearableFolder(const QDir &folder)
{
    // The empty path and "." are both turned away before exists() is asked, since the caller goes
    // on to remove what the folder holds.
    return !folder.path().isEmpty() && folder.path() != QLatin1String(".") && folder.exists();
}

// The environment's application, or null: the environment throws for one
// it has not loaded.
std::shared_ptr<AppInfo> loadedApplication(ILumivexEnv &env)
{
    // Callers treat null as "no application": appLoaded then finds no projects, and processProject
    // fails its project. Exceptions other than std::runtime_error pass through.
    try {
        return env.appInfo();
    } catch (const std::runtime_error &) {
        return {};
    }
}

} // namespace

// A null cancel token is replaced by a fresh one, so that processProject can ask m_cancelToken
// without a null check.
ApplicationCreator::ApplicationCreator(Logger &logger, QueryAPIErrorList &errors, ILumivexEnv *env,
                                       std::shared_ptr<GitJobCmdMgr> gitJobMgr, bool synchronous,
                                       LvxCancelToken::ptr_t cancelToken, GitQuietPolicy gitQuietPolicy)
    : m_errors(errors)
    , m_logger(logger)
    , m_env(env)
    , m_gitJobMgr(std::move(gitJobMgr))
    , m_synchronous(synchronous)
    , m_cancelToken(cancelToken ? std::move(cancelToken) : LvxCancelToken::create())
    , m_gitQuietPolicy(gitQuietPolicy)
{
}

// QObject's own destructor would drop these connections too, but only after the members of this
// class are gone.
ApplicationCreator::~ApplicationCreator()
{
    disconnectEnvironment();
}

// Level 0 is the creation as a whole, level 1 a step of it; log and listeners get the same text.
void ApplicationCreator::logStart(int level, const QString &text)
{
    m_logger.writeMessage(LoggingLevels::DEBUG, level, text);
    emit startStep(level, text);
}

// `success` goes to the listeners only: the log line is written at DEBUG either way, and callers
// log or append the reason for a failure themselves.
void ApplicationCreator::logFinish(int level, const QString &text, bool success)
{
    m_logger.writeMessage(LoggingLevels::DEBUG, level, text);
    emit finishStep(level, text, success);
}

// Asked by the public overloads before they make any source, so a refusal leaves m_state and the
// members of a running creation as they were. It is told by the return value and an entry in
// m_errors; applicationCreated is not emitted for it.
bool ApplicationCreator::acceptCreation(const QDir &parentDir, const QString &appName)
{
    if (m_state == Creating) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                      tr("Unable to create application because an application is already being "
                                         "created")));
        return false;
    }
    // The name becomes one folder; a copy into an existing application would
    // clear its projects' boards and libraries without a backup.
    if (!isSafePathSegment(appName)) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                      tr("The application name '%1' is not valid: it must name one folder.")
                                          .arg(appName)));
        return false;
    }
    const QDir appDir(parentDir.absoluteFilePath(appName));
    // An existing empty folder is accepted. Hidden and system entries count as content, so a
    // folder that holds nothing but ".git" is refused.
    if (appDir.exists() && !appDir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                      tr("The application folder '%1' already exists and is not empty.")
                                          .arg(appDir.absolutePath())));
        return false;
    }
    return true;
}

// Null means that the reason is already in m_errors, so the callers just return false.
std::shared_ptr<AppSource> ApplicationCreator::gitAppSource(const std::shared_ptr<const AppItem> &appItem)
{
    std::shared_ptr<ManifestDb> db;
    try {
        db = m_env->manifestDb();
    } catch (const std::runtime_error &) {
        // Reported below: called from a slot, a throw would end the program.
    }
    // Covers both ways of having no db: the environment threw, or it returned null.
    if (!db) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                      tr("The manifest db is not loaded but it is needed to create an application "
                                         "from a git template.")));
        return {};
    }
    const std::shared_ptr<ISettings> settings = m_env->settings();
    auto assets = std::make_shared<AssetMgr>(&m_logger, &m_errors, db, m_gitJobMgr, QString(), QString(), QString(),
                                             offlineContentPath(), globalContentPathSetting(settings));
    assets->setOperatingMode(m_env->operatingMode());
    return std::make_shared<AppSourceGit>(&m_errors, appItem, assets, m_gitQuietPolicy, settings);
}

// The public overloads differ in where the template and the board come from, a folder or git, and
// meet in the private overload that takes both sources. Nothing is copied before that one runs.
bool ApplicationCreator::createApplication(const QDir &templateDir, const QDir &bspDir, const QDir &parentDir,
                                           const QString &appName, const QString &bspName,
                                           const std::optional<SdkIdentity> &sdkIdentity)
{
    if (!acceptCreation(parentDir, appName))
        return false;
    return createApplication(std::make_shared<AppSourceFolder>(&m_errors, templateDir),
                             std::make_shared<BspSourceFolder>(&m_errors, bspDir, bspName), parentDir, appName,
                             sdkIdentity);
}

// A missing manifest db ends this before m_state changes, so another creation can be asked for at
// once.
bool ApplicationCreator::createApplication(const std::shared_ptr<const AppItem> &appItem, const QDir &bspDir,
                                           const QDir &parentDir, const QString &appName, const QString &bspName,
                                           const std::optional<SdkIdentity> &sdkIdentity)
{
    if (!acceptCreation(parentDir, appName))
        return false;
    std::shared_ptr<AppSource> source = gitAppSource(appItem);
    if (!source)
        return false;
    return createApplication(std::move(source), std::make_shared<BspSourceFolder>(&m_errors, bspDir, bspName),
                             parentDir, appName, sdkIdentity);
}

// Only the board comes from git here. Its source is built from the item alone, so this overload
// does not need the manifest db.
bool ApplicationCreator::createApplication(const QDir &templateDir, const std::shared_ptr<const BspItem> &bspItem,
                                           const QDir &parentDir, const QString &appName, const QString &bspName,
                                           const std::optional<SdkIdentity> &sdkIdentity)
{
    if (!acceptCreation(parentDir, appName))
        return false;
    return createApplication(std::make_shared<AppSourceFolder>(&m_errors, templateDir),
                             std::make_shared<BspSourceGit>(&m_errors, bspItem, bspName), parentDir, appName,
                             sdkIdentity);
}

// The two git sources work at different times: the application's is acquired first, the board's
// only in processProject, through the change manager of each project.
bool ApplicationCreator::createApplication(const std::shared_ptr<const AppItem> &appItem,
                                           const std::shared_ptr<const BspItem> &bspItem, const QDir &parentDir,
                                           const QString &appName, const QString &bspName,
                                           const std::optional<SdkIdentity> &sdkIdentity)
{
    if (!acceptCreation(parentDir, appName))
        return false;
    std::shared_ptr<AppSource> source = gitAppSource(appItem);
    if (!source)
        return false;
    return createApplication(std::move(source), std::make_shared<BspSourceGit>(&m_errors, bspItem, bspName),
                             parentDir, appName, sdkIdentity);
}

// What the return value means depends on m_synchronous. When it is set and the creation is still
// running after acquire(), a local event loop runs until the end and the result is the final
// state. Otherwise the value tells whether the acquisition started, and the outcome comes with
// applicationCreated.
bool ApplicationCreator::createApplication(std::shared_ptr<AppSource> appSource, std::shared_ptr<BspSource> bspSource,
                                           const QDir &parentDir, const QString &appName,
                                           const std::optional<SdkIdentity> &sdkIdentity)
{
    m_appSource = std::move(appSource);
    m_bspSource = std::move(bspSource);
    m_appName = appName;
    m_appDir = QDir(parentDir.absoluteFilePath(appName));
    m_sdkIdentity = sdkIdentity;
    logStart(0, tr("Starting application creation for '%1'.").arg(m_appDir.absolutePath()));
    m_logger.writeMessage(LoggingLevels::DEBUG, 0,
                          QStringLiteral("ApplicationCreator: creating application\n")
                              + QStringLiteral("                  : BSP '%1'\n").arg(m_bspSource->description())
                              + QStringLiteral("                  : application template '%1'\n")
                                    .arg(m_appSource->description())
                              + QStringLiteral("                  : appName '%1'\n").arg(m_appName)
                              + QStringLiteral("                  : targetDir %1\n").arg(parentDir.absolutePath()));
    logStart(1, tr("Acquiring the application source '%1'.").arg(m_appSource->description()));
    // Connected before acquire(), since a source may report from inside that call. The handles are
    // kept so that appAcquired can cut all three at once.
    m_sourceConnections = {
        connect(m_appSource.get(), &AppSource::appAcquired, this, &ApplicationCreator::appAcquired),
        connect(m_appSource.get(), &AppSource::streamStdout, this, &IApplicationCreator::streamStdout),
        connect(m_appSource.get(), &AppSource::streamStderr, this, &IApplicationCreator::streamStderr)};
    // Set before acquire(): the checks after it tell by this state whether the creation has
    // already ended inside the call.
    m_state = Creating;
    QEventLoop loop;
    // Queued, so that quit arrives as an event of its own and not from inside the emit in
    // finishCreation.
    connect(this, &IApplicationCreator::applicationCreated, &loop, &QEventLoop::quit, Qt::QueuedConnection);

    // A source that reports inside acquire() may end the creation, which
    // releases it; it stays alive until acquire() has returned.
    const std::shared_ptr<AppSource> source = m_appSource;
    const bool started = source->acquire(m_appDir, m_cancelToken);
    // The source refused without ending the creation. It is disconnected first, so that a late
    // report cannot run appAcquired; had the creation already ended inside acquire(), m_state
    // would have moved on and it is not ended twice.
    if (!started && m_state == Creating) {
        for (const QMetaObject::Connection &connection : std::as_const(m_sourceConnections))
            disconnect(connection);
        acquisitionFailed();
    }
    // Other events are handled while this loop runs. A second creation asked for meanwhile is
    // refused by acceptCreation, as m_state is still Creating.
    if (m_synchronous && m_state == Creating) {
        loop.exec();
        return started && m_state == Succeeded;
    }
    return started;
}

// Also used when the copy succeeded but the environment could not be flushed or its load not
// started. It appends nothing to m_errors: finishCreation counts what the callers and the source
// have put there.
void ApplicationCreator::acquisitionFailed()
{
    m_logger.writeMessage(LoggingLevels::ERROR, 0, QStringLiteral("ApplicationCreator: app not acquired - failed"));
    logFinish(1, tr("Application acquisition failed."), false);
    finishCreation();
}

// The source is cut off first, so that a second report from it cannot start another load.
void ApplicationCreator::appAcquired(bool success)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_sourceConnections))
        disconnect(connection);
    m_sourceConnections.clear();
    if (!success) {
        acquisitionFailed();
        return;
    }
    logFinish(1, tr("Acquired application source successfully."), true);
    if (!m_env->flushApplicationData()) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                      tr("ApplicationCreator: Unable to flush the application information. ")
                                          + tr("Application Directory: %1.").arg(m_appDir.absolutePath())));
        acquisitionFailed();
        return;
    }
    logStart(1, tr("Loading the application."));
    // Connected before the load starts, so that an answer given inside loadEnvironmentData is not
    // missed. Both connections go with the first answer: a later load of the same environment
    // would otherwise run the projects again.
    m_environmentConnections = {
        connect(m_env, &ILumivexEnv::dataReady, this, &ApplicationCreator::appLoaded),
        connect(m_env, &ILumivexEnv::dataLoadError, this, &ApplicationCreator::appLoadError)};
    // Disconnected before the failure is handled, so that a signal that still comes from the
    // environment cannot end the creation a second time.
    if (!m_env->loadEnvironmentData(LoadFlags::APP_INFO | LoadFlags::APP_INFO_SPECIAL, m_appDir, m_cancelToken)) {
        disconnectEnvironment();
        m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                      tr("ApplicationCreator: Unable to load the application information. ")
                                          + tr("Application Directory: %1.").arg(m_appDir.absolutePath())));
        acquisitionFailed();
    }
}

// The list is emptied as well, so a repeated call, such as the destructor's after a finished load,
// does nothing.
void ApplicationCreator::disconnectEnvironment()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_environmentConnections))
        disconnect(connection);
    m_environmentConnections.clear();
}

void ApplicationCreator::appLoadError(const QueryAPIErrorList &)
{
    m_logger.writeMessage(LoggingLevels::ERROR, 0, QStringLiteral("ApplicationCreator: environment data load failed"));
    disconnectEnvironment();
    logFinish(1, tr("Application load failed."), false);
    finishCreation();
}

// Names are queued, not project objects: processProject looks each one up again in the
// environment, so no ProjectInfo has to stay valid from one commit to the next.
void ApplicationCreator::appLoaded(LoadFlags)
{
    logFinish(1, tr("Loaded the application successfully."), true);
    disconnectEnvironment();
    const std::shared_ptr<AppInfo> app = loadedApplication(*m_env);
    m_pendingProjects = app ? app->projectNames() : QStringList();
    // With no application or no projects there is nothing to commit, and the errors so far decide
    // the outcome.
    if (m_pendingProjects.isEmpty())
        finishCreation();
    else
        processNextProject();
}

// Turns what would be recursion into a loop. With projects A and B, a commit of A that reports
// before commit() returns comes back here through commitDone; it only sets m_nextProjectWanted,
// and the loop further down the stack takes B once A's call has unwound. A commit that reports
// later finds the loop ended and starts it anew. Callers make sure that m_pendingProjects is not
// empty, as takeFirst needs an entry.
void ApplicationCreator::processNextProject()
{
    m_nextProjectWanted = true;
    if (m_processingProjects)
        return;
    // The end of the creation may release the creator.
    const QPointer<ApplicationCreator> alive(this);
    m_processingProjects = true;
    while (m_nextProjectWanted) {
        m_nextProjectWanted = false;
        processProject(m_pendingProjects.takeFirst());
        // Once the creator is gone not even m_processingProjects may be written, hence the return
        // before the reset below.
        if (!alive)
            return;
    }
    m_processingProjects = false;
}

// Prepares one project and starts its commit: project ID, lock, clearing, choice of the board,
// commit. A failure on the way goes through projectFailed and ends the whole creation with the
// remaining projects left undone, whereas a commit that ran and failed is reported to commitDone,
// which goes on to the next project.
void ApplicationCreator::processProject(const QString &name)
{
    logStart(1, tr("Processing project '%1'.").arg(name));
    const std::shared_ptr<AppInfo> app = loadedApplication(*m_env);
    const std::shared_ptr<ProjectInfo> project = app ? app->projectByName(name) : nullptr;
    bool failed = !project;
    if (project && !project->createProjectId()) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, tr("Unable to add project ID to '%1'").arg(name)));
        failed = true;
    }
    // The template's boards and libraries are cleared under the commit lock
    // that the project's commit goes on holding: another process that
    // opened the new application changes them only before or after.
    m_projectChangeMgr = project ? m_env->createProjectChangeMgr(project, m_gitQuietPolicy) : nullptr;
    // False as well when there is no project or no manager, so the code that depends on `locked`
    // may use `project` unchecked.
    const bool locked = m_projectChangeMgr && m_projectChangeMgr->lockApplication();
    if (!locked)
        failed = true;
    // Any result other than TreeRemoved counts as a failure and adds an error.
    const auto removeFolder = [&](const QDir &folder) {
        QString why;
        if (removeDirectoryTree(folder, why) == TreeRemoved)
            return true;
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, tr("Failed to remove '%1'").arg(folder.path())));
        return false;
    };
    // The boards folder goes as a whole, unlike the libs folder below. An untyped application
    // keeps it.
    if (locked && project->applicationKind() != AppStructureUntyped && isClearableFolder(project->bspsDir())
        && !removeFolder(project->bspsDir()))
        failed = true;
    // Reached with the lock held and no failure so far; a project that will not be committed keeps
    // its libraries.
    if (!failed && isClearableFolder(project->libsDir())) {
        // Folders only: files directly in the libs folder stay. Listed and
        // removed by raw names, so that a name that is no UTF-8 goes too.
        const OutsideTree libs = OutsideTree::open(project->libsDir().absolutePath());
        for (const TreeEntry &entry : libs.list({})) {
            if (entry.type != TreeEntryType::Folder)
                continue;
            // One folder that cannot be removed does not stop the others from going. Each failure
            // adds two errors, the path and then the cause, so two such folders raise the count by
            // four.
            if (const TreeResult removed = libs.removeTree(entry.name); !removed.ok()) {
                m_errors.append(QueryAPIError(LoggingLevels::ERROR,
                                              tr("Failed to remove '%1'").arg(libs.pathOf(entry.name))));
                m_errors.append(QueryAPIError(LoggingLevels::ERROR, removed.describe()));
                failed = true;
            }
        }
    }
    if (m_projectChangeMgr)
        m_projectChangeMgr->setLevel(2);

    // The lock is given up by hand because the manager stays in m_projectChangeMgr after the
    // failure and would go on keeping other commits out. finishCreation comes last, as it may
    // release the creator; callers leave right after.
    const auto projectFailed = [&] {
        if (m_projectChangeMgr)
            m_projectChangeMgr->unlockApplication();
        logFinish(1, tr("Processing project failed for '%1'.").arg(name), false);
        finishCreation();
    };
    if (failed)
        return projectFailed();
    // Cancelling is recorded as an error, which makes finishCreation report a failure. From here
    // on the token is watched by the commit it is passed to.
    if (m_cancelToken->isCanceled()) {
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, tr("%1: Operation canceled").arg(name)));
        return projectFailed();
    }
    if (!m_projectChangeMgr)
        return projectFailed();

    ProjectChangeMgr *manager = m_projectChangeMgr.get();
    // The boards that the template itself asks for are dropped before m_bspSource brings in the
    // chosen one. After acquire() this loop would also drop a board which that source had
    // requested.
    for (const AssetRequestPtr &request : manager->directAssets()) {
        if (request->isBsp())
            manager->removeAsset(request, false);
    }
    manager->setSdkIdentity(m_sdkIdentity);
    // Connected ahead of the other signals, so that git commands run while the board is acquired
    // are passed on too.
    connect(manager, &ProjectChangeMgr::startingGitCommand, this, &IApplicationCreator::startingGitCommand);
    connect(manager, &ProjectChangeMgr::finishedGitCommand, this, &IApplicationCreator::finishedGitCommand);
    if (!m_bspSource->acquire(m_projectChangeMgr))
        return projectFailed();
    // The signal carries only the result, so the name is captured by value; it has to outlive this
    // call, as the commit may end much later.
    connect(manager, &ProjectChangeMgr::commitDone, this, [this, name](bool success) { commitDone(name, success); });
    connect(manager, &ProjectChangeMgr::standardOutReady, this, &IApplicationCreator::streamStdout);
    connect(manager, &ProjectChangeMgr::standardErrorReady, this, &IApplicationCreator::streamStderr);
    connect(manager, &ProjectChangeMgr::startStep, this, &IApplicationCreator::startStep);
    connect(manager, &ProjectChangeMgr::finishStep, this, &IApplicationCreator::finishStep);
    connect(manager, &ProjectChangeMgr::verboseOutput, this, &IApplicationCreator::verboseOutput);
    // False means that the commit did not start. After true nothing here touches a member: the
    // commit may already have reported, and the end of the creation may have released the creator.
    if (!manager->commit(false, m_cancelToken))
        projectFailed();
}

// A failed project does not hold up those still queued. Its error stays in m_errors, so the
// creation as a whole is reported as failed at the end, even if the later projects succeed.
void ApplicationCreator::commitDone(const QString &project, bool success)
{
    const std::shared_ptr<AppInfo> app = loadedApplication(*m_env);
    // Where the environment has no application any more, the messages name the folder the creation
    // began with.
    const QString appDir = app ? app->appDir().absolutePath() : m_appDir.absolutePath();
    if (success) {
        logFinish(1, tr("Project \"%1\" created successfully.").arg(project), true);
        m_logger.writeMessage(LoggingLevels::DEBUG, 0,
                              QStringLiteral("Project '%1' in application directory '%2' - the getlibs operation "
                                             "was successful")
                                  .arg(project, appDir));
    } else {
        logFinish(1, tr("Failed to process project '%1'.").arg(project), false);
        const QString text
            = tr("Project '%1' in application directory '%2' - the getlibs operation failed").arg(project, appDir);
        m_logger.writeMessage(LoggingLevels::ERROR, 0, text);
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, text));
    }
    // This may run inside the commit() call of processProject; processNextProject then only notes
    // the wish and returns.
    if (m_pendingProjects.isEmpty())
        finishCreation();
    else
        processNextProject();
}

void ApplicationCreator::finishCreation()
{
    // Counted once, before the query cache is written, so that nothing which happens there can
    // change the outcome.
    const int count = m_errors.errorCount();
    m_logger.writeMessage(LoggingLevels::ERROR, 0,
                          QStringLiteral("ApplicationCreator: all project processed, ") + QString::number(count)
                              + QStringLiteral(" total errors seen"));
    if (count != 0) {
        logFinish(0, tr("Application creation failed."), false);
    } else {
        const std::shared_ptr<AppInfo> app = loadedApplication(*m_env);
        // The cache is for a typed application whose first project has a folder of its own:
        // "/w/app" with the project "/w/app/blinky" gets one, while a project that lies in
        // "/w/app" itself does not. A cache that cannot be written is logged as a warning, and the
        // creation still counts as successful.
        if (app && app->appType() == AppStructureTyped && !app->projects().isEmpty()
            && QFileInfo(app->projects().first()->projectDir().absolutePath()).absoluteFilePath()
                   != QFileInfo(app->appDir().absolutePath()).absoluteFilePath()) {
            const QString cachePath = app->appDir().absoluteFilePath(AppProjectDataSet::cacheFileName());
            if (const WholeFileResult written = app->ensureQueryCache(); !written.ok())
                m_logger.writeMessage(LoggingLevels::WARNING, 0,
                                      AppProjectDataSet::cacheNotWrittenText(cachePath, written));
        }
        logFinish(0, tr("Successfully created \"%1\" application.").arg(m_appName), true);
    }
    // Set before the signal, so that listeners, and the synchronous call once its loop has ended,
    // find the final state.
    m_state = count != 0 ? Failed : Succeeded;
    emit applicationCreated(count == 0);
    // The end may come from inside a signal of the source or of an asset
    // manager it owns: released from the event loop.
    QMetaObject::invokeMethod(this, [source = std::move(m_appSource)] {}, Qt::QueuedConnection);
}

// The result tells only whether the reading started; the structure comes with appStructureReady.
// The reader is held in m_appEnvironment until it answers, so a second request before that
// replaces the first.
bool ApplicationCreator::requestAppStructure(const QDir &dir)
{
    m_appEnvironment = std::make_shared<AppEnvironment>(&m_logger, &m_errors, 10000, false, nullptr,
                                                        QDir(m_env->toolsDirOrEmpty()), m_env->settings());
    AppEnvironment *reader = m_appEnvironment.get();
    // Connected before start(), so that an answer given during the call is not lost.
    connect(reader, &AppEnvironment::dataReady, this, &ApplicationCreator::appEnvDone);
    connect(reader, &AppEnvironment::errorOccurred, this, &ApplicationCreator::appEnvError);
    connect(reader, &AppEnvironment::startStep, this, &IApplicationCreator::startStep);
    connect(reader, &AppEnvironment::finishStep, this, &IApplicationCreator::finishStep);
    connect(reader, &AppEnvironment::verboseOutput, this, &IApplicationCreator::verboseOutput);
    return reader->start(dir, {});
}

// The type is read while the reader is still held. The lambda's copy is the one that lasts: the
// local pointer ends with this slot, the copy when the event loop has run it.
void ApplicationCreator::appEnvDone()
{
    const auto structure = static_cast<AppStructure>(m_appEnvironment->appType());
    emit appStructureReady(true, structure);
    // Released later: this runs inside the reader's signal.
    std::shared_ptr<AppEnvironment> reader = std::move(m_appEnvironment);
    QMetaObject::invokeMethod(this, [reader] {}, Qt::QueuedConnection);
}

// A failed reading is answered too, with AppStructureUnknown, so a listener does not wait in vain.
// The reader is let go in the same delayed way as after a success.
void ApplicationCreator::appEnvError()
{
    emit appStructureReady(false, AppStructureUnknown);
    std::shared_ptr<AppEnvironment> reader = std::move(m_appEnvironment);
    QMetaObject::invokeMethod(this, [reader] {}, Qt::QueuedConnection);
}

} // namespace varentek::lvx::lvxqueryapi
