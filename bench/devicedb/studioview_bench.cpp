// Reading a large studio view.xml, and looking profiles up by resource name
// with and without the collection's cache.
#include "devicedb/views/studioprofiles.h"
#include "devicedb/views/studioview.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace norda::config_toolkit::devicedb::viewstudio;

namespace {

constexpr int studioProfileCount = 200;

QByteArray largeStudioViewXml()
{
    QByteArray xml = "<View xmlns=\"http://www.varentek.com/xsd/zvstudioview_v2\">\n<Parameters>\n";
    for (int index = 0; index < 2000; ++index) {
        xml += "  <Param name=\"PARAM_" + QByteArray::number(index) + "\" value=\"" + QByteArray::number(index * 7)
            + "\"/>\n";
    }
    xml += "</Parameters>\n<PadFunctionTypes ipBlock=\"ioss\">\n";
    for (int index = 0; index < 500; ++index) {
        xml += "  <PadFunctionType name=\"fn" + QByteArray::number(index) + "\" connectionsPerPin=\"2\"/>\n";
    }
    xml += "</PadFunctionTypes>\n<Profiles>\n";
    for (int index = 0; index < studioProfileCount; ++index) {
        xml += "  <Profile displayName=\"P" + QByteArray::number(index) + "\" resources=\"block" + QByteArray::number(index)
            + "\\[\\d+\\].*\" diagramType=\"D\"/>\n";
    }
    return xml + "</Profiles>\n</View>\n";
}

// One temporary studio folder with the large view.xml.
class StudioViewFolder
{
public:
    StudioViewFolder()
    {
        QFile file(m_dir.filePath(QStringLiteral("view.xml")));
        if (file.open(QIODevice::WriteOnly))
            file.write(largeStudioViewXml());
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

void BM_ReadStudioViewXml(benchmark::State &state)
{
    const StudioViewFolder folder;
    for (auto _ : state) {
        ZvStudioView view(folder.path(), nullptr, folder.path(), false);
        benchmark::DoNotOptimize(view.parametersSection());
    }
}
BENCHMARK(BM_ReadStudioViewXml)->Unit(benchmark::kMillisecond);

// Looks up the same names again: after the first pass each is one hash
// look-up; with the cache emptied every pass matches the patterns anew.
void profileLookups(benchmark::State &state, bool dropCache)
{
    const StudioViewFolder folder;
    ZvStudioView view(folder.path(), nullptr, folder.path(), false);
    // Never looked up, so its cache is empty.
    const ZvStudioProfiles pristine = *view.profiles();
    ZvStudioProfiles profiles = pristine;
    QStringList names;
    for (int index = 0; index < studioProfileCount; ++index)
        names.append(QStringLiteral("block%1[0].out").arg(index));
    for (auto _ : state) {
        if (dropCache) {
            state.PauseTiming();
            profiles = pristine;
            state.ResumeTiming();
        }
        for (const QString &name : names)
            benchmark::DoNotOptimize(&profiles.profileFor(name));
    }
}

void BM_ProfileForCached(benchmark::State &state)
{
    profileLookups(state, false);
}
BENCHMARK(BM_ProfileForCached)->Unit(benchmark::kMicrosecond);

void BM_ProfileForUncached(benchmark::State &state)
{
    profileLookups(state, true);
}
BENCHMARK(BM_ProfileForUncached)->Unit(benchmark::kMicrosecond);

} // namespace
