// Loading a device's memories with one export of 1,000 and of 10,000
// external memories: from the export cache, and through one run of the
// helper exporter. Ten times the memories should take at most twelve times
// as long: the duplicate check and the merge stay linear.
#include "codegen/memorymodel.h"
#include "devicedb/catalog/dcdevice.h"
#include "devicedb/views/hobtoview.h"
#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/tool.h"
#include "queryapi/tools/tooldb.h"
#include "queryapi/tools/toolscanner.h"
#include "support/queryapi/plainenvironment.h"
#include "support/queryapi/toolsfolder.h"
#include "tests/codegen/codegentestservices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace norda::config_toolkit;

namespace {

const QByteArray deviceMemories =
    "<?xml version=\"1.0\"?>\n"
    "<Memories xmlns=\"http://www.varentek.com/xsd/zvdatamemories_v1\" xml_version=\"1\">\n"
    "  <PhysicalMemories>\n"
    "    <PhysicalMemory memoryId=\"flash\" displayName=\"Flash\" description=\"Code\" size=\"0x100000\"/>\n"
    "  </PhysicalMemories>\n"
    "</Memories>\n";

// A design beside a configuration file for `memories` exported memories, a
// tools folder whose one tool runs the helper exporter for it, and a device
// with one memory of its own. With `cached`, the design folder has a
// "GeneratedSource" folder, filled by a first export.
class ExportSetup
{
public:
    ExportSetup(int memories, bool cached)
    {
        const QDir root(m_dir.path());
        lvxtest::writeTextFile(root.filePath("device/hobto/view.xml"),
                               "<View xmlns=\"http://www.varentek.com/xsd/zvhobtoview_v1\"><Memories file=\"memories\"/></View>");
        lvxtest::writeTextFile(root.filePath("device/hobto/memories.zvdata"), deviceMemories);
        m_hobto = devicedb::viewhobto::makeHobtoView(root.filePath("device"), nullptr, false);
        m_device = std::make_unique<devicedb::ZvDcDevice>("DEV", QDir(root.filePath("device")), nullptr, m_hobto.get());

        const QString tools = root.filePath("tools");
        const QString props = lvxtest::writeToolFolder(tools, "exporter", R"({
            "core": {"id": "exporter", "name": "exporter", "version": "1.0"},
            "opt": {"programs": [{"id": "export", "exe": "memexport", "display-name": "Export", "type": "none",
                "short-name": "exporter", "extensions": ["cfg"],
                "export-memory": "--config $$CONFIG_FILE$$ --output $$OUTPUT_FILE$$"}]}})");
        QFile::link(QStringLiteral(LVX_MEMEXPORT_HELPER), QFileInfo(props).dir().filePath("memexport"));
        varentek::lvx::lvxqueryapi::Logger logger;
        varentek::lvx::lvxqueryapi::QueryAPIErrorList errors;
        auto database = std::make_shared<varentek::lvx::lvxqueryapi::ToolDb>();
        varentek::lvx::lvxqueryapi::ToolScanner(logger, errors, database)
            .scan(QDir(tools), varentek::lvx::lvxqueryapi::ToolOrigin{}, true,
                  varentek::lvx::lvxqueryapi::ToolScanMode::ToolsDirectory);
        m_services.setToolsDatabase(database);
        m_services.setQueryEnvironment(m_environment.get());

        lvxtest::writeTextFile(root.filePath("design/board.cfg"), "external=ext*" + QByteArray::number(memories) + "\n");
        m_design = QFileInfo(root.filePath("design/board.norda"));
        if (cached) {
            root.mkpath("design/GeneratedSource");
            load();
        }
    }

    // One model, as one start of the program makes it.
    qsizetype load() const
    {
        memory::LvxMemoryModel model(m_device.get(), m_design);
        const auto loaded = model.loadMemories();
        return loaded.hasValue() ? loaded.value().memoryIds().size() : -1;
    }

private:
    QTemporaryDir m_dir;
    lvxtest::PlainEnvironment m_environment;
    lvx_test::TestCodegenServices m_services;
    std::unique_ptr<devicedb::viewhobto::ZvHobtoView> m_hobto;
    std::unique_ptr<devicedb::ZvDcDevice> m_device;
    QFileInfo m_design;
};

void runLoads(benchmark::State &state, bool cached)
{
    const int memories = int(state.range(0));
    const ExportSetup setup(memories, cached);
    for (auto _ : state) {
        const qsizetype loaded = setup.load();
        if (loaded != memories + 1) {
            state.SkipWithError("the export did not load");
            break;
        }
    }
    state.SetComplexityN(state.range(0));
}

void loadFromCache(benchmark::State &state)
{
    runLoads(state, true);
}
BENCHMARK(loadFromCache)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

void loadThroughExporter(benchmark::State &state)
{
    runLoads(state, false);
}
BENCHMARK(loadThroughExporter)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

} // namespace

// The exporter is waited for in an event loop, which needs an application.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // The model's information and debug lines would drown the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("LOCAL.info=false\nLOCAL.debug=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
