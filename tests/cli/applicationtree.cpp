/*
 * Writes small application trees to disk: make files that print their variables for get_app_info,
 * and the cache files of a load. write() and writeCaches() take their variables from the same two
 * functions, applicationLines() and projectLines(), so that a cache holds what the make file
 * beside it prints. Call both with the same arguments, and writeCaches() last, since the caches
 * have to be newer than the make files. The tools folder needs addMarkerIncludes() before make
 * reads a tree, because every make file includes a file from there.
 */
#include "applicationtree.h"

#include "queryapi/app/appprojectdataset.h"
#include "support/queryapi/toolsfolder.h"

#include <QDir>
#include <QMap>

namespace lvxtest {

namespace {

// `?=` leaves a ZV_TOOLS_DIR that is already set alone. The include has no leading dash, so make
// stops when the marker file is missing.
QByteArray withMarker(const QByteArray &marker, const QByteArray &makefile)
{
    // The loader hands make the tools folder as ZV_TOOLS_PATHS.
    return "ZV_TOOLS_DIR ?= $(ZV_TOOLS_PATHS)\ninclude $(ZV_TOOLS_DIR)/make/" + marker + "\n" + makefile;
}

} // namespace

// cleanPath drops a trailing slash, so that path() can join with one of its own.
ApplicationTree::ApplicationTree(const QString &root, const QString &toolsDir, const QString &globalDir)
    : m_root(QDir::cleanPath(root))
    , m_toolsDir(toolsDir)
    , m_globalDir(globalDir)
{}

void ApplicationTree::addMarkerIncludes(const QString &toolsDir)
{
    writeTextFile(toolsDir + "/make/application.mk", "# application\n");
    writeTextFile(toolsDir + "/make/start.mk", "# project\n");
}

QString ApplicationTree::path(const QString &relative) const
{
    // `relative` is not cleaned: "../outside" reaches a folder beside the application.
    return relative.isEmpty() ? m_root : m_root + "/" + relative;
}

void ApplicationTree::writeFile(const QString &relative, const QByteArray &text) const
{
    writeTextFile(path(relative), text);
}

QList<QByteArray> ApplicationTree::projectLines(const TreeProject &project) const
{
    QList<QByteArray> lines{"LVX_TYPE=PROJECT",
                            "LVX_QUERY=1",
                            "LVX_SEARCH=",
                            "LVX_TARGET=KIT",
                            "LVX_APP_NAME=" + project.name,
                            "LVX_LIBS=libs",
                            "LVX_DEPS=deps",
                            "LVX_WKS_SHARED_NAME=shared",
                            "LVX_WKS_SHARED_DIR=..",
                            "LVX_TOOLS_MAKE=false",
                            "LVX_TOOLS_DIR=" + m_toolsDir.toUtf8(),
                            "LVX_GLOBAL_DIR=" + m_globalDir.toUtf8()};
    // Appended last so that a project can replace a common line: in the map of writeCaches() the
    // later LVX_SEARCH wins over the empty one above.
    lines.append(project.lines);
    return lines;
}

QList<QByteArray> ApplicationTree::applicationLines(const QList<TreeProject> &projects, const QByteArray &listed) const
{
    QByteArray names = listed;
    // An empty `listed` means the projects' own names, so p0 and p1 give "p0 p1".
    if (names.isEmpty()) {
        for (const TreeProject &project : projects)
            names += (names.isEmpty() ? "" : " ") + project.name;
    }
    return {"LVX_TYPE=APPLICATION", "LVX_PROJECTS=" + names, "LVX_QUERY=1", "LVX_TOOLS_DIR=" + m_toolsDir.toUtf8(),
            "LVX_BUILD_SUPPORT=app-support"};
}

void ApplicationTree::write(const QList<TreeProject> &projects, const QByteArray &listed) const
{
    writeFile("Makefile", withMarker("application.mk", getAppInfoMakefile(applicationLines(projects, listed))));
    for (const TreeProject &project : projects) {
        const QString folder = QString::fromUtf8(project.name);
        writeFile(folder + "/Makefile", withMarker("start.mk", getAppInfoMakefile(projectLines(project))));
        if (!project.projectId.isEmpty())
            writeFile(folder + "/project_info.json", "{\"project-id\": \"" + project.projectId + "\"}");
    }
}

} // namespace lvxtest

namespace lvxtest {

void ApplicationTree::writeCaches(const QList<TreeProject> &projects, const QByteArray &listed) const
{
    using varentek::lvx::lvxqueryapi::AppProjectDataSet;
    // Splits at the first '=', so a value may contain more of them and "LVX_SEARCH=" gives an
    // empty value. A line needs at least one.
    const auto variables = [](const QList<QByteArray> &lines) {
        QMap<QString, QString> map;
        for (const QByteArray &line : lines)
            map.insert(QString::fromUtf8(line.left(line.indexOf('='))), QString::fromUtf8(line.mid(line.indexOf('=') + 1)));
        return map;
    };
    AppProjectDataSet::fromRawVariables(variables(applicationLines(projects, listed)))
        .writeCache(path(AppProjectDataSet::cacheFileName()));
    for (const TreeProject &project : projects) {
        AppProjectDataSet set = AppProjectDataSet::fromMakeOutput(variables(projectLines(project)));
        // Before writing, so that the cache file includes the defaults.
        set.applyDefaults();
        set.writeCache(path(QString::fromUtf8(project.name) + "/" + AppProjectDataSet::cacheFileName()));
    }
}

} // namespace lvxtest
