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

// The sizes of an application that ApplicationTree::generate() writes. Each
// knob scales one part of the tree; what lies in projects is spread over
// them in turn (item i in project i mod projects), so that a knob and the
// projects eight times as many make eight times the tree, not 64 times.
struct TreeKnobs
{
    // Projects p0, p1, ... listed by the application; one at least.
    int projects = 2;
    // Board folders TARGET_B<i> holding a board make file, in the projects'
    // boards folders (the projects' own board, TARGET_KIT, is in bsps).
    int boards = 0;
    // Links out<i> in the projects that leave them: to the folder that
    // holds the application (even i) and back to the application folder
    // (odd i). Each brings a folder into `outside`, beside the
    // application.
    int links = 0;
    // Links s<i> to p0's folder src, each named in p0's LVX_SEARCH as s<i>,
    // ./s<i> and s<i>/ besides src itself.
    int spellings = 0;
    // Request files deps/r<i>.lvx in the projects, each for the library
    // through its own link shared/r<i>: one folder, `requests` names.
    int requests = 0;
    // Bytes of the library's props.json besides its opt lists.
    int propsBytes = 0;
    // Lines of p0/src/.zvignore, each naming a folder: i<k> in src, or
    // ../ig/i<k>, which the project's board search comes to.
    int ignoreLines = 0;
    // Entries of the library's opt.addme, each a folder inside the one its
    // opt.ignore names.
    int addmeLines = 0;
    // Make files in the chain that every project's make file includes in a
    // branch make never takes: the cache checks walk it.
    int chain = 0;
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

    // Writes the application of `knobs`, its caches last, so that a load
    // takes them without running make; returns its projects as write()
    // and writeCaches() take them. The folder `outside` is made beside the
    // application.
    QList<TreeProject> generate(const TreeKnobs &knobs) const;

private:
    QList<QByteArray> applicationLines(const QList<TreeProject> &projects, const QByteArray &listed) const;

    QString m_root;
    QString m_toolsDir;
    QString m_globalDir;
};

} // namespace lvxtest
