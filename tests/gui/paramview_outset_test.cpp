// The framed outset panel and its parts: the embedded scroll area's wheel
// hand-over, the fold header bar, and the panel's sizes, zoom and state.
#include "gui/paramview/embeddedscrollarea.h"
#include "gui/paramview/foldheaderbar.h"
#include "gui/paramview/framedoutsetparamwidget.h"
#include "gui/paramview/outsetparamwidgets.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::paramview;
using norda::base_configurator::LvxFramedOutsetParamWidget;

namespace {

// A wheel turn over the widget's centre, passed up its parents until one
// takes it, as the application does with a turn of the real wheel (an event
// sent by hand would stay with its receiver).
bool turnWheel(QWidget* widget, int deltaY, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The climb keeps this point in the coordinates of the widget that gets the event next, while
    // the global position stays the same throughout.
    QPointF local = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(local);
    for (QWidget* receiver = widget; receiver; receiver = receiver->parentWidget()) {
        QWheelEvent wheel(local, global, QPoint(), QPoint(0, deltaY), Qt::NoButton, modifiers, Qt::NoScrollPhase,
                          false);
        // A new QWheelEvent counts as accepted. Without this, a receiver that leaves the event
        // alone would look as if it had taken it, and the climb would stop there.
        wheel.ignore();
        QApplication::sendEvent(receiver, &wheel);
        if (wheel.isAccepted())
            return true;
        // The climb ends at the window even if that window has a parent widget. The check has to
        // precede the next step, because the position of a window is not given in a parent's
        // coordinates.
        if (receiver->isWindow())
            break;
        // pos() is relative to the parent, so adding it moves the point into the parent's
        // coordinates: (90, 75) in a child at (0, 300) becomes (90, 375).
        local += receiver->pos();
    }
    // False means that no widget up to and including the window wanted the turn.
    return false;
}

// --- Embedded scroll area -------------------------------------------------

TEST(EmbeddedScrollAreaTest, PassesTheWheelOnOnlyPastTheEndOfItsBar)
{
    // Which of the two scroll bars has to change its value; None means that both stay where they
    // are.
    enum class Moved { None, Inner, Outer };
    // Where the inner bar stands before the turn. NoBar stands for content low enough to fit, so
    // there is nothing to scroll.
    enum Position { Top, Middle, Bottom, NoBar };
    // Two deliveries: over the content, passed up through the viewport as
    // the wheel delivers it, and sent to the area itself as a parent
    // handing a wheel event on does (such an event goes no further).
    struct Case
    {
        const char* name;
        Position position;
        int delta;
        bool ctrl;
        Moved overContent;
        Moved sentToArea;
    };
    // A delta of 120 is one notch upwards and lowers a bar's value; -120 raises it. At the top an
    // upward turn is therefore of no use to the inner bar, and at the bottom a downward one.
    const Case cases[] = {
        {"top, up", Top, 120, false, Moved::Outer, Moved::Outer},
        {"top, down: the inner panel scrolls itself", Top, -120, false, Moved::Inner, Moved::Inner},
        {"middle, up", Middle, 120, false, Moved::Inner, Moved::Inner},
        {"middle, down", Middle, -120, false, Moved::Inner, Moved::Inner},
        {"bottom, up", Bottom, 120, false, Moved::Inner, Moved::Inner},
        {"bottom, down", Bottom, -120, false, Moved::Outer, Moved::Outer},
        {"no bar, up", NoBar, 120, false, Moved::Outer, Moved::Outer},
        {"no bar, down", NoBar, -120, false, Moved::Outer, Moved::Outer},
        // Ctrl: the area never hands the turn on itself; what it cannot use
        // goes on up the parents only when the wheel delivers it.
        {"ctrl, top, up", Top, 120, true, Moved::Outer, Moved::None},
        {"ctrl, top, down", Top, -120, true, Moved::Inner, Moved::Inner},
        {"ctrl, middle, up", Middle, 120, true, Moved::Inner, Moved::Inner},
        {"ctrl, bottom, down", Bottom, -120, true, Moved::Outer, Moved::None},
        {"ctrl, no bar", NoBar, 120, true, Moved::Outer, Moved::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own widgets. The outer area takes over the page, and the inner area
        // and its content hang below that page, so all of them go when the case ends.
        QScrollArea outer;
        outer.resize(220, 220);
        auto* page = new QWidget;
        // Far higher than the outer area's 220, so that the outer bar has a range to move in.
        page->resize(200, 1000);
        auto* inner = new LvxEmbeddedScrollArea(page);
        inner->setGeometry(0, 300, 180, 150);
        auto* content = new QWidget;
        // The inner area is 150 high: content of 100 fits and needs no bar, content of 600 does
        // not.
        content->resize(150, c.position == NoBar ? 100 : 600);
        inner->setWidget(content);
        outer.setWidget(page);
        outer.show();
        // Showing and layout must be done before the bars have their ranges; the maximum values
        // read below depend on it.
        QApplication::processEvents();
        // Half way down, the outer bar can move in both directions, so a value that stays the same
        // means the turn did not reach it and not that the bar was at its end.
        outer.verticalScrollBar()->setValue(outer.verticalScrollBar()->maximum() / 2);
        QScrollBar* innerBar = inner->verticalScrollBar();
        ASSERT_EQ(innerBar->isVisible(), c.position != NoBar);
        // Middle and NoBar share the last branch. Without a bar the range is empty, so the start
        // is simply its minimum.
        const int innerStart = c.position == Top      ? innerBar->minimum()
                               : c.position == Bottom ? innerBar->maximum()
                                                      : innerBar->maximum() / 2;
        const int outerStart = outer.verticalScrollBar()->value();
        const Qt::KeyboardModifiers modifiers = c.ctrl ? Qt::ControlModifier : Qt::NoModifier;
        // The modifiers inside a hand-made wheel event do not change what
        // QApplication::keyboardModifiers() returns. The key press sets that state too, so code
        // asking either source sees Ctrl.
        if (c.ctrl)
            QTest::keyPress(&outer, Qt::Key_Control, Qt::ControlModifier);

        for (const bool direct : {false, true}) {
            SCOPED_TRACE(direct ? "sent to the area" : "over the content");
            // Both deliveries use the same widgets, so each bar goes back to its start before the
            // next turn; otherwise the second would begin where the first ended.
            innerBar->setValue(innerStart);
            outer.verticalScrollBar()->setValue(outerStart);
            if (direct) {
                // This event goes to the area alone and is not passed to parents afterwards. If
                // the outer bar moves here, the area itself must have handed the turn on.
                QWheelEvent wheel(QPointF(10, 10), inner->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, c.delta),
                                  Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
                QApplication::sendEvent(inner, &wheel);
            } else {
                turnWheel(content, c.delta, modifiers);
            }
            const Moved expected = direct ? c.sentToArea : c.overContent;
            // Each line compares two truths, so it fails when the bar moves unexpectedly as well
            // as when it fails to move. The direction of the move is not checked.
            EXPECT_EQ(innerBar->value() != innerStart, expected == Moved::Inner);
            EXPECT_EQ(outer.verticalScrollBar()->value() != outerStart, expected == Moved::Outer);
        }
        if (c.ctrl)
            QTest::keyRelease(&outer, Qt::Key_Control);
        // A Ctrl key left down would change the meaning of the turns in the next case and in later
        // tests, so the test stops here.
        ASSERT_EQ(QApplication::keyboardModifiers(), Qt::NoModifier);
    }
}

TEST(EmbeddedScrollAreaTest, WithoutEnclosingAreaActsAsAPlainOne)
{
    // With no parent there is no outer area to receive what this one cannot use.
    LvxEmbeddedScrollArea area;
    auto* content = new QWidget;
    content->resize(150, 600);
    area.setWidget(content);
    area.resize(180, 150);
    area.show();
    QApplication::processEvents();
    QScrollBar* bar = area.verticalScrollBar();
    // At the lower end the downward turn has nowhere to go: the bar must stay put and the missing
    // outer area must do no harm.
    bar->setValue(bar->maximum());
    turnWheel(content, -120);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The way back up still works, which also proves that the turns reach the area and that the
    // check before this one means something.
    turnWheel(content, 120);
    EXPECT_LT(bar->value(), bar->maximum());
}

// --- Fold header bar ------------------------------------------------------

TEST(FoldHeaderBarTest, FoldsOnceAndReportsEachChange)
{
    LvxFoldUnfoldHeaderBar bar("Pins", 30);
    QSignalSpy spy(&bar, &LvxFoldUnfoldHeaderBar::toggleFold);
    // The second constructor argument is the height that the size hint must report.
    EXPECT_EQ(bar.sizeHint().height(), 30);
    EXPECT_TRUE(bar.glyph()->isExpanded());
    // The second request finds the bar folded already and must not emit again: the spy holds one
    // signal after two calls.
    bar.onFoldRequested();
    bar.onFoldRequested();
    ASSERT_EQ(spy.size(), 1);
    // The signal carries the new state, true for folded and false for expanded.
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_FALSE(bar.glyph()->isExpanded());
    // The same rule holds the other way: two calls add one signal, which makes two in all.
    bar.onExpandRequested();
    bar.onExpandRequested();
    ASSERT_EQ(spy.size(), 2);
    EXPECT_FALSE(spy.at(1).at(0).toBool());
    EXPECT_TRUE(bar.glyph()->isExpanded());
}

TEST(FoldHeaderBarTest, AnyButtonOnTheGlyphFoldsTheTitleDoesNothing)
{
    struct Case
    {
        const char* name;
        bool onGlyph;
        Qt::MouseButton button;
        bool folds;
    };
    const Case cases[] = {
        {"left on glyph", true, Qt::LeftButton, true},
        {"right on glyph", true, Qt::RightButton, true},
        {"middle on glyph", true, Qt::MiddleButton, true},
        {"left on title", false, Qt::LeftButton, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LvxFoldUnfoldHeaderBar bar("Pins", 30);
        bar.show();
        QSignalSpy spy(&bar, &LvxFoldUnfoldHeaderBar::toggleFold);
        // The cast gives both branches of the condition the common type QWidget*. A press without
        // a release is enough to fold.
        QTest::mousePress(c.onGlyph ? static_cast<QWidget*>(bar.glyph()) : bar.titleLabel(), c.button);
        EXPECT_EQ(bar.isFolded(), c.folds);
        // Counting the signals as well makes sure that a press on the title is not reported as a
        // change.
        EXPECT_EQ(spy.size(), c.folds ? 1 : 0);
    }
}

// --- Framed outset panel ----------------------------------------------------

class FramedOutsetPanelTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes into a folder
    // that was not created.
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    // The file name comes from the size, so asking twice for the same size writes the same file
    // again with the same content.
    QString writePng(QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(200, 80, 40));
        const QString file = m_folder.filePath(QStringLiteral("%1x%2.png").arg(size.width()).arg(size.height()));
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(image.save(file, "PNG"));
        return file;
    }

    // A shown panel of the given width around a picture of the given size.
    std::unique_ptr<LvxFramedOutsetParamWidget> imagePanel(QSize picture, int width,
                                                           std::optional<int> availableHeight = std::nullopt)
    {
        // Each call replaces m_content. After a second panel has been made, the picture of the
        // first can no longer be reached through it.
        m_content = new LvxOutsetParamImageWidget(writePng(picture));
        auto panel = std::make_unique<LvxFramedOutsetParamWidget>("Clock tree", m_content);
        // Set before the panel is shown, so that its first layout already respects the limit.
        if (availableHeight)
            panel->setAvailableHeight(*availableHeight);
        panel->resize(width, 600);
        panel->show();
        QApplication::processEvents();
        return panel;
    }

    // Adds up the real heights of the header bar and, if there is one, the tool bar. It does not
    // ask the panel, so the result can be held against chromeHeight(). The panel must have been
    // shown and laid out.
    static int measuredChrome(const LvxFramedOutsetParamWidget& panel)
    {
        int chrome = panel.findChild<LvxFoldUnfoldHeaderBar*>()->height();
        if (const QToolBar* bar = panel.findChild<QToolBar*>())
            chrome += bar->height();
        return chrome;
    }

    // Left and right edges of two nested frames, the scroll area's and that of the widget around
    // it. If each is 1 wide, the total is 2 * (1 + 1) = 4. The cast requires the area's parent to
    // be a QFrame.
    static int measuredFrameTotal(const LvxFramedOutsetParamWidget& panel)
    {
        const auto* area = panel.findChild<LvxEmbeddedScrollArea*>();
        return 2 * (area->frameWidth() + static_cast<QFrame*>(area->parentWidget())->frameWidth());
    }

    // Actions are found by their place in the tool bar: index 0 zooms in, and index 2 is enabled
    // only once the picture has been enlarged. The panel must have a tool bar, so this cannot be
    // used with label content.
    static QAction* zoomAction(const LvxFramedOutsetParamWidget& panel, int index)
    {
        return panel.findChild<QToolBar*>()->actions().at(index);
    }

    QTemporaryDir m_folder;
    LvxOutsetParamImageWidget* m_content = nullptr;
};

TEST_F(FramedOutsetPanelTest, LabelContentGetsNoZoomBar)
{
    auto* label = new LvxOutsetParamLabelWidget("Image not found: pins.png");
    LvxFramedOutsetParamWidget panel("Pins", label);
    panel.resize(300, 200);
    panel.show();
    EXPECT_EQ(panel.findChild<QToolBar*>(), nullptr);
    const QSize before = label->size();
    // Nothing on the way up takes the Ctrl turn, and neither the factor nor the label changes.
    EXPECT_FALSE(turnWheel(&panel, 120, Qt::ControlModifier));
    EXPECT_DOUBLE_EQ(panel.zoomFactor(), 1.0);
    EXPECT_EQ(label->size(), before);
    // The filter looks for part of the title and ignores case: "pIn" is found in "Pins".
    EXPECT_TRUE(panel.matchesFilter("pIn"));
    EXPECT_FALSE(panel.matchesFilter("clock"));
}

TEST_F(FramedOutsetPanelTest, ContentIsClampedToTheAvailableHeight)
{
    // 404 is 400 for the picture plus 4 for the frames, so the width alone would allow the full
    // size and only the height of 300 limits it.
    auto panel = imagePanel(QSize(400, 400), 404, 300);
    const int chrome = measuredChrome(*panel);
    ASSERT_EQ(chrome, panel->chromeHeight());
    ASSERT_EQ(measuredFrameTotal(*panel), 4);
    // The picture wants 400 x 400 at this width; only 300 - chrome is free.
    EXPECT_EQ(panel->sizeForWidth(404), QSize(404, 300));
    // The picture keeps its proportions, so the height limit narrows it as well. With a chrome of
    // 60, for example, the square would shrink to 240 x 240.
    EXPECT_EQ(m_content->size(), QSize(300 - chrome, 300 - chrome));

    panel->onFoldRequested();
    EXPECT_TRUE(panel->isFolded());
    // Folded, the panel is as high as its header bar; the tool bar no longer counts. Both ways of
    // asking for the size must agree on this.
    EXPECT_EQ(panel->sizeHint().height(), panel->findChild<LvxFoldUnfoldHeaderBar*>()->height());
    EXPECT_EQ(panel->sizeForWidth(404).height(), panel->findChild<LvxFoldUnfoldHeaderBar*>()->height());
}

TEST_F(FramedOutsetPanelTest, ControlledWidthLessTheFramesReachesTheContent)
{
    auto panel = imagePanel(QSize(200, 100), 300);
    panel->setControlledWidth(500);
    // The content is told the width that is left inside the frames, here 500 - 4 = 496.
    EXPECT_EQ(m_content->controlledWidth(), 500 - measuredFrameTotal(*panel));
    EXPECT_EQ(panel->sizeHint().width(), 500);
    // Zooming enlarges the picture inside the panel, but the width the panel asks for stays the
    // controlled one.
    panel->setZoomFactor(1.44);
    EXPECT_EQ(panel->sizeHint().width(), 500);
}

TEST_F(FramedOutsetPanelTest, CtrlWheelZoomsInStepsUpToTheSizeLimit)
{
    struct Case
    {
        const char* name;
        QSize picture;
        int panelWidth;
        bool canZoomIn;
    };
    const Case cases[] = {
        {"room to zoom", QSize(200, 100), 304, true},
        // Fit at 7000 wide: one step more would be 8400 wide. A flat picture
        // keeps the pixmaps drawn at that width small.
        {"beyond the size limit", QSize(700, 10), 7004, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = imagePanel(c.picture, c.panelWidth);
        int resizes = 0;
        // Counts how often the panel asks its surroundings for a new layout.
        panel->resizeRequested = [&resizes] { ++resizes; };
        const QSize fit = m_content->size();
        // The picture fills the width inside the frames: 304 - 4 = 300, which makes a 200 x 100
        // picture 300 x 150.
        ASSERT_EQ(fit.width(), c.panelWidth - 4);
        EXPECT_EQ(zoomAction(*panel, 0)->isEnabled(), c.canZoomIn);
        EXPECT_FALSE(zoomAction(*panel, 2)->isEnabled());

        // The turn counts as taken even at the size limit, so it does not go on to whatever
        // encloses the panel.
        EXPECT_TRUE(turnWheel(panel.get(), 120, Qt::ControlModifier));
        if (c.canZoomIn) {
            EXPECT_NEAR(panel->zoomFactor(), 1.2, 1e-12);
            // One step multiplies both sides by 1.2, so 300 x 150 becomes 360 x 180.
            EXPECT_EQ(m_content->size(), QSize(qRound(fit.width() * 1.2), qRound(fit.height() * 1.2)));
            EXPECT_TRUE(zoomAction(*panel, 2)->isEnabled());
        } else {
            EXPECT_EQ(m_content->size(), fit);
        }
        // Exactly one request in both cases: the turn that leaves the size alone asks for a layout
        // too.
        EXPECT_EQ(resizes, 1);

        EXPECT_TRUE(turnWheel(panel.get(), -120, Qt::ControlModifier));
        // A step back divides by 1.2. From 1.2 that gives 1.0; in the limited case the factor was
        // still 1.0, so it gives 1 / 1.2 = 0.8333.
        EXPECT_NEAR(panel->zoomFactor(), c.canZoomIn ? 1.0 : 0.8333333333333334, 1e-12);
        // A turn without vertical movement is no step and is left to others.
        EXPECT_FALSE(turnWheel(panel.get(), 0, Qt::ControlModifier));
    }
}

TEST_F(FramedOutsetPanelTest, CtrlWheelOverThePictureZoomsInsteadOfScrollingThePage)
{
    QScrollArea page;
    page.resize(320, 200);
    auto* column = new QWidget;
    column->resize(300, 1200);
    m_content = new LvxOutsetParamImageWidget(writePng(QSize(200, 100)));
    auto* panel = new LvxFramedOutsetParamWidget("Clock tree", m_content, column);
    // 304 wide as in the step test, and placed so that the page has to scroll to bring it into
    // view.
    panel->setGeometry(0, 300, 304, 250);
    page.setWidget(column);
    page.show();
    QApplication::processEvents();
    // Away from both ends, so that an upward turn could move the page if it got there.
    page.verticalScrollBar()->setValue(200);
    QTest::keyPress(&page, Qt::Key_Control, Qt::ControlModifier);
    turnWheel(m_content, 120, Qt::ControlModifier);
    // Ctrl is released before the second turn, which must count as a plain one.
    QTest::keyRelease(&page, Qt::Key_Control);
    EXPECT_NEAR(panel->zoomFactor(), 1.2, 1e-12);
    // The value is unchanged because the panel took the turn before the climb reached the page.
    EXPECT_EQ(page.verticalScrollBar()->value(), 200);
    // Without Ctrl the turn scrolls the page.
    turnWheel(m_content, 120);
    EXPECT_LT(page.verticalScrollBar()->value(), 200);
}

TEST_F(FramedOutsetPanelTest, DisplayStateRoundTrips)
{
    auto panel = imagePanel(QSize(200, 100), 304);
    // Two steps make 1.2 * 1.2 = 1.44, a factor that a fresh panel cannot have by chance.
    zoomAction(*panel, 0)->trigger();
    zoomAction(*panel, 0)->trigger();
    panel->onFoldRequested();
    const auto state = panel->saveDisplayState();

    auto restored = imagePanel(QSize(200, 100), 304);
    int resizes = 0;
    restored->resizeRequested = [&resizes] { ++resizes; };
    restored->restoreDisplayState(state);
    EXPECT_TRUE(restored->isFolded());
    EXPECT_NEAR(restored->zoomFactor(), 1.44, 1e-12);
    // At least one request: fold and zoom may each ask for a layout, and the test leaves the
    // number open.
    EXPECT_GE(resizes, 1);

    // Another member type's state changes nothing.
    class OtherState : public ILvxVerticalContainerMemberWidget::DisplayState
    {
    };
    // Expanded at 1.44 is neither the saved state nor that of a new panel, so applying the wrong
    // state or a null one would show up as a change.
    restored->onExpandRequested();
    restored->restoreDisplayState(std::make_shared<OtherState>());
    restored->restoreDisplayState(nullptr);
    EXPECT_FALSE(restored->isFolded());
    EXPECT_NEAR(restored->zoomFactor(), 1.44, 1e-12);
}

TEST_F(FramedOutsetPanelTest, CastsByNameAnswerTheTwoDirectInterfaces)
{
    auto panel = imagePanel(QSize(20, 10), 100);
    EXPECT_NE(panel->qt_metacast("ILvxVerticalContainerMemberWidget"), nullptr);
    EXPECT_NE(panel->qt_metacast("LvxResizeRequestedObservable"), nullptr);
    // The panel does filter and follow a controlled width, as other tests show, but a cast by
    // these two names must yield null.
    EXPECT_EQ(panel->qt_metacast("ILvxFilterable"), nullptr);
    EXPECT_EQ(panel->qt_metacast("ILvxWidthControlledWidget"), nullptr);
}

} // namespace
