// One whole manifest-database build on a generated corpus: every addGroup,
// addSdkGroups and addDependency, the dependency check, both early-access
// filters and the SDK filter, with the time of each phase as counters.
// Argument: the corpus divisor (1 the full load of about 45,000 items, 3 and
// 10 smaller ones), so that the runs show how the build grows with the items.
// Goals: the full load well under a second in a release build, and the full
// load within 12 times the tenth.
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"
#include "support/queryapi/manifestcorpus.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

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

void buildManifestDb(benchmark::State &state)
{
    const lvxtest::CorpusShape shape = lvxtest::CorpusShape().dividedBy(int(state.range(0)));
    Phases phases;
    qsizetype messages = 0;
    lvxtest::ManifestCorpus corpus;
    std::optional<ManifestDbMaker> maker;
    for (auto _ : state) {
        // A fresh corpus each run, since merges change shared items; making
        // it and freeing the last database are not measured.
        state.PauseTiming();
        maker.reset();
        corpus = lvxtest::makeManifestCorpus(shape);
        ManifestDbMaker &db = maker.emplace(Version(u"5.50.0"));
        state.ResumeTiming();

        QueryAPIErrorList errors;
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
        benchmark::DoNotOptimize(db.allGroups().size());
        messages = errors.size();
    }
    state.counters["messages"] = double(messages);
    state.counters["items"] = corpus.itemCount;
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

} // namespace

BENCHMARK(buildManifestDb)
    ->Arg(10)
    ->Arg(3)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
