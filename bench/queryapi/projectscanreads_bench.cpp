// What the project scans of one load read: ignore files, request files and
// the props.json files of assets, over trees that repeat them (one folder
// under many spellings, one asset reached by many requests and projects),
// and each of the load's bounds on those reads at its cap. Each run is one
// load; the counters give its time, the memory held after it and the peak
// of the resident set during it.
#include "queryapi/app/projectinfo.h"
#include "queryapi/app/projectscanload.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/assetinstance.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <malloc.h>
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

void makeLink(const QString &target, const QString &link)
{
    QDir().mkpath(QFileInfo(link).absolutePath());
    if (!QFile::link(target, link))
        std::abort();
}

qint64 heldBytes()
{
    return qint64(mallinfo2().uordblks);
}

qint64 statusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

void resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// A props.json of about `bytes` bytes: one array of texts, no opt lists.
QByteArray propsOfSize(qint64 bytes)
{
    QByteArray props = "{\"name\": \"lib\", \"data\": [";
    for (int i = 0; props.size() < bytes - 40; ++i)
        props += (i ? ",\"" : "\"") + QByteArray::number(i).rightJustified(24, 'x') + '"';
    return props + "]}";
}

// One application folder of projects that share their deps and libs
// folders, scanned as one load.
class ScannedApplication
{
public:
    explicit ScannedApplication(int projects)
    {
        writeBenchFile(path(QStringLiteral("bsps/.keep")));
        for (int i = 0; i < projects; ++i)
            m_projectNames.append(QStringLiteral("p%1").arg(i));
        for (const QString &name : m_projectNames)
            QDir().mkpath(path(name));
    }

    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    // One load over every project; false when a scan failed.
    bool load(const ProjectScanBudget::Limits &limits, const QStringList &searchPaths = {})
    {
        const auto scanLoad = std::make_shared<ProjectScanLoad>(limits);
        m_projects.clear();
        bool loaded = true;
        for (const QString &name : m_projectNames) {
            auto project = std::make_shared<ProjectInfo>(nullptr, QDir(path(name)), 1, false);
            project->setLibsDir(QDir(path(QStringLiteral("libs"))));
            project->setDepsDir(QDir(path(QStringLiteral("deps"))));
            project->setBspsDir(QDir(path(QStringLiteral("bsps"))));
            project->setScanLoad(scanLoad);
            QueryAPIErrorList errors;
            loaded = project->createDepsDir(errors, searchPaths, {}) && loaded;
            m_projects.append(project);
        }
        return loaded;
    }

    void drop() { m_projects.clear(); }

    // `count` requests for assets at libs/l<i>, each a link to `target`
    // (empty: a folder of its own holding `props`).
    void addRequests(int count, const QString &target, const QByteArray &props = QByteArray())
    {
        for (int i = 0; i < count; ++i) {
            const QByteArray name = "l" + QByteArray::number(i);
            writeBenchFile(path(QStringLiteral("deps/%1.lvx").arg(QString::fromLatin1(name))),
                           "https://h/" + name + "#release-v1.0.0#$$LOCAL$$/" + name + "\n");
            const QString folder = path(QStringLiteral("libs/") + QString::fromLatin1(name));
            if (target.isEmpty())
                writeBenchFile(folder + QStringLiteral("/props.json"), props);
            else
                makeLink(target, folder);
        }
    }

private:
    QTemporaryDir m_dir;
    QStringList m_projectNames;
    QList<std::shared_ptr<ProjectInfo>> m_projects;
};

ProjectScanBudget::Limits unbounded()
{
    const qint64 far = qint64(1) << 50;
    return {far, far, far, far, far};
}

