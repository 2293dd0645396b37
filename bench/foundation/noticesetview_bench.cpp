// Filling the notice list with 1,000 and with 10,000 notices, a third of
// them with fix-its, under the offscreen platform. Each fill also disposes
// of the rows and fix buttons of the one before. The rows are created,
// sorted and filtered once per fill, so ten times the notices should take
// at most about fifteen times as long (see the complexity line).
//
// refillGrowth refills shown lists of 1,000 and 10,000 notices that all have
// fix-its, as the window does after every edit: 10,000 should take at most
// twelve times as long as 1,000 (its ratio counter).
#include "foundation/records/location.h"
#include "foundation/records/notice.h"
#include "foundation/records/noticefixup.h"
#include "foundation/records/noticetype.h"
#include "foundation/widgets/noticesetview.h"
#include "toolkit/widgets/richtextresources.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>

using namespace norda::config_toolkit;

namespace {

class NoFixup : public ZvNoticeFixup
{
public:
    explicit NoFixup(QString text) : m_text(std::move(text)) {}
    void apply(std::unique_ptr<ZvLocation> &&) override {}
    QString description() const override { return m_text; }
    bool isEqual(const ZvNoticeFixup &other) const override { return other.description() == m_text; }

private:
    QString m_text;
};

// A third of the notices have fix-its, unless every one is to have them.
ZvNotices benchNotices(int count, bool allWithFixups = false)
{
    const std::array<const ZvNoticeType *, 4> types{&errorNoticeType(), &warningNoticeType(), &taskNoticeType(),
                                                    &infoNoticeType()};
    const ZvNoticeFixups fixups{std::make_shared<NoFixup>("Enable the clock"),
                                std::make_shared<NoFixup>("Remove the assignment")};
    ZvNotices notices;
    notices.reserve(count);
    for (int index = 0; index < count; ++index) {
        const QString place = QStringLiteral("pin %1").arg(index % 97);
        notices.append(ZvNotice(*types[std::size_t(index % 4)],
                                std::make_shared<ZvLocationInfoLocation>("dev", place, "", "", place),
                                QStringLiteral("Signal %1 conflicts with item %2 on this pin.")
                                    .arg(QString::number(index), QString::number(index % 13)),
                                allWithFixups || index % 3 == 0 ? fixups : ZvNoticeFixups()));
    }
    return notices;
}

void fillNoticeSetView(benchmark::State &state)
{
    const ZvNotices notices = benchNotices(int(state.range(0)));
    ZvNoticeSetView view;
    for (const ZvNoticeType *type : {&errorNoticeType(), &warningNoticeType(), &taskNoticeType(), &infoNoticeType()})
        view.addFilterAction(*type);
    view.resize(800, 400);
    for (auto _ : state) {
        view.fill(notices);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(fillNoticeSetView)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// A shown list refilled as the window refills it after every edit, every
// notice with a fix button: the fill, the event loop's turn that lays the
// list out and paints it, and the deletion of the old rows' buttons.
class RefilledView
{
public:
    explicit RefilledView(int noticeCount)
        : m_notices(benchNotices(noticeCount, true))
    {
        for (const ZvNoticeType *type :
             {&errorNoticeType(), &warningNoticeType(), &taskNoticeType(), &infoNoticeType()})
            m_view.addFilterAction(*type);
        m_view.resize(800, 400);
        m_view.fill(m_notices);
        m_view.show();
        QCoreApplication::processEvents();
    }

    double secondsToRefill()
    {
        const auto start = std::chrono::steady_clock::now();
        m_view.fill(m_notices);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    ZvNotices m_notices;
    ZvNoticeSetView m_view;
};

// Both sizes in each iteration, so that they share the machine's load; ten
// small refills for each large one keep their shares alike. The goal is the
// ratio counter (10,000 notices over 1,000): at most 12.
void refillGrowth(benchmark::State &state)
{
    RefilledView small(1000);
    RefilledView large(10000);
    double smallSeconds = 0;
    double largeSeconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i)
            smallSeconds += small.secondsToRefill();
        largeSeconds += large.secondsToRefill();
    }
    const double runs = double(state.iterations());
    state.counters["small_ms"] = smallSeconds * 1000.0 / (10 * runs);
    state.counters["large_ms"] = largeSeconds * 1000.0 / runs;
    state.counters["ratio"] = 10 * largeSeconds / smallSeconds;
}
BENCHMARK(refillGrowth)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
