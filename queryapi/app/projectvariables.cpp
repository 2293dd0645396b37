// The application loader's transfer of each project's variables into its
// ProjectInfo, and the common tools folder of all projects.

#include "queryapi/app/appenvironment.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/app/projectscanload.h"

#include "queryapi/contentlocations.h"
#include "queryapi/filehelpers.h"
#include "queryapi/queryapierror.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingids.h"

#include <QFileInfo>
#include <QSet>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Runs of spaces and spaces at the ends give no entries: "A  B " becomes A and B, and an empty
// text becomes an empty list.
QStringList splitDroppingEmpty(const QString &text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A path from a project's make output below `base` unless it is absolute.
// Joined as text: QDir would take a name starting with ':' for one of the
// program's own resources.
QString pathBelow(const QDir &base, const QString &path)
{
    // An absolute path drops `base` altogether and is only cleaned, so a project can name folders
    // outside its own.
    if (path.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(path);
    return QDir::cleanPath(pathInFolder(base, path));
}

QDir dirRelativeTo(const QDir &base, const QString &path)
{
    return QDir(pathBelow(base, path));
}

// The user's global_path unless the project's data name another folder than
// the default one (ignored in tests that ask for it); the setting's default
// when that leaves nothing. An empty LVX_GLOBAL_DIR names no folder.
QString projectGlobalDir(const AppProjectDataSet &data, const std::shared_ptr<ISettings> &settings)
{
    QString dir = settings ? settings->value(settingid::GlobalContentPath).toString() : QString();
    const QString fromData = data.value(QStringLiteral("LVX_GLOBAL_DIR"));
    // A value equal to the default folder counts as no choice, so the user's setting still wins
    // over it. The environment variable shuts out the project's value as soon as it holds any
    // text; unset and empty are the same here.
    if (qEnvironmentVariableIsEmpty("TEST_FORCE_IGNORE_GAI_FOR_GLOBAL_PATH") && !fromData.isEmpty()
        && fromData != defaultGlobalContentDir())
        dir = fromData;
    if (dir.isEmpty())
        dir = settings ? settings->definition(settingid::GlobalContentPath).defaultText() : defaultGlobalContentDir();
    return dir;
}

} // namespace

QDir AppEnvironment::projectDir(const QString &project) const
{
    // In these two cases the project is the application folder itself, so its name adds no folder
    // below it.
    if (m_appType == 1 || projectVariable(project, QStringLiteral("LVX_TYPE")) == QLatin1String("COMBINED"))
        return m_appDir;
    return QDir(pathBelow(m_appDir, project));
}

bool AppEnvironment::projectHasVariable(const QString &project, const QString &name) const
{
    const auto it = m_projects.constFind(project);
    return it != m_projects.cend() && it->contains(name);
}

QString AppEnvironment::projectVariable(const QString &project, const QString &name) const
{
    // An unknown project gives an empty text, the same as a variable set to nothing;
    // projectHasVariable tells whether the variable is there.
    const auto it = m_projects.constFind(project);
    return it != m_projects.cend() ? it->value(name) : QString();
}

// Fills the project from its stored variables, then hands over to createDepsDir, whose result is
// returned. The order matters: the build variables flag is set before it is read back below, and
// the folders and the scan load are in place before createDepsDir runs.
bool AppEnvironment::applyProjectVariables(ProjectInfo &project) const
{
    // Stored under the folder's name; a link named otherwise finds nothing.
    const AppProjectDataSet data =
        m_projects.value(QFileInfo(project.projectDir().canonicalPath()).fileName(), AppProjectDataSet());
    const QDir &dir = project.projectDir();
    const auto value = [&data](const char *name) { return data.value(QString::fromLatin1(name)); };
    const auto present = [&data](const char *name) { return data.contains(QString::fromLatin1(name)); };

    project.setBuildSupport(value("LVX_BUILD_SUPPORT"));
    project.setDataSet(data);
    project.setHasBuildVariables(data.componentsEnabled());
    if (const QString appPath = value("LVX_APP_PATH"); !appPath.isEmpty())
        project.setAppPath(pathBelow(dir, appPath));
    project.setTarget(value("LVX_TARGET"));
    project.setDevice(value("LVX_DEVICE"));
    project.setProjectName(value("LVX_APP_NAME"));
    project.setGlobalDir(QDir(projectGlobalDir(data, m_settings)));
    project.setDeviceProgramIds(value("LVX_DEVICE_PROGRAM_IDS"));

    if (project.hasBuildVariables()) {
        // Disabled names are taken out by exact, case-sensitive match and the rest keep their
        // order: components "A B C" with "B" disabled leave A and C.
        QStringList components = splitDroppingEmpty(value("LVX_COMPONENTS"));
        const QStringList disabledList = splitDroppingEmpty(value("LVX_DISABLED_COMPONENTS"));
        const QSet<QString> disabled(disabledList.cbegin(), disabledList.cend());
        components.removeIf([&disabled](const QString &component) { return disabled.contains(component); });
        project.setComponents(components);
        project.setToolchain(value("LVX_TOOLCHAIN"));
        project.setConfig(value("LVX_CONFIG"));
        // The setter is called only when the variable is there, so a missing one leaves what the
        // project held, while an empty one sets an empty list.
        if (present("LVX_ADDITIONAL_DEVICES"))
            project.setAdditionalDevices(splitDroppingEmpty(value("LVX_ADDITIONAL_DEVICES")));
        if (present("LVX_MPN_LIST"))
            project.setMpnList(splitDroppingEmpty(value("LVX_MPN_LIST")));
        const QString buildLocation = value("LVX_BUILD_LOCATION");
        project.setBuildDir(dirRelativeTo(dir, buildLocation.isEmpty() ? QStringLiteral("build") : buildLocation));
        // Any text turns skipping on, even "0" or "false"; a variable that is there but empty
        // turns it off.
        if (present("LVX_SKIP_CODE_GEN"))
            project.setSkipCodeGeneration(!value("LVX_SKIP_CODE_GEN").isEmpty());
    }

    project.setLibsDir(dirRelativeTo(dir, value("LVX_LIBS")));
    project.setDepsDir(dirRelativeTo(dir, value("LVX_DEPS")));
    project.setBspsDir(m_appType == 1 ? m_appDir : QDir(m_appDir.absoluteFilePath(QStringLiteral("bsps"))));
    project.setImportsDir(QDir(dir.absoluteFilePath(QStringLiteral("imports"))));
    // The name is resolved below the shared folder, which is itself resolved below the project:
    // for /w/app, "../shared" and "v1" give /w/shared/v1. An absolute name replaces both.
    project.setSharedDir(dirRelativeTo(dirRelativeTo(dir, value("LVX_WKS_SHARED_DIR")), value("LVX_WKS_SHARED_NAME")));

    project.setScanLoad(m_scanLoad);
    // Unlike splitDroppingEmpty, these splits keep empty entries, so an empty value arrives as a
    // list holding one empty text.
    return project.createDepsDir(*m_errors, value("LVX_SEARCH").split(QLatin1Char(' ')),
                                 value("LVX_IGNORE").split(QLatin1Char(' ')));
}

// The first project met sets the folder the others are compared with, and the first missing or
// differing value ends the check. After a failure `toolsDir` may still hold that first folder, so
// it counts only when true is returned. Without projects the result is true and `toolsDir` is
// empty.
bool AppEnvironment::checkProjectToolsDirs(QString &toolsDir) const
{
    const QString variable = QStringLiteral("LVX_TOOLS_DIR");
    toolsDir.clear();
    QString firstProject;
    for (auto it = m_projects.cbegin(); it != m_projects.cend(); ++it) {
        const QString &name = it.key();
        if (!it->contains(variable)) {
            reportError(QStringLiteral("project '%1' does not contains the variable '%2'").arg(name, variable));
            return false;
        }
        QString projectTools = it->value(variable);
        // Resolved before comparing, since the same text can mean different folders: "../tools"
        // from /w/a and /w/b is /w/tools for both, but "tools" is not.
        projectTools = pathBelow(projectDir(name), projectTools);
        if (!toolsDir.isEmpty() && !isSamePath(projectTools, toolsDir)) {
            reportError(QStringLiteral("project '%1' and project '%2' returned different values for '%3' \n")
                            .arg(name, firstProject, variable) +
                        QStringLiteral("proj = %1\n").arg(projectTools) +
                        QStringLiteral("prevproj = %1\n").arg(toolsDir));
            return false;
        }
        if (toolsDir.isEmpty()) {
            firstProject = name;
            toolsDir = projectTools;
        }
    }
    return true;
}

} // namespace varentek::lvx::lvxqueryapi