// Runs the load once per iteration and reports its cost, and whether the
// load was taken whole.
template<typename Load>
void measureLoads(benchmark::State &state, ScannedApplication &application, Load load)
{
    double seconds = 0;
    qint64 held = 0;
    qint64 peak = 0;
    bool loaded = false;
    for (auto _ : state) {
        application.drop();
        const qint64 before = heldBytes();
        resetPeakMemory();
        const qint64 residentBefore = statusBytes("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        loaded = load();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        held = std::max(held, heldBytes() - before);
        peak = std::max(peak, statusBytes("VmHWM:") - residentBefore);
    }
    // 0: refused by the load's budget.
    state.counters["loaded"] = loaded ? 1 : 0;
    state.counters["load_ms"] = seconds * 1000.0 / double(state.iterations());
    state.counters["held_MB"] = double(held) / 1e6;
    state.counters["peak_MB"] = double(peak) / 1e6;
}

// The trees that repeat reads load without bounds, to show their own cost.

// A search root named under `spellings` links, its .zvignore `lines` lines.
void rootSpellingsTimesIgnoreLines(benchmark::State &state)
{
    const int spellings = int(state.range(0));
    const int lines = int(state.range(1));
    ScannedApplication application(1);
    QByteArray ignore;
    for (int i = 0; i < lines; ++i)
        ignore += "build/output-" + QByteArray::number(i) + ".o\n";
    writeBenchFile(application.path(QStringLiteral("shared/.zvignore")), ignore);
    QStringList searchPaths;
    for (int i = 0; i < spellings; ++i) {
        makeLink(application.path(QStringLiteral("shared")), application.path(QStringLiteral("links/s%1").arg(i)));
        searchPaths.append(QStringLiteral("../links/s%1").arg(i));
    }
    measureLoads(state, application, [&] { return application.load(unbounded(), searchPaths); });
}

// `projects` projects, each with `requests` requests of one asset whose
// props.json holds `kilobytes` KB.
void requestsOfOneProps(benchmark::State &state)
{
    const int projects = int(state.range(0));
    const int requests = int(state.range(1));
    ScannedApplication application(projects);
    writeBenchFile(application.path(QStringLiteral("shared/props.json")), propsOfSize(state.range(2) * 1000));
    application.addRequests(requests, application.path(QStringLiteral("shared")));
    measureLoads(state, application, [&] { return application.load(unbounded()); });
}

// At the caps: as many requests as a load takes, each of a folder of its
// own; as many ignore lines, each naming a folder that exists; as many
// bytes of props.json, in files of the most one may hold.
void requestsAtTheirCap(benchmark::State &state)
{
    const qint64 cap = ProjectScanBudget::defaultLimits().requests;
    ScannedApplication application(1);
    application.addRequests(int(cap), QString(), "{\"name\": \"lib\", \"opt\": {\"ignore\": [\"src\"]}}");
    measureLoads(state, application, [&] { return application.load(ProjectScanBudget::defaultLimits()); });
}

// In a search root outside the project, so that the project's own walks do
// not list the folders the lines name.
void ruleLinesAtTheirCap(benchmark::State &state)
{
    const qint64 cap = ProjectScanBudget::defaultLimits().ruleLines;
    ScannedApplication application(1);
    QByteArray ignore;
    for (qint64 i = 0; i < cap; ++i) {
        const QByteArray name = "d" + QByteArray::number(i);
        QDir().mkpath(application.path(QStringLiteral("extra/") + QString::fromLatin1(name)));
        ignore += name + "\n";
    }
    writeBenchFile(application.path(QStringLiteral("extra/.zvignore")), ignore);
    measureLoads(state, application,
                 [&] { return application.load(ProjectScanBudget::defaultLimits(), {QStringLiteral("../extra")}); });
}

// Every project takes one ignore file of as many lines as a load takes:
// the load is refused at the second project.
void projectsTimesIgnoreLines(benchmark::State &state)
{
    const qint64 lines = ProjectScanBudget::defaultLimits().ruleLines;
    ScannedApplication application(int(state.range(0)));
    QByteArray ignore;
    for (qint64 i = 0; i < lines; ++i) {
        const QByteArray name = "d" + QByteArray::number(i);
        QDir().mkpath(application.path(QStringLiteral("extra/") + QString::fromLatin1(name)));
        ignore += name + "\n";
    }
    writeBenchFile(application.path(QStringLiteral("extra/.zvignore")), ignore);
    measureLoads(state, application,
                 [&] { return application.load(ProjectScanBudget::defaultLimits(), {QStringLiteral("../extra")}); });
}

void propsBytesAtTheirCap(benchmark::State &state)
{
    const qint64 cap = ProjectScanBudget::defaultLimits().propsBytes;
    const qint64 fileBytes = 4 * 1024 * 1024 - 64;
    ScannedApplication application(1);
    application.addRequests(int(cap / fileBytes), QString(), propsOfSize(fileBytes));
    measureLoads(state, application, [&] { return application.load(ProjectScanBudget::defaultLimits()); });
}

} // namespace

BENCHMARK(rootSpellingsTimesIgnoreLines)
    ->Args({1, 4000})
    ->Args({500, 4000})
    ->Args({4000, 4000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(requestsOfOneProps)
    ->Args({1, 1, 704})
    ->Args({1, 250, 704})
    ->Args({1, 2000, 704})
    ->Args({255, 10, 400})
    ->Args({255, 100, 400})
    ->Args({256, 16, 704})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(requestsAtTheirCap)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(projectsTimesIgnoreLines)->Arg(32)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ruleLinesAtTheirCap)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(propsBytesAtTheirCap)->Iterations(3)->Unit(benchmark::kMillisecond);
