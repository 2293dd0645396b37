/*
 * Holds the projects of a loaded application and answers questions that span them. Projects are
 * looked up by a name worked out from the disk at each call, not stored, so a folder that moves or
 * vanishes changes the answers. The same names feed the application's own data set, which
 * ensureQueryCache writes to its cache file. resolveAppDevicePaths reads a filled AppInfo and its
 * environment, and returns at the first source that settles the device paths.
 */
#include "queryapi/app/appinfo.h"

#include "queryapi/app/appprojectdataset.h"
#include "queryapi/app/assetrequest.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/contentlocations.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/manifestdb/libitem.h"

#include <QFileInfo>

namespace varentek::lvx::lvxqueryapi {

namespace {

// A project's name: the folder name of its canonical path, empty once the
// folder is gone.
QString projectNameOf(const ProjectInfo &project)
{
    // The canonical path resolves symbolic links: a project opened through a link "demo" to
    // "/work/blinky" is named "blinky".
    return QFileInfo(QFileInfo(project.projectDir().absolutePath()).canonicalFilePath()).fileName();
}

// The loop runs to the end on purpose, as a later project of the same name replaces an earlier
// one. Null when none matches.
std::shared_ptr<ProjectInfo> lastProjectNamed(const ProjectInfoList &projects, const QString &name)
{
    std::shared_ptr<ProjectInfo> found;
    for (const std::shared_ptr<ProjectInfo> &project : projects) {
        if (projectNameOf(*project) == name)
            found = project;
    }
    return found;
}

QString resolvedInProject(const AssetRequest &request, const ProjectInfo &project)
{
    return request.resolvePath(project.projectDir(), project.libsDir(), project.sharedDir(), project.globalDir());
}

} // namespace

AppInfo::AppInfo(ILumivexEnv *environment)
    : m_environment(environment)
{
}

void AppInfo::addProject(std::shared_ptr<ProjectInfo> project)
{
    m_projects.append(std::move(project));
}

QStringList AppInfo::projectNames() const
{
    QStringList names;
    for (const std::shared_ptr<ProjectInfo> &project : m_projects)
        names.append(projectNameOf(*project));
    return names;
}

std::shared_ptr<ProjectInfo> AppInfo::projectByName(const QString &name)
{
    return lastProjectNamed(m_projects, name);
}

std::shared_ptr<const ProjectInfo> AppInfo::projectByName(const QString &name) const
{
    return lastProjectNamed(m_projects, name);
}

// Every project of that name is asked for its manager, and the last answer is returned. The shared
// pointers are passed on as copies, not moved, because a second match needs them again.
std::shared_ptr<ProjectChangeMgr> AppInfo::createProjectChangeMgr(Logger &logger, QueryAPIErrorList &errors,
                                                                  ILumivexEnv *environment,
                                                                  std::shared_ptr<ManifestDb> manifestDb,
                                                                  std::shared_ptr<IToolDb> toolDb,
                                                                  std::shared_ptr<GitJobCmdMgr> gitJobMgr,
                                                                  const QString &projectName,
                                                                  GitQuietPolicy gitQuietPolicy)
{
    std::shared_ptr<ProjectChangeMgr> manager;
    for (const std::shared_ptr<ProjectInfo> &project : m_projects) {
        if (projectNameOf(*project) == projectName)
            manager = project->changeManager(logger, errors, environment, manifestDb, toolDb, gitJobMgr,
                                             gitQuietPolicy);
    }
    return manager;
}

AppProjectDataSet AppInfo::applicationDataSet() const
{
    // Projects "a" and "b" are stored as "a b".
    return AppProjectDataSet(projectNames().join(QLatin1Char(' ')), m_toolsDir, m_buildSupport);
}

WholeFileResult AppInfo::ensureQueryCache() const
{
    const QString cachePath = QFileInfo(m_appDir, AppProjectDataSet::cacheFileName()).absoluteFilePath();
    if (isGetAppInfoCacheInvalid(cachePath))
        return {};
    return applicationDataSet().writeCache(cachePath);
}

DeviceLibraryPaths resolveAppDevicePaths(const AppInfo &app)
{
    DeviceLibraryPaths paths;
    // Device paths need a LumivexEnv; a null environment or one of another kind gives empty paths.
    auto *environment = dynamic_cast<LumivexEnv *>(app.environment());
    if (!environment)
        return paths;

    const DevicePathsOverrider overrider = environment->devicePathsOverrider();
    // An override replaces everything: no library of the request files is added to it, even when
    // it names no library folder.
    if (overrider.isOverridden()) {
        paths.setDeviceDbDir(overrider.deviceDbDir());
        for (const QString &dir : overrider.libraryDirs())
            paths.addLibraryDir(dir);
        return paths;
    }

    const ProjectInfoList projects = app.projects();
    QStringList allRequestFiles;
    for (const std::shared_ptr<ProjectInfo> &project : projects) {
        // Kept per project because a library is resolved against the folders of the project that
        // requests it; the joined list serves the device database search below.
        QStringList requestFiles;
        for (const AssetRequestPtr &request : project->requests())
            requestFiles.append(request->sourceFile());
        allRequestFiles.append(requestFiles);
        for (const AssetRequestPtr &library : environment->findDeviceSupportLibsInAssetFiles(requestFiles))
            paths.addLibraryDir(resolvedInProject(*library, *project));
    }

    // An application without projects has nothing more to offer.
    if (projects.isEmpty())
        return paths;
    // The local list shares ownership, so this reference stays valid until the return.
    const ProjectInfo &first = *projects.first();

    if (app.appType() == 1) {
        const QString searchPath
            = first.dataSet() ? first.dataSet()->value(QStringLiteral("LVX_DEVICESUPPORT_SEARCH_PATH")) : QString();
        if (paths.libraryDirs().isEmpty() && !searchPath.isEmpty())
            paths.addLibraryDir(QFileInfo(first.projectDir(), searchPath).absolutePath());
        // Untyped data name no separate database, so the first library folder found, in project
        // order, serves as one.
        if (!paths.libraryDirs().isEmpty())
            paths.setDeviceDbDir(paths.libraryDirs().first());
        return paths;
    }

    // The request files of all projects come before the manifest's default, and either is resolved
    // with the first project's folders. When neither exists, the library folders are still
    // returned, without a database folder.
    AssetRequestPtr deviceDb = environment->findDeviceDbInAssetFiles(allRequestFiles);
    if (!deviceDb) {
        if (const std::shared_ptr<LibItem> item = environment->findDefaultDeviceDb())
            deviceDb = AssetRequest::fromItem(*item, GlobalLocation, false);
    }
    if (deviceDb)
        paths.setDeviceDbDir(resolvedInProject(*deviceDb, first));
    return paths;
}

} // namespace varentek::lvx::lvxqueryapi
