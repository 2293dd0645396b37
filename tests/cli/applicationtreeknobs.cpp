// The application that ApplicationTree::generate() writes: one function per
// knob, each writing the files that its knob scales.
#include "applicationtree.h"

#include "support/queryapi/toolsfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lvxtest {

namespace {

QByteArray numbered(const char *stem, int i)
{
    return stem + QByteArray::number(i);
}

// Item i of a knob lies in project i mod projects.
QString projectOf(const TreeKnobs &knobs, int item)
{
    return QStringLiteral("p%1").arg(item % knobs.projects);
}

void makeFolder(const QString &path)
{
    QDir().mkpath(path);
}

// The link keeps `target` as written: a relative target stays relative, as
// a link in a cloned tree is.
void makeLink(const QString &target, const QString &link)
{
    makeFolder(QFileInfo(link).absolutePath());
    QFile::link(target, link);
}

QList<TreeProject> projectsOf(const TreeKnobs &knobs)
{
    QList<TreeProject> projects;
    for (int i = 0; i < knobs.projects; ++i)
        projects.append({numbered("p", i), {"LVX_DEVICE=NR10-0200"}, {}});
    // p0 searches its folder src under every spelling.
    QByteArray search = "LVX_SEARCH=src ./src src/";
    for (int i = 0; i < knobs.spellings; ++i) {
        const QByteArray name = numbered("s", i);
        search += " " + name + " ./" + name + " " + name + "/";
    }
    projects.first().lines.append(search);
    return projects;
}

void writeProjects(const ApplicationTree &app, const QList<TreeProject> &projects)
{
    app.write(projects);
    // A load makes them where they are missing: made here, it writes nothing.
    for (const TreeProject &project : projects)
        makeFolder(app.path(QString::fromUtf8(project.name) + QStringLiteral("/deps")));
}

// The board of the projects' target, which every project finds in bsps.
void writeCurrentBoard(const ApplicationTree &app)
{
    app.writeFile("bsps/TARGET_KIT/bsp.mk", "");
    app.writeFile("bsps/TARGET_KIT/props.json", R"({"name": "KIT"})");
}

void writeBoards(const ApplicationTree &app, const TreeKnobs &knobs)
{
    for (int i = 0; i < knobs.boards; ++i)
        app.writeFile(projectOf(knobs, i) + QStringLiteral("/boards/TARGET_B%1/bsp.mk").arg(i), "");
}

// Each link brings a folder beside the application, standing for what a
// user keeps next to a clone: its size is the tree's, the load should not
// pay for it.
void writeOutside(const ApplicationTree &app, const TreeKnobs &knobs)
{
    const QString outside = app.path(QStringLiteral("../outside"));
    for (int link = 0; link < knobs.links; ++link) {
        for (int folder = 0; folder < 64; ++folder) {
            for (int file = 0; file < 2; ++file)
                writeTextFile(outside + QStringLiteral("/o%1/d%2/f%3").arg(link).arg(folder).arg(file), "");
        }
    }
}

void writeLinks(const ApplicationTree &app, const TreeKnobs &knobs)
{
    for (int i = 0; i < knobs.links; ++i)
        makeLink(i % 2 == 0 ? QStringLiteral("../..") : QStringLiteral(".."),
                 app.path(projectOf(knobs, i) + QStringLiteral("/out%1").arg(i)));
}

void writeSpellings(const ApplicationTree &app, const TreeKnobs &knobs)
{
    makeFolder(app.path(QStringLiteral("p0/src")));
    for (int i = 0; i < knobs.spellings; ++i)
        makeLink(QStringLiteral("src"), app.path(QStringLiteral("p0/s%1").arg(i)));
}

void writeIgnoreFile(const ApplicationTree &app, const TreeKnobs &knobs)
{
    QByteArray lines;
    for (int i = 0; i < knobs.ignoreLines; ++i) {
        const QString folder = i % 2 == 0 ? QStringLiteral("i%1").arg(i) : QStringLiteral("../ig/i%1").arg(i);
        makeFolder(app.path(QStringLiteral("p0/src/") + folder));
        lines += folder.toUtf8() + "\n";
    }
    app.writeFile(QStringLiteral("p0/src/.zvignore"), lines);
}

// The library every request names: opt.ignore names its folder sub, each
// opt.addme entry a folder inside it, and a list of numbers fills the rest.
void writeLibrary(const ApplicationTree &app, const TreeKnobs &knobs)
{
    QByteArray addme;
    for (int i = 0; i < knobs.addmeLines; ++i) {
        const QByteArray folder = numbered("sub/a", i);
        makeFolder(app.path(QStringLiteral("library/lib/") + QString::fromUtf8(folder)));
        addme += (i == 0 ? "\"" : ", \"") + folder + "\"";
    }
    makeFolder(app.path(QStringLiteral("library/lib/sub")));
    QByteArray filler;
    for (int i = 0; filler.size() < knobs.propsBytes; ++i)
        filler += (i == 0 ? "" : ", ") + QByteArray::number(i);
    app.writeFile(QStringLiteral("library/lib/props.json"),
                  R"({"core": {"version": "1.0.0"}, "opt": {"ignore": ["sub"], "addme": [)" + addme
                      + R"(]}, "filler": [)" + filler + "]}\n");
}

void writeRequests(const ApplicationTree &app, const TreeKnobs &knobs)
{
    for (int i = 0; i < knobs.requests; ++i) {
        const QByteArray name = numbered("r", i);
        makeLink(QStringLiteral("../library"), app.path(QStringLiteral("shared/") + QString::fromUtf8(name)));
        app.writeFile(projectOf(knobs, i) + QStringLiteral("/deps/%1.lvx").arg(QString::fromUtf8(name)),
                      "https://host/" + name + "#release-v1.0.0#$$ASSET_REPO$$/" + name + "/lib\n");
    }
}

void writeChain(const ApplicationTree &app, const TreeKnobs &knobs)
{
    if (knobs.chain == 0)
        return;
    for (int i = 0; i < knobs.chain - 1; ++i)
        app.writeFile(QStringLiteral("chain/%1.mk").arg(i),
                      "include " + app.path(QStringLiteral("chain/%1.mk").arg(i + 1)).toUtf8() + "\n");
    app.writeFile(QStringLiteral("chain/%1.mk").arg(knobs.chain - 1), "");
    for (int i = 0; i < knobs.projects; ++i) {
        QFile makefile(app.path(QStringLiteral("p%1/Makefile").arg(i)));
        if (makefile.open(QIODevice::Append))
            makefile.write("ifeq (a,b)\n-include ../chain/0.mk\nendif\n");
    }
}

} // namespace

QList<TreeProject> ApplicationTree::generate(const TreeKnobs &knobs) const
{
    const QList<TreeProject> projects = projectsOf(knobs);
    writeProjects(*this, projects);
    writeCurrentBoard(*this);
    writeBoards(*this, knobs);
    writeOutside(*this, knobs);
    writeLinks(*this, knobs);
    writeSpellings(*this, knobs);
    writeIgnoreFile(*this, knobs);
    writeLibrary(*this, knobs);
    writeRequests(*this, knobs);
    writeChain(*this, knobs);
    // Newer than every make file they depend on.
    writeCaches(projects);
    return projects;
}

} // namespace lvxtest
