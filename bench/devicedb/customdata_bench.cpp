// Reading custom data whose paths reach just under the path character limit,
// in the shapes that form the most work per character: many short paths,
// few long ones nested deep, one growing list, many attributes per element.
#include "devicedb/catalog/customdata.h"

#include "queryapi/outsidexmlreader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <utility>

using namespace norda::config_toolkit::devicedb;

namespace {

// The path characters an element "a" with `key` and attributes whose names
// take `names` characters in all forms under a prefix of `prefix` characters.
qsizetype formedBy(qsizetype prefix, qsizetype key, int attributes, qsizetype names)
{
    const qsizetype elementPath = prefix + 2;
    const qsizetype keyedPath = elementPath + 9 + key;
    return elementPath + keyedPath + attributes * (keyedPath + 2) + names;
}

// Attributes v0, v1, ... and the characters of their names.
std::pair<QByteArray, qsizetype> attributeText(int attributes)
{
    QByteArray text;
    qsizetype names = 0;
    for (int i = 0; i < attributes; ++i) {
        const QByteArray name = "v" + QByteArray::number(i);
        text += " " + name + "=\"1\"";
        names += name.size();
    }
    return {text, names};
}

// Sibling elements under the root with distinct keys of `keyLength`
// characters, until the next would pass the limit.
QByteArray siblings(int keyLength, int attributes)
{
    const auto [rest, names] = attributeText(attributes);
    QByteArray document = "<Root>";
    qsizetype formed = 0;
    for (qint64 i = 0;; ++i) {
        QByteArray key = QByteArray::number(i);
        key = key.rightJustified(std::max<qsizetype>(keyLength, key.size()), '0');
        const qsizetype next = formedBy(0, key.size(), attributes, names);
        if (formed + next > customDataPathCharacterLimit)
            break;
        formed += next;
        document += "<a key=\"" + key + "\"" + rest + "/>";
    }
    return document + "</Root>";
}

// `depth` levels of keys of `keyLength` characters, then leaves with short
// keys until the next would pass the limit.
QByteArray nested(int depth, int keyLength)
{
    const QByteArray key(keyLength, 'k');
    QByteArray document = "<Root>";
    qsizetype formed = 0;
    qsizetype prefix = 0;
    for (int i = 0; i < depth; ++i) {
        document += "<a key=\"" + key + "\" v=\"1\">";
        formed += formedBy(prefix, key.size(), 1, 1);
        prefix += 2 + 9 + key.size();
    }
    for (qint64 j = 0;; ++j) {
        const QByteArray leafKey = QByteArray::number(j);
        const qsizetype next = formedBy(prefix, leafKey.size(), 1, 1);
        if (formed + next > customDataPathCharacterLimit)
            break;
        formed += next;
        document += "<a key=\"" + leafKey + "\" v=\"1\"/>";
    }
    for (int i = 0; i < depth; ++i)
        document += "</a>";
    return document + "</Root>";
}

// Elements without a key, skipped whole: the reading's cost without paths.
QByteArray unkeyed(qsizetype bytes)
{
    QByteArray document = "<Root>";
    while (document.size() < bytes)
        document += "<a k=\"1\"/>";
    return document + "</Root>";
}

void readDocument(benchmark::State &state, const QByteArray &document)
{
    for (auto _ : state) {
        varentek::lvx::lvxqueryapi::OutsideXmlReader reader(document);
        reader.readNextStartElement();
        const ZvCustomData data = readKeyedXmlElements(reader, QString());
        benchmark::DoNotOptimize(data.values.size());
        state.counters["values"] = double(data.values.size());
    }
    state.counters["bytes"] = double(document.size());
}

void BM_CustomDataShortSiblings(benchmark::State &state)
{
    readDocument(state, siblings(int(state.range(0)), int(state.range(1))));
}
BENCHMARK(BM_CustomDataShortSiblings)
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({8, 1})
    ->Args({1, 40})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_CustomDataDeepLongKeys(benchmark::State &state)
{
    readDocument(state, nested(int(state.range(0)), int(state.range(1))));
}
BENCHMARK(BM_CustomDataDeepLongKeys)
    ->Args({60, 4000})
    ->Args({60, 100})
    ->Args({8, 100})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_CustomDataUnkeyed(benchmark::State &state)
{
    readDocument(state, unkeyed(state.range(0)));
}
BENCHMARK(BM_CustomDataUnkeyed)->Arg(1 << 18)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
