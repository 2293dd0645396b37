// Scenes of the notice list: refilled, as the window refills it after every
// edit, with fix buttons on the rows whose notices offer fix-its.
#include "foundation/records/location.h"
#include "foundation/records/notice.h"
#include "foundation/records/noticefixup.h"
#include "foundation/records/noticetype.h"
#include "foundation/widgets/noticesetview.h"
#include "tools/widgetshots/scene.h"

#include <memory>

namespace lvx::widgetshots {

namespace {

using namespace norda::config_toolkit;

class SceneFixup : public ZvNoticeFixup
{
public:
    explicit SceneFixup(QString text)
        : m_text(std::move(text))
    {}
    void apply(std::unique_ptr<ZvLocation>&&) override {}
    QString description() const override { return m_text; }
    // Equality goes by text alone, so the separately made "Enable the clock" fix-ups of two
    // notices count as equal.
    bool isEqual(const ZvNoticeFixup& other) const override { return other.description() == m_text; }

private:
    QString m_text;
};

ZvNotice sceneNotice(const ZvNoticeType& type, const QString& place, const QString& message, bool withFixups)
{
    // Both fix-ups are made anew on each call, even when withFixups is false and an empty set is
    // passed on instead.
    const ZvNoticeFixups fixups{std::make_shared<SceneFixup>(QStringLiteral("Enable the clock")),
                                std::make_shared<SceneFixup>(QStringLiteral("Remove the assignment"))};
    return ZvNotice(type, std::make_shared<ZvLocationInfoLocation>("dev", place, "", "", place), message,
                    withFixups ? fixups : ZvNoticeFixups());
}

// Filled once with other notices, then with the scene's: the second fill
// must leave nothing of the first.
std::unique_ptr<QWidget> refilledNoticeList()
{
    auto view = std::make_unique<ZvNoticeSetView>();
    for (const ZvNoticeType* type : {&errorNoticeType(), &warningNoticeType(), &taskNoticeType(), &infoNoticeType()})
        view->addFilterAction(*type);
    ZvNotices first;
    // Twelve rows, PA0 to PA11, against four in the second fill: a row or button left over from
    // here would stand out below the new ones.
    for (int index = 0; index < 12; ++index)
        first.append(sceneNotice(errorNoticeType(), QStringLiteral("PA%1").arg(index),
                                 QStringLiteral("Stale notice %1.").arg(index), true));
    view->fill(first);
    // One notice of each filtered type: the first two carry fix-ups and the last two do not, and
    // the warning's text is long enough to test the row's width.
    view->fill({
        sceneNotice(errorNoticeType(), QStringLiteral("UART 0"), QStringLiteral("The baud rate cannot be reached."),
                    true),
        sceneNotice(warningNoticeType(), QStringLiteral("SPI 1"),
                    QStringLiteral("The clock is above the recommended limit for the attached flash memory, which "
                                   "may fail to answer at this rate."),
                    true),
        sceneNotice(taskNoticeType(), QStringLiteral("Pins"), QStringLiteral("Assign a pin to the chip select."),
                    false),
        sceneNotice(infoNoticeType(), QStringLiteral("Clocks"), QStringLiteral("The PLL runs from the crystal."),
                    false),
    });
    return view;
}

} // namespace

void registerNoticeListScenes(SceneRegistry& registry)
{
    registry.add({QStringLiteral("noticelist-refilled"), QSize(620, 220), refilledNoticeList});
}

} // namespace lvx::widgetshots
