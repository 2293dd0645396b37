// The project walk (ProjectInfo::scanTree) over generated project trees of
// about 2,000 and 20,000 files: nested folders, a ".zvignore" that leaves
// out a tenth of the tree, and addme entries that bring part of it back.
// Goal: ten times the files within twelve times the time; scanTreeGrowth
// measures both trees in the same run and reports the ratio.
//
// scanShape: the whole scan of one project (ProjectInfo::createDepsDir) over
// the shapes a load bounds: many board folders, a link out of the project,
// many spellings of one ignored and one added folder, a tree of as many
// entries as one load's scans may list.
#include "queryapi/app/appinfo.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/app/uniquefilelist.h"
#include "queryapi/queryapierror.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>

using namespace varentek::lvx::lvxqueryapi;

namespace {

void writeBenchFile(const QString &path, const QByteArray &content = QByteArray())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    file.write(content);
}

// A scanned project of about `fileCount` files: leaf folders of ten files,
// ten leaves per middle folder, ten middle folders per top folder. Every
// ninth middle folder is ignored; its first leaf is added back.
class GeneratedProject
{
public:
    explicit GeneratedProject(int fileCount)
    {
        const QString project = m_dir.filePath(QStringLiteral("proj"));
        QStringList ignored;
        QStringList addme;
        const int leaves = fileCount / 10;
        for (int leaf = 0; leaf < leaves; ++leaf) {
            const QString middle
                = QStringLiteral("src/n%1/m%2").arg(QString::number(leaf / 100), QString::number(leaf / 10 % 10));
            const QString folder = middle + QStringLiteral("/leaf%1").arg(leaf % 10);
            for (int file = 0; file < 10; ++file)
                writeBenchFile(QStringLiteral("%1/%2/file%3.c").arg(project, folder, QString::number(file)));
            if (leaf / 10 % 10 == 9 && leaf % 10 == 0) {
                ignored.append(middle);
                addme.append(QStringLiteral("\"../../%1\"").arg(folder));
            }
        }
        writeBenchFile(project + QStringLiteral("/.zvignore"), ignored.join(QLatin1Char('\n')).toUtf8());
        writeBenchFile(project + QStringLiteral("/deps/lib.lvx"), "https://h/lib#release-v1.0.0#$$LOCAL$$/lib\n");
        writeBenchFile(project + QStringLiteral("/libs/lib/props.json"),
                       "{\"opt\": {\"addme\": [" + addme.join(QLatin1Char(',')).toUtf8() + "]}}");

        m_project = std::make_shared<ProjectInfo>(nullptr, QDir(project), 1, false);
        m_project->setLibsDir(QDir(project + QStringLiteral("/libs")));
        m_project->setDepsDir(QDir(project + QStringLiteral("/deps")));
        QueryAPIErrorList errors;
        if (!m_project->createDepsDir(errors, {}, {}) || m_project->addmeList().size() != addme.size())
            std::abort();
        m_root = QFileInfo(project + QStringLiteral("/src"));
    }

    // One walk; the number of files found.
    qsizetype scan() const
    {
        UniqueFileList result;
        UniqueFileList visited;
        QueryAPIErrorList errors;
        m_project->scanTree(true, m_root, m_project->ignoreList(), result, errors, ProjectInfo::searchDepth, visited);
        if (!errors.isEmpty())
            std::abort();
        return result.size();
    }

