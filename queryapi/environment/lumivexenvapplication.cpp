// The environment's application: finding an application's folder, its
// information, macros and code generators, and its project change managers.
#include "queryapi/environment/lumivexenv.h"

#include "queryapi/app/appenvironment.h"
#include "queryapi/app/appinfo.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/changes/applicationcreator.h"
#include "queryapi/changes/projectchangemgr.h"
#include "queryapi/environment/envtext.h"
#include "queryapi/filehelpers.h"
#include "queryapi/macros/macroevaluator.h"
#include "queryapi/macros/projectcodegenerators.h"
#include "queryapi/manifestdb/manifestdbmaker.h"

#include <QEventLoop>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Finds the application a path belongs to and serves what depends on a loaded one: macro
// expansion, code generators and change managers. The folder search walks up to the nearest make
// file and judges it by its marker lines; make is asked when that file has neither marker. The
// rest leans on mAppInfo, which flushApplicationData() drops together with its load flags, so that
// a later request can load the application again. Without it, createProjectChangeMgr() reports an
// error and returns null, appInfo() throws, and evaluateMacros() expands with no project.
const QString applicationMakefile = QStringLiteral("Makefile");
const QString applicationMarkerLine = QStringLiteral("include $(ZV_TOOLS_DIR)/make/application.mk");
const QString projectMarkerLine = QStringLiteral("include $(ZV_TOOLS_DIR)/make/start.mk");

// The isFile() test comes first, so a missing make file, or a folder of that name, answers false
// without a read.
bool hasMakefileWithLine(const QDir &dir, const QString &line)
{
    const QFileInfo makefile(dir, applicationMakefile);
    return makefile.isFile() && fileContainsLine(makefile.filePath(), line);
}

} // namespace

// The nearest make file at or above the start decides. For /w/app/proj/src with a make file in
// proj, the walk stops at /w/app/proj; if that file has the project marker and the one in /w/app
// has the application marker, appDir becomes /w/app. On a false result appDir is left empty.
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
        // The parent of a root is the root itself, so without this stop a path with no make file
        // above it would loop forever.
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
        // appDir already holds the project's own folder, which stays the answer when the project
        // stands alone. It is replaced only if the make file one level up has the application
        // marker; a root has no level above it to ask.
        if (!current.isRoot() && hasMakefileWithLine(parent, applicationMarkerLine))
            appDir = parent.absolutePath();
        return true;
    }
    // Neither marker line was found, so the text of the make file cannot settle the question and
    // make has to.
    return applicationDirFromMake(current, appDir);
}

