// One whole manifest-database build on a generated corpus: every addGroup,
// addSdkGroups and addDependency, the dependency check, both early-access
// filters and the SDK filter, with the time of each phase as counters.
//
// buildManifestDb/<divisor>: the corpus divided by the argument (1 the full
// load of about 45,000 items, 3 and 10 smaller ones of the same shape).
// Goal: the full load well under a second in a release build.
//
// buildGrowth/divisor:10/coldCaches:0: the tenth and the full load built in
// turn within each iteration, so that both sizes meet the same machine load;
// `growth` is the median process time of the full build over that of the
// tenth. Goal: at most 12.
//
// buildGrowth/divisor:10/coldCaches:1: the same, each build starting from
// caches swept clean. Making a corpus leaves the tenth-size one in the
// caches and the full one mostly not, which the first form measures as part
// of the growth; this form shows the growth of the build alone.
//
// Making the corpus, and freeing the database and corpus of the run before,
// are never measured. Run with --benchmark_repetitions to see the spread.
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"
#include "support/queryapi/manifestcorpus.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <unistd.h>
#include <optional>
#include <vector>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// Seconds spent in each phase, summed over the runs.
struct Phases
{
    double addGroup = 0;
    double addSdkGroups = 0;
    double addDependency = 0;
    double validateDependencies = 0;
    double earlyAccess = 0;
    double sdkFilter = 0;

};

class PhaseClock
{
public:
    // Adds the time since the last lap to `phase`.
    void lap(double &phase)
    {
        const auto now = std::chrono::steady_clock::now();
        phase += std::chrono::duration<double>(now - m_last).count();
        m_last = now;
    }

private:
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
};

// A fresh corpus and an empty database for each run, since merges change
// shared items. The previous run's database and corpus are freed here too.
class BuildSetup
{
public:
    explicit BuildSetup(int divisor)
        : m_shape(lvxtest::CorpusShape().dividedBy(divisor))
    {
    }

    ManifestDbMaker &prepare()
    {
        release();
        m_errors.clear();
        m_corpus = lvxtest::makeManifestCorpus(m_shape);
        m_itemCount = m_corpus.itemCount;
        return m_maker.emplace(Version(u"5.50.0"));
    }

    void release()
    {
        m_maker.reset();
        m_corpus = {};
    }

    // The build's messages, kept until the next run so that freeing them is
    // not measured either.
    QueryAPIErrorList &errors() { return m_errors; }

    const lvxtest::ManifestCorpus &corpus() const { return m_corpus; }
    // The items of the last corpus made, kept after release().
    int itemCount() const { return m_itemCount; }

private:
    lvxtest::CorpusShape m_shape;
    lvxtest::ManifestCorpus m_corpus;
    std::optional<ManifestDbMaker> m_maker;
    QueryAPIErrorList m_errors;
    int m_itemCount = 0;
};

// The measured build, in the loader's order; adds the phase times to `phases`.
void buildOnce(const lvxtest::ManifestCorpus &corpus, ManifestDbMaker &db,
               QueryAPIErrorList &errors, Phases &phases)
{
    PhaseClock clock;
    const qsizetype sdksPerSource = corpus.sdkGroups.size() / corpus.sources.size() + 1;
    for (qsizetype source = 0; source < corpus.sources.size(); ++source) {
        for (const ManifestGroupPtr &group : corpus.sources.at(source))
            errors.append(db.addGroup(group, 2), true);
        clock.lap(phases.addGroup);
        db.addSdkGroups(corpus.sdkGroups.mid(source * sdksPerSource, sdksPerSource), errors);
        clock.lap(phases.addSdkGroups);
    }
    for (const lvxtest::DependencyPair &pair : corpus.dependencies)
        db.addDependency(pair.first, pair.second);
    clock.lap(phases.addDependency);
    db.validateDependencies(errors);
    clock.lap(phases.validateDependencies);
    db.preferEarlyAccessItems();
    if (db.earlyAccessBoardItemCount() > 0)
        db.keepEarlyAccessBoardsOnly();
    clock.lap(phases.earlyAccess);
    db.applySdkFilter(db.sdkGroups().constFirst()->manifestItems().constFirst());
    clock.lap(phases.sdkFilter);
    benchmark::DoNotOptimize(db.currentView().size());
}

void buildManifestDb(benchmark::State &state)
{
    BuildSetup setup(int(state.range(0)));
    Phases phases;
    qsizetype messages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ManifestDbMaker &db = setup.prepare();
        state.ResumeTiming();
        buildOnce(setup.corpus(), db, setup.errors(), phases);
        messages = setup.errors().size();
    }
    state.counters["messages"] = double(messages);
    state.counters["items"] = setup.itemCount();
    const auto perRun = [&state](double seconds) {
        return benchmark::Counter(seconds * 1000.0 / double(state.iterations()));
    };
    state.counters["addGroup_ms"] = perRun(phases.addGroup);
    state.counters["addSdkGroups_ms"] = perRun(phases.addSdkGroups);
    state.counters["addDependency_ms"] = perRun(phases.addDependency);
    state.counters["validate_ms"] = perRun(phases.validateDependencies);
    state.counters["earlyAccess_ms"] = perRun(phases.earlyAccess);
    state.counters["sdkFilter_ms"] = perRun(phases.sdkFilter);
}

// Writes a buffer twice the size of the last-level cache, so that whatever
// ran before, nothing of it is left in the caches.
class CacheSweep
{
public:
    CacheSweep()
    {
        long lastLevel = 0;
#ifdef _SC_LEVEL3_CACHE_SIZE
        lastLevel = sysconf(_SC_LEVEL3_CACHE_SIZE);
#endif
        const std::size_t mebibyte = std::size_t(1) << 20;
        m_buffer.resize(std::clamp(2 * std::size_t(std::max(lastLevel, 0L)), 64 * mebibyte,
                                   1024 * mebibyte));
    }

    void sweep()
    {
        for (std::size_t at = 0; at < m_buffer.size(); at += 64)
            ++m_buffer[at];
        benchmark::DoNotOptimize(m_buffer.data());
    }

private:
    std::vector<char> m_buffer;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void buildGrowth(benchmark::State &state)
{
    BuildSetup small(int(state.range(0)));
    BuildSetup full(1);
    std::optional<CacheSweep> coldCaches;
    if (state.range(1) != 0)
        coldCaches.emplace();
    std::vector<double> smallTimes;
    std::vector<double> fullTimes;
    for (auto _ : state) {
        for (BuildSetup *setup : {&small, &full}) {
            // Each size starts from the same empty heap.
            state.PauseTiming();
            small.release();
            full.release();
            ManifestDbMaker &db = setup->prepare();
            if (coldCaches)
                coldCaches->sweep();
            state.ResumeTiming();
            Phases phases;
            const std::clock_t start = std::clock();
            buildOnce(setup->corpus(), db, setup->errors(), phases);
            const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
            (setup == &small ? smallTimes : fullTimes).push_back(seconds);
        }
    }
    const double smallMedian = median(smallTimes);
    const double fullMedian = median(fullTimes);
    state.counters["small_ms"] = smallMedian * 1000.0;
    state.counters["full_ms"] = fullMedian * 1000.0;
    state.counters["items_ratio"] = double(full.itemCount()) / small.itemCount();
    state.counters["growth"] = fullMedian / smallMedian;
}

} // namespace

BENCHMARK(buildManifestDb)
    ->Arg(10)
    ->Arg(3)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

BENCHMARK(buildGrowth)
    ->ArgNames({"divisor", "coldCaches"})
    ->Args({10, 0})
    ->Args({10, 1})
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
