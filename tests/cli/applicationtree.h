#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace lvxtest {

// One project of an application tree: its folder name and the lines its
// get_app_info prints besides the common ones.
struct TreeProject
{
    QByteArray name;
    QList<QByteArray> lines;
    // Written as the project's project_info.json; empty: no file.
    QByteArray projectId;
};

// Small application trees that `make get_app_info` reads for real: an
// application make file with the application marker line, one make file
// with the project marker line per project, all printing their data with
// echo through the tools' shell. The marker lines include files of the
// tools folder, which addMarkerIncludes provides.
class ApplicationTree
{
public:
    // `root` is the application folder; `toolsDir` the tools folder the
    // loader runs make from; `globalDir` the projects' global content folder.
    ApplicationTree(const QString &root, const QString &toolsDir, const QString &globalDir);

    // The empty make files the marker lines include.
    static void addMarkerIncludes(const QString &toolsDir);

    // An application of type APPLICATION with the projects in order; its
    // LVX_PROJECTS is `listed` when given, else the projects' names.
    void write(const QList<TreeProject> &projects, const QByteArray &listed = {}) const;
    // The caches (.lvxqueryapi) a load of that application writes, as if
    // its make runs had ended now: the next load takes them.
    void writeCaches(const QList<TreeProject> &projects, const QByteArray &listed = {}) const;
    // A file below the application folder.
    void writeFile(const QString &relative, const QByteArray &text) const;
    QString path(const QString &relative = QString()) const;

    // The lines every project prints.
    QList<QByteArray> projectLines(const TreeProject &project) const;

private:
    QList<QByteArray> applicationLines(const QList<TreeProject> &projects, const QByteArray &listed) const;

    QString m_root;
    QString m_toolsDir;
    QString m_globalDir;
};

} // namespace lvxtest
