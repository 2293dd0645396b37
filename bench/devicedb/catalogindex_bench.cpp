// The first lookup of a fresh catalog over a generated 1,000-part corpus (40
// families, info.xml markers), against bare parsing of the same info.xml
// files by the XML library in the same run: the counter ratio_to_xerces is
// the goal's measure, at most 2. Also reported, without a ratio: the
// devicedb-index form, and findVisibleDevice of every part.
#include "devicedb/catalog/dccatalog.h"
#include "devicedb/catalog/dcdevice.h"
#include "foundation/libraryinfo.h"
#include "tools/devicedbgen/libraryplan.h"
#include "tools/devicedbgen/librarywriter.h"
#include "xercessaxsession.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::devicedb;
using namespace norda::devicedbgen;

namespace {

// One generated corpus per index form, written once per run.
struct Corpus
{
    QTemporaryDir folder;
    GeneratedLibrary library;
    std::unique_ptr<ZvLibraryInfo> info;
};

const Corpus &corpus(IndexForm form)
{
    static std::map<IndexForm, std::unique_ptr<Corpus>> corpora;
    std::unique_ptr<Corpus> &held = corpora[form];
    if (!held) {
        held = std::make_unique<Corpus>();
        GeneratorOptions options;
        options.parts = 1000;
        options.families = 40;
        options.indexForm = form;
        const ZvResultOrError<GeneratedLibrary> written = writeLibrary(planLibrary(options), held->folder.path());
        if (!written.hasValue())
            throw std::runtime_error(written.status().message().toStdString());
        held->library = written.value();
        held->info = std::make_unique<ZvLibraryInfo>(0, held->library.descriptionPaths);
    }
    return *held;
}

std::vector<std::u16string> infoXmlPaths(const Corpus &generated)
{
    std::vector<std::u16string> paths;
    QDirIterator files(generated.folder.path(), {QStringLiteral("info.xml")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        paths.push_back(files.next().toStdU16String());
    return paths;
}

void firstLookup(benchmark::State &state, IndexForm form)
{
    const Corpus &generated = corpus(form);
    const QString name = generated.library.deviceNames.last();
    for (auto _ : state) {
        ZvDcCatalog catalog(*generated.info);
        benchmark::DoNotOptimize(catalog.findPart(name));
    }
}

// Each iteration also parses the same files with the XML library, untimed,
// so that both figures come from the same moments of the run.
void BM_FirstLookupInfoXml(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const Corpus &generated = corpus(IndexForm::InfoXml);
    const QString name = generated.library.deviceNames.last();
    const std::vector<std::u16string> paths = infoXmlPaths(generated);
    lvxbench::XercesSession xerces;
    Clock::duration lookups{};
    Clock::duration parses{};
    for (auto _ : state) {
        auto catalog = std::make_unique<ZvDcCatalog>(*generated.info);
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(catalog->findPart(name));
        const Clock::time_point looked = Clock::now();
        state.PauseTiming();
        catalog.reset();
        const Clock::time_point parseStart = Clock::now();
        for (const std::u16string &path : paths)
            xerces.parse(path);
        parses += Clock::now() - parseStart;
        lookups += looked - start;
        state.ResumeTiming();
    }
    state.counters["info_xml_files"] = double(paths.size());
    state.counters["ratio_to_xerces"] = parses.count() > 0 ? double(lookups.count()) / double(parses.count()) : 0.0;
}
BENCHMARK(BM_FirstLookupInfoXml)->Unit(benchmark::kMillisecond);

void BM_XercesSaxInfoXml(benchmark::State &state)
{
    const std::vector<std::u16string> paths = infoXmlPaths(corpus(IndexForm::InfoXml));
    lvxbench::XercesSession xerces;
    for (auto _ : state) {
        for (const std::u16string &path : paths)
            xerces.parse(path);
    }
}
BENCHMARK(BM_XercesSaxInfoXml)->Unit(benchmark::kMillisecond);

void BM_FirstLookupDevicedbIndex(benchmark::State &state)
{
    firstLookup(state, IndexForm::DevicedbIndex);
}
BENCHMARK(BM_FirstLookupDevicedbIndex)->Unit(benchmark::kMillisecond);

void BM_FindVisibleDeviceOfEveryPart(benchmark::State &state)
{
    const Corpus &generated = corpus(IndexForm::InfoXml);
    for (auto _ : state) {
        ZvDcCatalog catalog(*generated.info);
        int visible = 0;
        for (const QString &name : generated.library.deviceNames)
            visible += catalog.findVisibleDevice(name) != nullptr;
        benchmark::DoNotOptimize(visible);
    }
}
BENCHMARK(BM_FindVisibleDeviceOfEveryPart)->Unit(benchmark::kMillisecond);

} // namespace
