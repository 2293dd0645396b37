// The binding's application location and the data of its application and
// current project.
#include "binding/lvxenv.h"

#include "binding/excludeuserinputs.h"
#include "bsp/bspdatamodel.h"
#include "codegen/timestampsentinel.h"
#include "queryapi/app/appinfo.h"
#include "queryapi/app/bspinstance.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/environment/ilumivexenv.h"

#include <QCoreApplication>
#include <QScopedValueRollback>

#include <stdexcept>

namespace norda::config_toolkit {

using varentek::lvx::lvxqueryapi::AppInfo;
using varentek::lvx::lvxqueryapi::ILumivexEnv;
using varentek::lvx::lvxqueryapi::LoadFlags;
using varentek::lvx::lvxqueryapi::ProjectInfo;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;

namespace {

// Whether `path` lies below `folder`; the folder is compared with "/"
// appended, so that proj_a never claims a path in proj_ab.
bool liesBelow(const QString &path, const QDir &folder)
{
    // The appended slash also means that the folder itself does not count as lying below it: for
    // /w/proj_a the prefix is /w/proj_a/, which matches /W/Proj_A/src but not /w/proj_a.
    return path.startsWith(folder.absolutePath() + QLatin1Char('/'), Qt::CaseInsensitive);
}

// The part numbers of a board support folder, read without writing its make
// file; empty when it does not load.
QStringList boardPartNumbers(const QString &bspFolder)
{
    QueryAPIErrorList errors;
    QStringList partNumbers;
    {
        // The model keeps reporting into errors through the pointer, so errors is declared first
        // and outlives it. The part numbers are copied out before the model goes.
        BSPDataModel model(&errors);
        if (model.loadBsp(QDir(bspFolder), QString(), QString(), BspMakefileFixup::InMemoryOnly))
            partNumbers = model.mpnList();
    }
    ZvLvxEnv::logErrors(errors);
    return partNumbers;
}

} // namespace

void ZvLvxEnv::pointAt(const QString &path)
{
    // Without an environment the new path is dropped, not remembered for later.
    if (!m_environment)
        return;
    // Only the first move after a completed lookup gets in here. While the flag is still up,
    // further moves just replace m_appDir, so several moves in a row cost at most one new
    // environment.
    if (!m_appDataStale && path != m_appDir) {
        m_appDataStale = true;
        // No data of the old application may stay loaded.
        QString found;
        // This asks about the old location, since m_appDir is replaced only at the end. The result
        // goes to a local, leaving m_foundAppDir as the last lookup set it.
        if (m_environment->findApplicationDir(m_appDir, found))
            recreateEnvironment();
    }
    m_appDir = path;
}

void ZvLvxEnv::setAppDir(const QString &path)
{
    if (ZvLvxEnv *binding = instance())
        binding->pointAt(path);
}

// Works in two stages: when the location moved or no data is loaded, it searches for the
// application folder and loads or flushes accordingly; then it hands out whatever the environment
// holds. Callers may therefore trigger a blocking load, and m_foundAppDir may change under them.
std::shared_ptr<AppInfo> ZvLvxEnv::appInfo()
{
    if (!m_environment)
        return {};
    ILumivexEnv &environment = *m_environment;
    if (m_appDataStale || !environment.isDataLoaded(LoadFlags::APP_INFO)) {
        if (m_appDir.isEmpty()) {
            m_foundAppDir.clear();
            if (environment.isDataLoaded(LoadFlags::APP_INFO))
                environment.flushApplicationData();
        } else {
            ZvUserInputExclusion hold;
            // Older applications are recognised from the start-up folder.
            const qsizetype errorsBefore = environment.errors().size();
            // m_foundAppDir receives the folder found, which can differ from m_appDir; m_appDir
            // itself stays as the caller set it, even when the start folder supplies the match.
            bool found = environment.findApplicationDir(m_appDir, m_foundAppDir);
            if (!found && !startDirectory().isEmpty())
                found = environment.findApplicationDir(startDirectory(), m_foundAppDir);
            if (!found) {
                // Why none was found, when make was asked and failed.
                QueryAPIErrorList why;
                // Starting at the count taken before the search picks out only the entries the
                // search added, so older errors are not logged again.
                for (qsizetype i = errorsBefore; i < environment.errors().size(); ++i)
                    why.append(environment.errors().at(i));
                logErrors(why);
            }
            if (found) {
                // A move within the same application ends here without a reload. Both conditions
                // are needed: m_loadedAppDir is set before the load and so also names a folder
                // whose load failed.
                const bool current = environment.isDataLoaded(LoadFlags::APP_INFO)
                                     && QDir(m_loadedAppDir) == QDir(m_foundAppDir);
                if (!current) {
                    clearOwnErrors();
                    m_loadedAppDir = m_foundAppDir;
                    bool loaded = false;
                    {
                        // Logged below, once: not again by the load-error relay.
                        const QScopedValueRollback<bool> logsItself(m_loggingOwnLoad, true);
                        loaded = environment.loadEnvironmentData(LoadFlags::SYNCHRONOUS | LoadFlags::APP_INFO,
                                                                 QDir(m_foundAppDir));
                    }
                    logErrors(environment.errors());
                    if (!loaded)
                        environment.flushApplicationData();
                }
            } else if (environment.isDataLoaded(LoadFlags::APP_INFO)) {
                // Otherwise the data of the previous application would be returned for a location
                // that has none.
                environment.flushApplicationData();
            }
        }
        // Lowered even after a failed search or load. As long as no data is loaded, the condition
        // at the top still lets the next call try again.
        m_appDataStale = false;
    }
    if (!environment.isDataLoaded(LoadFlags::APP_INFO))
        return {};
    // A runtime_error from the environment becomes null, so callers have a single case to check.
    try {
        return environment.appInfo();
    } catch (const std::runtime_error &) {
        return {};
    }
}

std::shared_ptr<ProjectInfo> ZvLvxEnv::findProject(const std::shared_ptr<AppInfo> &app, const QString &appDir,
                                                   const QString &foundAppDir)
{
    if (!app)
        return {};
    const QList<std::shared_ptr<ProjectInfo>> all = app->projects();
    if (!foundAppDir.isEmpty()) {
        for (const std::shared_ptr<ProjectInfo> &project : all) {
            // An exact, case-sensitive match, tried over all projects before the looser prefix
            // test, so a project at the found folder beats an earlier one that merely contains
            // appDir.
            if (project->projectDir().absolutePath() == foundAppDir)
                return project;
        }
    }
    if (!appDir.isEmpty()) {
        for (const std::shared_ptr<ProjectInfo> &project : all) {
            if (liesBelow(appDir, project->projectDir()))
                return project;
        }
    }
    // With no match the first project stands in, so null means no application or an application
    // without projects.
    return all.isEmpty() ? nullptr : all.first();
}

std::shared_ptr<ProjectInfo> ZvLvxEnv::currentProject()
{
    // Must come before the search: appInfo may load other data and rewrite m_foundAppDir, and both
    // have to belong to the same application.
    const std::shared_ptr<AppInfo> app = appInfo();
    return findProject(app, m_appDir, m_foundAppDir);
}

std::shared_ptr<AppInfo> ZvLvxEnv::loadedApplication() const
{
    // Unlike appInfo, this ignores m_appDataStale, so after a move it can still return data loaded
    // for the earlier location.
    if (!m_environment || !m_environment->isDataLoaded(LoadFlags::APP_INFO))
        return {};
    try {
        return m_environment->appInfo();
    } catch (const std::runtime_error &) {
        return {};
    }
}

std::shared_ptr<ProjectInfo> ZvLvxEnv::loadedProject() const
{
    return findProject(loadedApplication(), m_appDir, m_foundAppDir);
}

QList<std::shared_ptr<ProjectInfo>> ZvLvxEnv::projects()
{
    ZvLvxEnv *binding = instance();
    const std::shared_ptr<AppInfo> app = binding ? binding->appInfo() : nullptr;
    return app ? app->projects() : QList<std::shared_ptr<ProjectInfo>>();
}

ZvResultOrError<QStringList> ZvLvxEnv::components()
{
    ZvLvxEnv *binding = instance();
    // A project with no components gives success with its own list; only a missing project is a
    // failure.
    if (const std::shared_ptr<ProjectInfo> project = binding ? binding->currentProject() : nullptr)
        return project->components();
    return failureStatus(QCoreApplication::translate("ZvLvxEnv", "Information about components not found."));
}

QString ZvLvxEnv::projectId()
{
    ZvLvxEnv *binding = instance();
    if (const std::shared_ptr<ProjectInfo> project = binding ? binding->currentProject() : nullptr)
        return project->projectId();
    return ProjectInfo::sharedProjectId();
}

QStringList ZvLvxEnv::mpnList(const QString &designPath)
{
    if (!queryEnvironment())
        return {};
    const QString bspFolder = varentek::lvx::lvxqueryapi::bspDirectoryFromPath(designPath);
    // Only a design outside a board support package falls back to the project. A board that fails
    // to load gives an empty list, not the project's parts.
    if (bspFolder.isEmpty())
        return projectMpnList();
    return boardPartNumbers(bspFolder);
}

QStringList ZvLvxEnv::projectMpnList()
{
    ZvLvxEnv *binding = instance();
    if (!binding || !binding->m_environment)
        return {};
    const std::shared_ptr<ProjectInfo> project = binding->currentProject();
    if (!project)
        return {};
    // Three sources in falling priority: the board support package holding the current location,
    // the project's own part number list, then its devices.
    for (const std::shared_ptr<varentek::lvx::lvxqueryapi::BspInstance> &bsp : project->bspInstances()) {
        if (liesBelow(binding->m_appDir, bsp->directory()))
            return boardPartNumbers(bsp->directory().absolutePath());
    }
    if (!project->mpnList().isEmpty())
        return project->mpnList();
    // The main device goes first: device A with additional devices B and C gives A, B, C, and
    // without a main device B, C. Duplicates are kept.
    QStringList devices;
    if (!project->device().isEmpty())
        devices << project->device();
    return devices + project->additionalDevices();
}

ZvStatus ZvLvxEnv::writeGeneratedSourceSentinel(const QString &outputFolder, const QStringList &details,
                                                const QString &applicationDirectory)
{
    ZvLvxEnv *binding = instance();
    // The appInfo call may load the application data first. Its result only decides whether to
    // write; the folder recorded is the caller's applicationDirectory, not the binding's location.
    if (!binding || !binding->m_environment || !binding->appInfo())
        return successStatus();
    return codegen::writeTimestampSentinel(outputFolder, details, applicationDirectory, QStringLiteral("zvcfg"));
}

} // namespace norda::config_toolkit