// Blocks in a local event loop until the make query answers, so other events of this thread can be
// delivered meanwhile. Needs a tools directory to run at all, and writes appDir only on success.
bool LumivexEnv::applicationDirFromMake(const QDir &dir, QString &appDir)
{
    QString toolsDir;
    QString source;
    if (!resolveToolsDir(toolsDir, source))
        return false;
    // Kept apart from mErrors, so that a failed query ends up there as one warning instead of as
    // its separate errors.
    QueryAPIErrorList errors;
    AppEnvironment environment(&mLogger, &errors, 1000, false, nullptr, QDir(toolsDir), mSettings);
    // Bounded as the application's own load is: this question comes first
    // and is asked again for every design path.
    environment.setMakeTimeLimit(getAppInfoTimeLimit(mAppLoaderTimeout));
    QEventLoop loop;
    connect(&environment, &AppEnvironment::dataReady, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // quit() ends the loop with 0 and this handler with 1, which is how the test below tells an
    // answer from a failure.
    connect(&environment, &AppEnvironment::errorOccurred, &loop, [&loop] { loop.exit(1); }, Qt::QueuedConnection);
    // Queued: a cached answer arrives before start() returns and waits for the loop.
    if (!environment.start(dir, {}) || loop.exec() != 0) {
        // Why no application was found: a make that hung or flooded would
        // otherwise end the run on a later, unrelated message.
        QStringList why;
        for (const QueryAPIError &error : errors)
            why.append(QString::fromUtf8(error.what()).trimmed());
        mErrors.append(QueryAPIError(LoggingLevels::WARNING,
                                     envText("No application found for the make file in '%1': %2")
                                         .arg(dir.absolutePath(), why.join(QLatin1Char('\n')))));
        return false;
    }
    appDir = environment.appDir().absolutePath();
    return true;
}

// Gives up the application and what was derived from it. False means a change manager refused and
// nothing was dropped; with no application loaded there is nothing to do and the answer is true.
bool LumivexEnv::flushApplicationData()
{
    if (!mAppInfo)
        return true;
    QList<std::shared_ptr<ProjectChangeMgr>> managers;
    for (const std::shared_ptr<ProjectInfo> &project : mAppInfo->projects()) {
        // Projects that have no change manager yet give null here and have no say in the flush.
        if (const std::shared_ptr<ProjectChangeMgr> &manager = project->existingChangeManager())
            managers.append(manager);
    }
    // All managers are asked before the first is told. With both in one loop, a refusal by the
    // second project would come after the first had already been flushed.
    for (const std::shared_ptr<ProjectChangeMgr> &manager : std::as_const(managers)) {
        if (!manager->isOkToFlush())
            return false;
    }
    for (const std::shared_ptr<ProjectChangeMgr> &manager : std::as_const(managers))
        emit manager->flushing();
    // These are shared references: emptied first, so that this function does not keep the managers
    // alive beyond the reset of mAppInfo.
    managers.clear();
    mAppInfo.reset();
    // With the flags cleared, nextStep() runs these steps again for the next request that names
    // them.
    mLoadedFlags &= ~(LoadFlags::APP_INFO | LoadFlags::ASSET_REFS);
    // The application may have chosen the tools directory.
    mToolsDir.clear();
    // Has to follow the reset of mAppInfo, as toolsDirInputs() would otherwise offer the dropped
    // application's directory again. A failed lookup is reported in mErrors and leaves mToolsDir
    // empty, but the flush still counts as done.
    initToolsDir();
    return true;
}

bool LumivexEnv::runCodeGenerators(QueryAPIErrorList &errors, const QString &pass,
                                   std::shared_ptr<ProjectInfo> project)
{
    return ProjectCodeGenerators(*this).run(errors, pass, project);
}

// Expands the text in the context of one project, or of none. An empty projectDir picks a project
// only if the application has exactly one: with two, the evaluator gets null. A failure returns a
// null string, so callers tell it from an empty expansion by the entry in errors.
QString LumivexEnv::evaluateMacros(QueryAPIErrorList &errors, std::shared_ptr<const Tool> tool, const QString &text,
                                   const QString &projectDir)
{
    const ProjectInfo *project = nullptr;
    if (mAppInfo && isDataLoaded(LoadFlags::APP_INFO)) {
        const ProjectInfoList projects = mAppInfo->projects();
        if (projects.size() == 1 && projectDir.isEmpty()) {
            project = projects.first().get();
        } else if (!projectDir.isEmpty()) {
            // Canonical paths let a link and its target compare equal. A folder that does not
            // exist gives an empty path, and the test on wanted keeps two such empty paths from
            // passing as a match.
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

std::shared_ptr<AppInfo> LumivexEnv::appInfo()
{
    return appInfoInternal();
}

// Does not return null: throwMissing() throws, with a text that depends on whether the data was
// requested.
std::shared_ptr<AppInfo> LumivexEnv::appInfoInternal()
{
    if (!mAppInfo)
        throwMissing(LoadFlags::APP_INFO, "The Application Information was not loaded successfully",
                     "Retrieving the Application Information, but it was not requested in the call to "
                     "loadEnvironmentData()");
    return mAppInfo;
}

// Each failed precondition adds its own error and returns null, except a null project, which
// returns null without a message. Callers must therefore test the result and not rely on mErrors
// alone.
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
    // Creation itself can also give null, so the operating mode is set only on a manager that
    // exists.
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

} // namespace varentek::lvx::lvxqueryapi