    // The same folders listed bare, as the walk lists them, for comparison.
    qsizetype listOnly() const { return listFolder(m_root.absoluteFilePath()); }

private:
    static qsizetype listFolder(const QString &path)
    {
        qsizetype files = 0;
        const QFileInfoList entries = QDir(path).entryInfoList(
            QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo &entry : entries)
            files += entry.isDir() ? listFolder(entry.absoluteFilePath()) : 1;
        return files;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<ProjectInfo> m_project;
    QFileInfo m_root;
};

// Built once per size for the whole run.
const GeneratedProject &generatedProject(int fileCount)
{
    static std::map<int, std::unique_ptr<GeneratedProject>> projects;
    std::unique_ptr<GeneratedProject> &project = projects[fileCount];
    if (!project)
        project = std::make_unique<GeneratedProject>(fileCount);
    return *project;
}

void scanTree(benchmark::State &state)
{
    const GeneratedProject &project = generatedProject(int(state.range(0)));
    qsizetype found = 0;
    for (auto _ : state)
        found = project.scan();
    state.counters["files"] = double(found);
}

template<typename Walk>
double secondsOf(Walk walk)
{
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(walk());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both trees in each iteration, so that they share the machine's state; the
// bare listing of the same trees shows what the file system alone costs.
void scanTreeGrowth(benchmark::State &state)
{
    const GeneratedProject &small = generatedProject(2000);
    const GeneratedProject &large = generatedProject(20000);
    double smallSeconds = 0;
    double largeSeconds = 0;
    double smallListing = 0;
    double largeListing = 0;
    for (auto _ : state) {
        smallSeconds += secondsOf([&small] { return small.scan(); });
        largeSeconds += secondsOf([&large] { return large.scan(); });
        smallListing += secondsOf([&small] { return small.listOnly(); });
        largeListing += secondsOf([&large] { return large.listOnly(); });
    }
    const double runs = double(state.iterations());
    state.counters["small_ms"] = smallSeconds * 1000.0 / runs;
    state.counters["large_ms"] = largeSeconds * 1000.0 / runs;
    state.counters["ratio"] = largeSeconds / smallSeconds;
    state.counters["listing_ratio"] = largeListing / smallListing;
}

// An application "app" with one project "proj" (the loader's layout), the
// tree of one shape written into it.
class ScanShape
{
public:
    enum Kind : int {
        Boards,        // `size` empty board folders in the application's bsps
        LinkOut,       // proj/r -> "../../../../../..", past the root
        Spellings,     // `size` link spellings of one folder in each opt list
        ProjectEntries // `size` files in folders of 16 (past the load's budget: its cost at the cap)
    };

    ScanShape(Kind kind, int size)
        : m_app(m_dir.filePath(QStringLiteral("app")))
        , m_project(m_app + QStringLiteral("/proj"))
    {
        writeBenchFile(m_project + QStringLiteral("/Makefile"));
        switch (kind) {
        case Boards:
            for (int board = 0; board < size; ++board)
                writeBenchFile(QStringLiteral("%1/bsps/TARGET_B%2/bsp.mk").arg(m_app, QString::number(board)));
            break;
        case LinkOut:
            QFile::link(QStringLiteral("../../../../../.."), m_project + QStringLiteral("/r"));
            break;
        case Spellings:
            writeSpellings(size);
            break;
        case ProjectEntries:
            for (int file = 0; file < size; ++file)
                writeBenchFile(QStringLiteral("%1/src/f%2/%3.c")
                                   .arg(m_project, QString::number(file / 16), QString::number(file % 16)));
            break;
        }
    }

    // One scan; whether it succeeded.
    bool scan() const
    {
        auto application = std::make_shared<AppInfo>(nullptr);
        application->setAppDir(QDir(m_app));
        ProjectInfo project(application, QDir(m_project), 2, false);
        project.setLibsDir(QDir(m_project + QStringLiteral("/libs")));
        project.setDepsDir(QDir(m_project + QStringLiteral("/deps")));
        project.setBspsDir(QDir(m_app + QStringLiteral("/bsps")));
        project.setTarget(QStringLiteral("B0"));
        QueryAPIErrorList errors;
        return project.createDepsDir(errors, {}, {});
    }

private:
    // An asset whose opt lists name "gen" and "gen/keep" through four links
    // to the asset's own folder, each spelling once: a/b/c/d/a/b/c/gen, ...
    void writeSpellings(int size)
    {
        const QString lib = m_project + QStringLiteral("/libs/lib");
        writeBenchFile(m_project + QStringLiteral("/deps/lib.lvx"), "https://h/lib#release-v1.0.0#$$LOCAL$$/lib\n");
        writeBenchFile(lib + QStringLiteral("/gen/keep/k.c"));
        const QStringList links{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
        for (const QString &link : links)
            QFile::link(QStringLiteral("."), lib + QLatin1Char('/') + link);
        QByteArrayList ignored;
        QByteArrayList added;
        for (int spelling = 0; spelling < size; ++spelling) {
            QString path;
            for (int digit = 0, rest = spelling; digit < 7; ++digit, rest /= 4)
                path += links.at(rest % 4) + QLatin1Char('/');
            ignored.append('"' + path.toUtf8() + "gen\"");
            added.append('"' + path.toUtf8() + "gen/keep\"");
        }
        writeBenchFile(lib + QStringLiteral("/props.json"),
                       "{\"opt\": {\"ignore\": [" + ignored.join(',') + "], \"addme\": [" + added.join(',') + "]}}");
    }

    QTemporaryDir m_dir;
    QString m_app;
    QString m_project;
};

void scanShape(benchmark::State &state)
{
    const ScanShape shape(ScanShape::Kind(state.range(0)), int(state.range(1)));
    bool scanned = false;
    for (auto _ : state)
        scanned = shape.scan();
    state.counters["scanned"] = scanned ? 1 : 0;
}

} // namespace

BENCHMARK(scanTree)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(scanTreeGrowth)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(scanShape)
    ->ArgNames({"shape", "size"})
    ->Args({ScanShape::Boards, 1000})
    ->Args({ScanShape::Boards, 2000})
    ->Args({ScanShape::Boards, 4096})
    ->Args({ScanShape::LinkOut, 1})
    ->Args({ScanShape::Spellings, 16000})
    ->Args({ScanShape::ProjectEntries, 256 * 1024})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
