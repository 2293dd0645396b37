// Configuring the board selection and one filter pass over 200 and 2,000
// generated boards, under the offscreen platform. Both must grow about
// linearly: ten times the boards should take at most about twelve times as
// long (see the complexity line); a per-row scan of the category headers or a
// re-sort per inserted row would show as quadratic growth.
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "support/queryapi/boardkitmanifest.h"
#include "toolkit/widgets/boardselectionwidget.h"
#include "toolkit/widgets/filterbox.h"
#include "toolkit/widgets/richtextresources.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace varentek::lvx::shared_toolkit;

namespace {

void configureAndFilter(benchmark::State &state)
{
    const int boards = int(state.range(0));
    BoardSelectionConfig config;
    config.manifestDb = lvxtest::makeKitDb(lvxtest::generatedKitBoards(boards));
    config.spanChipColumns = true;
    BoardSelectionWidget widget;
    auto *filter = widget.findChild<KeySwitchableFilterBox *>();
    for (auto _ : state) {
        filter->setFilterText(QString());
        widget.configure(config);
        filter->setFilterText(QStringLiteral("MCU-3"));
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(configureAndFilter)->Arg(200)->Arg(2000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

} // namespace

// A widget benchmark needs an application; offscreen, so that a display
// neither is required nor changes the numbers.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    varentek::lvx::shared_toolkit::installRichTextResourcePolicy();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
