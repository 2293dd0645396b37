// ManifestParser::parse of a generated middleware manifest against a bare
// QDomDocument::setContent of the same bytes, at two sizes (argument: the
// number of groups, ten versions each). Goals: parsing 1,500 groups within
// 4 times the bare read of the same bytes, and 1,500 groups within 12 times
// 150 groups, so that no per-group or per-version step grows with the
// document.
#include "queryapi/environment/loadflags.h"
#include "queryapi/logger.h"
#include "queryapi/manifests/manifestparser.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/manifestxml.h"

#include <benchmark/benchmark.h>

#include <QDomDocument>

using namespace varentek::lvx::lvxqueryapi;

namespace {

constexpr int versionsPerGroup = 10;

void manifestParserParse(benchmark::State &state)
{
    const QByteArray xml = lvxtest::generatedMiddlewareManifestXml(int(state.range(0)), versionsPerGroup);
    const QUrl url(QStringLiteral("https://example.com/manifests/middleware.xml"));
    qsizetype items = 0;
    for (auto _ : state) {
        ManifestParser parser(lvxtest::manifestTestLogger(), url, xml, 1, {}, {}, onlineMode, nullptr);
        benchmark::DoNotOptimize(parser.parse());
        items = 0;
        for (const ManifestGroupPtr &group : parser.groups())
            items += group->items().size();
        // Freeing the groups belongs to the parse's cost as well.
    }
    state.counters["items"] = double(items);
    state.counters["bytes"] = double(xml.size());
}

void domSetContent(benchmark::State &state)
{
    const QByteArray xml = lvxtest::generatedMiddlewareManifestXml(int(state.range(0)), versionsPerGroup);
    for (auto _ : state) {
        QDomDocument document;
        benchmark::DoNotOptimize(document.setContent(xml));
    }
    state.counters["bytes"] = double(xml.size());
}

} // namespace

BENCHMARK(manifestParserParse)->Arg(150)->Arg(1500)->Unit(benchmark::kMillisecond);
BENCHMARK(domSetContent)->Arg(150)->Arg(1500)->Unit(benchmark::kMillisecond);
