// Rebuilding the parameter view (showParameters with its deferred step) for
// 100 and for 1,000 mixed parameters in 20 groups, under the offscreen
// platform. The owner rebuilds after every commit, so the rebuild must grow
// about linearly: ten times the parameters should take at most about fifteen
// times as long (see the complexity line).
//
// Filtering runs on every keystroke, over rows whose choice texts count too:
// 10,000 rows should take at most twelve times as long as 1,000 (the ratio
// counter of filterGrowth). That figure times the filter alone, on a view
// that is never shown; what the user waits for is the whole keystroke on a
// shown view: filter, layout and paint (keystrokeOnShownView, and the
// ratio of keystrokeGrowth beside filterGrowth's).
//
// Rebuilds grow the same way: rebuildGrowth and collapsedRebuildGrowth
// rebuild shown views of 1,000 and 10,000 rows, with their groups expanded
// and after Collapse All; 10,000 rows should take at most twelve times as
// long as 1,000 (their ratio counters).
//
// Expand All and clearing the filter lay out and paint every row they bring
// back, with its editor: expandAllGrowth and clearFilterGrowth, in 20
// groups, and their GroupEach forms with a group per parameter; 10,000
// rows should take at most twelve times as long as 1,000 (their ratio
// counters).
//
// Scrolling moves every editor with the viewport's contents, in Qt's own
// code, and shows the editors of the rows it brings into sight:
// scrollGrowth, twenty steps of the wheel down a view of 1,000 and of
// 10,000 rows, the goal the same ratio of at most 12.
#include "foundation/records/paramview.h"
#include "gui/paramview/paramtreewidget.h"
#include "gui/paramview/paramviewwidget.h"
#include "gui/shellwidgets/filterbox.h"
#include "toolkit/widgets/richtextresources.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

using namespace norda::config_toolkit;
using norda::config_toolkit::paramview::ZvParamViewWidget;

