// Filling the notice list with 1,000 and with 10,000 notices, a third of
// them with fix-its, under the offscreen platform. Each fill also disposes
// of the rows and fix buttons of the one before. The rows are created,
// sorted and filtered once per fill, so ten times the notices should take
// at most about fifteen times as long (see the complexity line).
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

ZvNotices benchNotices(int count)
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
                                index % 3 == 0 ? fixups : ZvNoticeFixups()));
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
