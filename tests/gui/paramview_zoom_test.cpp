// Zoom helpers: step factors, widget zoom with its limits, the shared
// actions and their tool tip, graphics-view zoom, and the rich-text
// formatter the tool tips go through.
#include "gui/paramview/richtext.h"
#include "gui/paramview/zoomutils.h"

#include <QAction>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QToolBar>
#include <QWidget>

#include <gtest/gtest.h>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::zoomutils;

namespace {

// The step is 1.2 and the result is a factor relative to the natural size, not to the current one.
// The current ratio is snapped to the nearest power of 1.2 before stepping. 144 of 100 is 1.44,
// the second power, so in gives 1.728 and out gives 1.2. 110 of 100 is 1.1, about 0.52 of a step,
// which counts as the first power, so in gives 1.44 and out gives 1.0.
TEST(ZoomStepTest, FactorsSnapToPowersOfTheStep)
{
    struct Case
    {
        QSize current;
        QSize natural;
        double in;
        double out;
    };
    // An empty current or natural size has no usable ratio; both directions then answer the
    // neutral factor 1.0.
    const Case cases[] = {
        {{100, 50}, {100, 50}, 1.2, 0.8333333333333334},
        {{144, 72}, {100, 50}, 1.728, 1.2},
        {{110, 55}, {100, 50}, 1.44, 1.0},
        {{0, 50}, {100, 50}, 1.0, 1.0},
        {{100, 50}, {0, 0}, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current.width() << "x" << c.current.height() << " of "
                                        << c.natural.width() << "x" << c.natural.height());
        EXPECT_NEAR(zoomStepFactor(c.current, c.natural, true), c.in, 1e-12);
        EXPECT_NEAR(zoomStepFactor(c.current, c.natural, false), c.out, 1e-12);
    }
    // At 1.2 a 100x50 size becomes exactly 120x60, while 3x3 would become 3.6x3.6. Whole pixels
    // are not a strict demand, though: the widget test below still steps 100x50 out to 83x42.
    EXPECT_TRUE(isCleanZoomFactor(1.2, {100, 50}));
    EXPECT_FALSE(isCleanZoomFactor(1.2, {3, 3}));
    // When the step is not clean, the next factor stays at 1.0 instead of 1.2.
    EXPECT_DOUBLE_EQ(nextZoomFactor({3, 3}, {3, 3}, true), 1.0);
}

TEST(ZoomWidgetTest, StepsInAndOutAndRefusesWhatItCannotDo)
{
    struct Step
    {
        bool zoomIn;
        // A refused step returns the factor the widget already has, so 8000 of 100 answers 80.0.
        double factor;
        QSize size;
    };
    struct Case
    {
        const char* name;
        QSize start;
        QSize natural;
        bool canIn;
        bool canOut;
        // Steps run in order on one widget, so each starts from the size the previous one left.
        std::vector<Step> steps;
    };
    // Sizes are rounded to the nearest pixel: 100 / 1.2 is 83.33 and 50 / 1.2 is 41.67, hence
    // 83x42. In the last case 80 is about 24.03 steps and snaps to 24, so the refused step would
    // be the 25th power, about 95.4.
    const Case cases[] = {
        {"in and back", {100, 50}, {100, 50}, true, true, {{true, 1.2, {120, 60}}, {false, 1.0, {100, 50}}}},
        {"out", {100, 50}, {100, 50}, true, true, {{false, 0.8333333333333334, {83, 42}}}},
        {"not clean", {3, 3}, {3, 3}, false, false, {{true, 1.0, {3, 3}}}},
        // The formula would turn an empty natural size into inf or NaN.
        {"empty natural size", {100, 50}, {0, 0}, false, false, {{true, 1.0, {100, 50}}, {false, 1.0, {100, 50}}}},
        // One more step would give 9540 x 4770: too big a picture.
        {"beyond the size limit", {8000, 4000}, {100, 50}, false, true, {{true, 80.0, {8000, 4000}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget widget;
        // A fixed size pins minimum and maximum, so a zoom that only called resize() would be
        // clamped back to the start size.
        widget.setFixedSize(c.start);
        // The predicates judge the current size and must be asked before the steps change it.
        EXPECT_EQ(canZoomWidgetIn(&widget, c.natural), c.canIn);
        EXPECT_EQ(canZoomWidgetOut(&widget, c.natural), c.canOut);
        for (const Step& step : c.steps) {
            const double factor = step.zoomIn ? zoomWidgetIn(&widget, c.natural) : zoomWidgetOut(&widget, c.natural);
            EXPECT_NEAR(factor, step.factor, 1e-12);
            EXPECT_EQ(widget.size(), step.size);
        }
    }
    EXPECT_DOUBLE_EQ(zoomWidgetIn(nullptr, {100, 50}), 1.0);
    EXPECT_FALSE(canZoomWidgetIn(nullptr, {100, 50}));
    EXPECT_FALSE(canZoomViewOut(nullptr, {100, 50}));
}

TEST(ZoomActionsTest, TextsKeysToolTipAndSharedIcons)
{
    QWidget parent;
    const QString tail = QStringLiteral(
        "<br><br>You can also press and hold the [<b>Ctrl</b>] key and use the mouse scroll wheel to zoom in and "
        "out.<br><br>If you zoom the image larger than the frame area, you can also press and hold the [<b>Alt</b>] "
        "key with the mouse button to use the pan tool.");
    struct Case
    {
        QAction* action;
        QString text;
        // The name cannot be derived from the text by dropping the ampersand: the fit action has
        // "To" in one and "to" in the other.
        QString name;
        QString statusTip;
        QIcon icon;
        QString key;
    };
    const Case cases[] = {
        {zoomInAction(&parent), "Zoom &In", "Zoom In", "Zoom in to make the diagram bigger.", zoomInIcon(),
         "Ctrl+Alt++"},
        {zoomOutAction(&parent), "Zoom &Out", "Zoom Out", "Zoom out to make the diagram smaller.", zoomOutIcon(),
         "Ctrl+Alt+-"},
        {zoomToFitAction(&parent), "Zoom To &Fit", "Zoom to Fit", "Zoom to fit the diagram into the current view.",
         zoomToFitIcon(), "Ctrl+Alt+0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(c.action->parent(), &parent);
        EXPECT_EQ(c.action->text(), c.text);
        // The key follows the name, before the wheel and pan hints.
        EXPECT_EQ(c.action->toolTip(), c.name + " (" + c.key + ")" + tail);
        EXPECT_EQ(c.action->statusTip(), c.statusTip);
        // Equal cache keys mean both icons share the same data, which comparing two separately
        // loaded pictures would not show.
        EXPECT_EQ(c.action->icon().cacheKey(), c.icon.cacheKey());
        EXPECT_FALSE(c.action->icon().isNull());
        EXPECT_FALSE(c.action->isCheckable());
        EXPECT_EQ(c.action->shortcut(), QKeySequence(c.key));
        // This context fires only while the parent or one of its children has the focus, and only
        // for actions added to that widget, which the next check covers.
        EXPECT_EQ(c.action->shortcutContext(), Qt::WidgetWithChildrenShortcut);
        EXPECT_TRUE(parent.actions().contains(c.action));
    }
    EXPECT_EQ(zoomInAction(&parent)->icon().cacheKey(), cases[0].icon.cacheKey());
}

class ZoomViewTest : public ::testing::Test
{
protected:
    ZoomViewTest()
        : m_view(&m_scene)
    {
        // The scene is wider than the 240 pixel view, so a fit has to shrink it below 1.0. The
        // tests rely on that to tell a fitted view from an untouched one.
        m_scene.setSceneRect(0, 0, 400, 200);
        m_view.resize(240, 180);
    }

    // The view is built on the scene's address, so the scene must be declared first; it then also
    // outlives the view.
    QGraphicsScene m_scene;
    QGraphicsView m_view;
};

TEST_F(ZoomViewTest, ScalesByTheStep)
{
    zoomIn(&m_view);
    EXPECT_DOUBLE_EQ(m_view.transform().m11(), 1.2);
    EXPECT_EQ(scaledSceneSize(&m_view), QSize(480, 240));
    zoomOut(&m_view);
    EXPECT_NEAR(m_view.transform().m11(), 1.0, 1e-12);
    EXPECT_TRUE(canZoomViewIn(&m_view, {400, 200}));
    zoomIn(nullptr);
    zoomToFit(nullptr);
    zoomToFitLater(nullptr);
}

TEST_F(ZoomViewTest, FitRestoresOnlyThePoliciesItChanged)
{
    const Qt::ScrollBarPolicy policies[] = {Qt::ScrollBarAsNeeded, Qt::ScrollBarAlwaysOn, Qt::ScrollBarAlwaysOff};
    for (const Qt::ScrollBarPolicy horizontal : policies) {
        for (const Qt::ScrollBarPolicy vertical : policies) {
            SCOPED_TRACE(testing::Message() << horizontal << " " << vertical);
            // Without the reset, the scale left by the previous pass would satisfy the last check
            // even if this fit did nothing.
            m_view.resetTransform();
            m_view.setHorizontalScrollBarPolicy(horizontal);
            m_view.setVerticalScrollBarPolicy(vertical);
            zoomToFit(&m_view);
            EXPECT_EQ(m_view.horizontalScrollBarPolicy(), horizontal);
            EXPECT_EQ(m_view.verticalScrollBarPolicy(), vertical);
            EXPECT_NE(m_view.transform().m11(), 1.0);
        }
    }
}

TEST_F(ZoomViewTest, ToolBarDrivesTheView)
{
    QWidget parent;
    QToolBar* bar = zoomToolBar(&parent, &m_view);
    ASSERT_EQ(bar->actions().size(), 3);
    EXPECT_EQ(bar->iconSize(), QSize(16, 16));
    EXPECT_EQ(bar->focusPolicy(), Qt::StrongFocus);
    // The toolbar's order is in, out, fit, and the indexes here depend on it.
    bar->actions()[0]->trigger();
    EXPECT_DOUBLE_EQ(m_view.transform().m11(), 1.2);
    bar->actions()[1]->trigger();
    EXPECT_NEAR(m_view.transform().m11(), 1.0, 1e-12);
    // The fit waits for the event loop.
    bar->actions()[2]->trigger();
    EXPECT_NEAR(m_view.transform().m11(), 1.0, 1e-12);
    QCoreApplication::processEvents();
    EXPECT_NE(m_view.transform().m11(), 1.0);
}

TEST_F(ZoomViewTest, InitialFitHappensOnceAfterTheFirstShow)
{
    new LvxInitialZoomToFitFilter(&m_view);
    QCoreApplication::processEvents();
    // Pending events alone must not cause a fit; the filter waits for the view to be shown.
    EXPECT_DOUBLE_EQ(m_view.transform().m11(), 1.0);
    m_view.show();
    QCoreApplication::processEvents();
    const double fitted = m_view.transform().m11();
    EXPECT_NE(fitted, 1.0);
    // Later shows leave the user's zoom alone.
    zoomIn(&m_view);
    m_view.hide();
    m_view.show();
    QCoreApplication::processEvents();
    // A second fit would have brought the scale back to the fitted value and lost the extra 1.2.
    EXPECT_DOUBLE_EQ(m_view.transform().m11(), fitted * 1.2);
}

TEST(RichTextTest, PlainTextIsEscapedAndWrapped)
{
    struct Case
    {
        QString text;
        QString expected;
    };
    // Empty text stays empty without a body element, a lone less-than sign is escaped, and text
    // that already holds markup passes through unchanged.
    const Case cases[] = {
        {"", ""},
        {"a < b", "<body>a &lt; b</body>"},
        {"<b>bold</b> text", "<b>bold</b> text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(paramview::toRichText(c.text), c.expected);
    }
}

} // namespace