namespace {

LvxParamChoiceView benchChoices(bool multiSelect)
{
    LvxParamChoiceView info;
    for (int i = 0; i < 8; ++i)
        info.choices.append(ZvSelectableItem(QStringLiteral("c%1").arg(i), QStringLiteral("Choice %1").arg(i), true,
                                             i % 4, {}, {}));
    info.multiSelect = multiSelect;
    info.emptyAllowed = true;
    return info;
}

// The parameters in 20 groups, or each in a group of its own.
enum class Grouping { TwentyGroups, GroupEach };

std::vector<LvxParamView> benchParams(int count, Grouping grouping = Grouping::TwentyGroups)
{
    std::vector<LvxParamView> params;
    params.reserve(std::size_t(count));
    for (int index = 0; index < count; ++index) {
        const QString id = QStringLiteral("param%1").arg(index);
        const QStringList groups{
            QStringLiteral("Group %1").arg(grouping == Grouping::TwentyGroups ? index % 20 : index)};
        std::optional<LvxParamRangeView> range;
        std::optional<LvxParamChoiceView> choices;
        int type = LvxParamView::String;
        QString value = QStringLiteral("value %1").arg(index);
        switch (index % 6) {
        case 0:
            type = LvxParamView::Boolean;
            value = QStringLiteral("true");
            break;
        case 1:
            type = LvxParamView::Range;
            value = QString::number(index);
            range = LvxParamRangeView(0, "0", 1000000, "1000000", 1, "1", 0);
            break;
        case 2:
            type = LvxParamView::Choice;
            value = QStringLiteral("c3");
            choices = benchChoices(false);
            break;
        case 3:
            type = LvxParamView::Choice;
            value = QStringLiteral("c1;c5");
            choices = benchChoices(true);
            break;
        case 4:
            type = LvxParamView::Signal;
            value = QStringLiteral("c2");
            choices = benchChoices(false);
            break;
        default:
            break;
        }
        const bool editable = index % 5 != 4;
        params.emplace_back(id, QStringLiteral("Parameter %1").arg(index), groups, QString(), value, true, editable,
                            type, std::nullopt, range, choices, std::nullopt, std::nullopt, std::nullopt,
                            std::vector<LvxGotoLocation>{});
    }
    return params;
}

void showParameters(benchmark::State& state)
{
    const std::vector<LvxParamView> params = benchParams(int(state.range(0)));
    ZvParamViewWidget view;
    view.resize(600, 800);
    for (auto _ : state) {
        view.showParameters("dev", "item", "Item", true, params, false);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(showParameters)->Arg(100)->Arg(1000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// Two texts in turn, so that every step changes the filter: one matches a
// choice text of some rows, the other a single row's label.
void applyFilter(benchmark::State& state)
{
    const std::vector<LvxParamView> params = benchParams(int(state.range(0)));
    ZvParamViewWidget view;
    view.resize(600, 800);
    view.showParameters("dev", "item", "Item", true, params, false);
    QCoreApplication::processEvents();
    QLineEdit* filter = view.filterBox()->lineEdit();
    const QString texts[] = {QStringLiteral("choice 7"), QStringLiteral("parameter 12")};
    int step = 0;
    for (auto _ : state) {
        filter->setText(texts[step++ % 2]);
        // Keystrokes come with a turn of the event loop in between; left
        // queued, the tree's posted events would pile up and be measured.
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(applyFilter)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// One keystroke as the user waits for it: the filter, then the event
// loop's turns that lay the tree out and paint the window's backing store.
// The second turn takes what the first one's layout posted.
void typeAndSettle(ZvParamViewWidget& view, const QString& text)
{
    view.filterBox()->lineEdit()->setText(text);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The same two texts in turn, on a view shown as a window.
void keystrokeOnShownView(benchmark::State& state)
{
    ZvParamViewWidget view;
    view.resize(600, 800);
    view.showParameters("dev", "item", "Item", true, benchParams(int(state.range(0))), false);
    view.show();
    QCoreApplication::processEvents();
    const QString texts[] = {QStringLiteral("choice 7"), QStringLiteral("parameter 12")};
    int step = 0;
    for (auto _ : state)
        typeAndSettle(view, texts[step++ % 2]);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(keystrokeOnShownView)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// A view of the benchmark's parameters with the filter box at hand; shown
// as a window when asked.
class FilteredView
{
public:
    explicit FilteredView(int parameterCount, bool shown = false)
    {
        m_view.resize(600, 800);
        m_view.showParameters("dev", "item", "Item", true, benchParams(parameterCount), false);
        if (shown)
            m_view.show();
        QCoreApplication::processEvents();
    }

    // One whole keystroke, filter, layout and paint, in seconds.
    double secondsToSettle(const QString& text)
    {
        const auto start = std::chrono::steady_clock::now();
        typeAndSettle(m_view, text);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // One keystroke's filtering, in seconds; the event loop's turn after it
    // is not counted.
    double secondsToFilter(const QString& text)
    {
        const auto start = std::chrono::steady_clock::now();
        m_view.filterBox()->lineEdit()->setText(text);
        const auto end = std::chrono::steady_clock::now();
        QCoreApplication::processEvents();
        return std::chrono::duration<double>(end - start).count();
    }

private:
    ZvParamViewWidget m_view;
};

using FilterStep = double (FilteredView::*)(const QString&);

// Both sizes in each iteration, so that they share the machine's load: the
// goal's measure is the counter ratio (10,000 rows over 1,000), at most 12.
void measureGrowth(benchmark::State& state, bool shown, FilterStep step)
{
    FilteredView small(1000, shown);
    FilteredView large(10000, shown);
    const QString texts[] = {QStringLiteral("choice 7"), QStringLiteral("parameter 12")};
    double smallSeconds = 0;
    double largeSeconds = 0;
    int turn = 0;
    for (auto _ : state) {
        const QString& text = texts[turn++ % 2];
        // Ten small steps for each large one keep their shares of the
        // iteration alike.
        for (int i = 0; i < 10; ++i)
            smallSeconds += (small.*step)(texts[i % 2]);
        largeSeconds += (large.*step)(text);
    }
    const double runs = double(state.iterations());
    state.counters["small_ms"] = smallSeconds * 1000.0 / (10 * runs);
    state.counters["large_ms"] = largeSeconds * 1000.0 / runs;
    state.counters["ratio"] = 10 * largeSeconds / smallSeconds;
}

void filterGrowth(benchmark::State& state)
{
    measureGrowth(state, false, &FilteredView::secondsToFilter);
}
BENCHMARK(filterGrowth)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// As filterGrowth, but each step the whole keystroke on a shown view.
void keystrokeGrowth(benchmark::State& state)
{
    measureGrowth(state, true, &FilteredView::secondsToSettle);
}
BENCHMARK(keystrokeGrowth)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A shown view rebuilt as the owner rebuilds it after every commit: the
// rebuild, the event loop's turn that runs its deferred step, lays the tree
// out and paints, and the deletion of the rows' old editors.
class RebuiltView
{
public:
    RebuiltView(int parameterCount, bool collapsed)
        : m_params(benchParams(parameterCount))
    {
        m_view.resize(600, 800);
        m_view.showParameters("dev", "item", "Item", true, m_params, false);
        m_view.show();
        QCoreApplication::processEvents();
        // The groups' state is saved with every change and applied by every
        // rebuild.
        (collapsed ? m_view.collapseAllAction() : m_view.expandAllAction())->trigger();
    }

    double secondsToRebuild()
    {
        const auto start = std::chrono::steady_clock::now();
        m_view.showParameters("dev", "item", "Item", true, m_params, false);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    std::vector<LvxParamView> m_params;
    ZvParamViewWidget m_view;
};

// As measureGrowth, for rebuilds: the goal is a ratio (10,000 rows over
// 1,000) of at most 12. The large view is made first: both views share
// the saved state of the groups, and each rebuild applies what the other
// saved last, the same groups of the same names.
void measureRebuildGrowth(benchmark::State& state, bool collapsed)
{
    RebuiltView large(10000, collapsed);
    RebuiltView small(1000, collapsed);
    double smallSeconds = 0;
    double largeSeconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i)
            smallSeconds += small.secondsToRebuild();
        largeSeconds += large.secondsToRebuild();
    }
    const double runs = double(state.iterations());
    state.counters["small_ms"] = smallSeconds * 1000.0 / (10 * runs);
    state.counters["large_ms"] = largeSeconds * 1000.0 / runs;
    state.counters["ratio"] = 10 * largeSeconds / smallSeconds;
}

void rebuildGrowth(benchmark::State& state)
{
    measureRebuildGrowth(state, false);
}
BENCHMARK(rebuildGrowth)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// After Collapse All: every rebuild collapses all groups again.
void collapsedRebuildGrowth(benchmark::State& state)
{
    measureRebuildGrowth(state, true);
}
BENCHMARK(collapsedRebuildGrowth)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A shown view and one step the user waits for on it: the step, then the
// event loop's turns that lay the tree out and paint it. What sets the step
// up is not timed.
class SteppedView
{
public:
    SteppedView(int parameterCount, Grouping grouping)
    {
        m_view.resize(600, 800);
        m_view.showParameters("dev", "item", "Item", true, benchParams(parameterCount, grouping), false);
        m_view.show();
        QCoreApplication::processEvents();
    }

    // From all groups collapsed.
    double secondsToExpandAll()
    {
        m_view.collapseAllAction()->trigger();
        settle();
        return secondsToSettle([this] { m_view.expandAllAction()->trigger(); });
    }

    // From a filter that one row matches, every group expanded.
    double secondsToClearFilter()
    {
        m_view.expandAllAction()->trigger();
        typeAndSettle(m_view, QStringLiteral("parameter 12"));
        return secondsToSettle([this] { m_view.filterBox()->lineEdit()->clear(); });
    }

    // Twenty steps of the wheel down from the top, every group expanded.
    double secondsToScrollDown()
    {
        m_view.expandAllAction()->trigger();
        QScrollBar* bar = m_view.tree()->verticalScrollBar();
        bar->setValue(0);
        settle();
        return secondsToSettle([bar] {
            for (int step = 0; step < 20; ++step) {
                bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                settle();
            }
        });
    }

private:
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    template<typename Step>
    static double secondsToSettle(Step step)
    {
        const auto start = std::chrono::steady_clock::now();
        step();
        settle();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    ZvParamViewWidget m_view;
};

using ViewStep = double (SteppedView::*)();

// As measureGrowth: ten small steps for each large one, the goal a ratio
// (10,000 rows over 1,000) of at most 12.
void measureStepGrowth(benchmark::State& state, Grouping grouping, ViewStep step)
{
    SteppedView small(1000, grouping);
    SteppedView large(10000, grouping);
    double smallSeconds = 0;
    double largeSeconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i)
            smallSeconds += (small.*step)();
        largeSeconds += (large.*step)();
    }
    const double runs = double(state.iterations());
    state.counters["small_ms"] = smallSeconds * 1000.0 / (10 * runs);
    state.counters["large_ms"] = largeSeconds * 1000.0 / runs;
    state.counters["ratio"] = 10 * largeSeconds / smallSeconds;
}

void expandAllGrowth(benchmark::State& state)
{
    measureStepGrowth(state, Grouping::TwentyGroups, &SteppedView::secondsToExpandAll);
}
BENCHMARK(expandAllGrowth)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void expandAllGrowthGroupEach(benchmark::State& state)
{
    measureStepGrowth(state, Grouping::GroupEach, &SteppedView::secondsToExpandAll);
}
BENCHMARK(expandAllGrowthGroupEach)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void clearFilterGrowth(benchmark::State& state)
{
    measureStepGrowth(state, Grouping::TwentyGroups, &SteppedView::secondsToClearFilter);
}
BENCHMARK(clearFilterGrowth)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void clearFilterGrowthGroupEach(benchmark::State& state)
{
    measureStepGrowth(state, Grouping::GroupEach, &SteppedView::secondsToClearFilter);
}
BENCHMARK(clearFilterGrowthGroupEach)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void scrollGrowth(benchmark::State& state)
{
    measureStepGrowth(state, Grouping::TwentyGroups, &SteppedView::secondsToScrollDown);
}
BENCHMARK(scrollGrowth)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

// A widget benchmark needs an application; offscreen, so that a display
// neither is required nor changes the numbers. The row-size debug messages
// would swamp the output.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The view saves its groups' state in the settings at every rebuild:
    // a folder of the run's own, not the user's.
    const QTemporaryDir settingsHome;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsHome.path()));
    QApplication application(argc, argv);
    varentek::lvx::shared_toolkit::installRichTextResourcePolicy();
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
