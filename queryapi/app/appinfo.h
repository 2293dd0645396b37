#pragma once

#include "queryapi/environment/devicelibrarypaths.h"
#include "queryapi/environment/loadflags.h"

#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class AppProjectDataSet;
class GitJobCmdMgr;
class ILumivexEnv;
class IToolDb;
class Logger;
class ManifestDb;
class ProjectChangeMgr;
class ProjectInfo;
class QueryAPIErrorList;
struct WholeFileResult;

using ProjectInfoList = QList<std::shared_ptr<ProjectInfo>>;

// A loaded user application: its folder, what kind of get_app_info data it
// gave, the common tools folder and its projects. Filled by the application
// loader, then only read.
class AppInfo
{
public:
    // `environment` is not owned and outlives the application.
    explicit AppInfo(ILumivexEnv *environment);

    ILumivexEnv *environment() const { return m_environment; }

    // 2 when the application's data name its type (LVX_TYPE), else 1.
    int appType() const { return m_appType; }
    void setAppType(int type) { m_appType = type; }
    // 2 when LVX_FLOW_VERSION is 2, else 1.
    int flowVersion() const { return m_flowVersion; }
    void setFlowVersion(int version) { m_flowVersion = version; }
    const QString &toolsDir() const { return m_toolsDir; }
    void setToolsDir(const QString &dir) { m_toolsDir = dir; }
    const QString &buildSupport() const { return m_buildSupport; }
    void setBuildSupport(const QString &text) { m_buildSupport = text; }
    const QDir &appDir() const { return m_appDir; }
    void setAppDir(const QDir &dir) { m_appDir = dir; }

    void addProject(std::shared_ptr<ProjectInfo> project);
    // A copy of the list, so callers may keep it.
    ProjectInfoList projects() const { return m_projects; }
    // The folder names of the projects' canonical paths, in order.
    QStringList projectNames() const;
    // The last project with that name (case-sensitive), or null.
    std::shared_ptr<ProjectInfo> projectByName(const QString &name);
    std::shared_ptr<const ProjectInfo> projectByName(const QString &name) const;

    // The change manager of the named project (the last of that name), or
    // null; the other arguments go to the project unchanged.
    std::shared_ptr<ProjectChangeMgr> createProjectChangeMgr(Logger &logger, QueryAPIErrorList &errors,
                                                             ILumivexEnv *environment,
                                                             std::shared_ptr<ManifestDb> manifestDb,
                                                             std::shared_ptr<IToolDb> toolDb,
                                                             std::shared_ptr<GitJobCmdMgr> gitJobMgr,
                                                             const QString &projectName,
                                                             GitQuietPolicy gitQuietPolicy);

    // The application's own variable set: its projects, tools folder and
    // build support.
    AppProjectDataSet applicationDataSet() const;
    // Writes the application's ".lvxqueryapi" unless caching is switched
    // off (then nothing is written and the answer is a success).
    WholeFileResult ensureQueryCache() const;

private:
    ILumivexEnv *m_environment;
    int m_appType = 0;
    int m_flowVersion = 0;
    ProjectInfoList m_projects;
    QDir m_appDir{QString()};
    QString m_toolsDir;
    QString m_buildSupport;
};

// The device database folder and the device-support library folders that
// the configurator loads for `app`: the command line's override, else the
// libraries the request files name, else (untyped applications) the first
// project's LVX_DEVICESUPPORT_SEARCH_PATH, or (typed ones) the device
// database the request files name or the manifest's default. Changes
// nothing, so it can be asked again once the manifest database is loaded.
DeviceLibraryPaths resolveAppDevicePaths(const AppInfo &app);

} // namespace varentek::lvx::lvxqueryapi
