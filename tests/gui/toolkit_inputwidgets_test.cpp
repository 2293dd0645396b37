// The toolkit's line edit with button, filter boxes, key-switching tree and
// combo box: keys, wheel, clearing and the unique-item search.
#include "support/gui/windowwait.h"
#include "tests/gui/iconimages.h"
#include "tests/gui/wheelcountingwidget.h"
#include "toolkit/widgets/filterbox.h"
#include "toolkit/widgets/keyswitchabletreewidget.h"
#include "toolkit/widgets/lvxcombobox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace varentek::lvx::shared_toolkit;

namespace {

TEST(ToolkitLineEditWithButton, LooksLikeOneField)
{
    // The outer widget carries the frame and fills the background with the edit's own colour role,
    // while the edit has no frame and the button is flat until hovered. With no spacing or margins
    // between them, the two read as one control.
    LineEditWithButton field;
    EXPECT_EQ(field.frameStyle(), 6);
    EXPECT_FALSE(field.lineEdit()->hasFrame());
    EXPECT_TRUE(field.button()->autoRaise());
    EXPECT_TRUE(field.autoFillBackground());
    EXPECT_EQ(field.backgroundRole(), field.lineEdit()->backgroundRole());
    auto* layout = qobject_cast<QHBoxLayout*>(field.layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->indexOf(field.lineEdit()), 0);
    EXPECT_EQ(layout->indexOf(field.button()), 1);
    EXPECT_EQ(layout->spacing(), 0);
    EXPECT_EQ(layout->contentsMargins(), QMargins());
}

TEST(ToolkitFilterBox, ReportsEveryChangeAndClearsOnlyWhatIsThere)
{
    FilterBox box;
    // The children are found by object name and must be the very objects that the accessors
    // return, so the tests and the accessors cannot drift to different widgets.
    auto* edit = box.findChild<QLineEdit*>("TEST_FILTER");
    auto* clear = box.findChild<QToolButton*>("TEST_CLEAR_BUTTON");
    ASSERT_EQ(edit, box.lineEdit());
    ASSERT_EQ(clear, box.button());
    EXPECT_EQ(edit->placeholderText(), "Enter filter text...");
    EXPECT_EQ(clear->toolTip(), "Clear filter");
    EXPECT_EQ(clear->statusTip(), "Clear filter text.");
    EXPECT_FALSE(FilterBox::clearIcon().isNull());
    EXPECT_EQ(lvx::testing::iconImage(clear->icon(), 16), lvx::testing::fileImage(":/images/clear", 16));

    QSignalSpy changes(&box, &FilterBox::filterTextChanged);
    struct Case
    {
        const char* name;
        const char* typed;
        QStringList expected;
    };
    // Typing "ua" gives "u" and "ua", and the click on the button adds the empty text, three
    // signals in all. With nothing typed, the click must not add a signal for a text that did not
    // change.
    const Case cases[] = {
        {"empty: clearing emits nothing", "", {}},
        {"with text: one signal per keystroke, then one empty", "ua", {"u", "ua", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same box serves both cases, so the spy is emptied first. The text needs no reset,
        // because each case ends by checking that the click left it empty.
        changes.clear();
        QTest::keyClicks(edit, c.typed);
        QTest::mouseClick(clear, Qt::LeftButton);
        QStringList seen;
        // A spy is a list of argument lists, one for each emission, and the filter text is the
        // first argument.
        for (const QList<QVariant>& emitted : changes)
            seen << emitted.at(0).toString();
        EXPECT_EQ(seen, c.expected);
        EXPECT_TRUE(edit->text().isEmpty());
    }

    box.setFilterText("nrf");
    EXPECT_EQ(edit->text(), "nrf");
}

TEST(ToolkitKeySwitchableFilterBox, DownHandsOnUpDoesNothing)
{
    KeySwitchableFilterBox box;
    QSignalSpy down(&box, &KeySwitchableFilterBox::downArrowKeyPressed);
    QTest::keyClicks(box.lineEdit(), "ab");
    struct Case
    {
        Qt::Key key;
        int signalsAfter;
    };
    // The counts are running totals, since the spy is not cleared between rows. Up leaves the
    // total as it was and each Down adds one, giving 0, 1, 1, 2.
    const Case cases[] = {{Qt::Key_Up, 0}, {Qt::Key_Down, 1}, {Qt::Key_Up, 1}, {Qt::Key_Down, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        QTest::keyClick(box.lineEdit(), c.key);
        EXPECT_EQ(down.count(), c.signalsAfter);
        // The arrow keys must leave the typed filter alone, whether or not they are handed on.
        EXPECT_EQ(box.lineEdit()->text(), "ab");
    }
}

TEST(ToolkitKeySwitchableTreeWidget, UpOnTheFirstShownTopLevelRowHandsBack)
{
    struct Case
    {
        const char* name;
        const char* current;
        QStringList hidden;
        bool handsBack;
        const char* currentAfter;
    };
    // Handing back depends on what is shown above, not on the index. C is the third row, yet with
    // A and B hidden it is the first one shown and emits the signal. With only A hidden, Up from C
    // moves to B as usual. A child row does not hand back, even under the first top-level row: A1
    // moves to A.
    const Case cases[] = {
        {"first top-level row", "A", {}, true, "A"},
        {"all top-level rows above hidden", "C", {"A", "B"}, true, "C"},
        {"a shown top-level row above", "C", {"A"}, false, "B"},
        {"no row hidden", "B", {}, false, "A"},
        {"child row", "B1", {}, false, "B"},
        {"child row of the first row", "A1", {}, false, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case keeps hidden rows and expanded parents from carrying over into
        // the next one.
        KeySwitchableTreeWidget tree;
        for (const char* top : {"A", "B", "C"}) {
            auto* item = new QTreeWidgetItem(&tree, {top});
            new QTreeWidgetItem(item, {QString(top) + "1"});
        }
        // Without the recursive flag only top-level rows are searched, which is enough because the
        // hidden lists name no child rows. first() requires a match, so each name must exist in
        // the tree.
        for (const QString& name : c.hidden)
            tree.findItems(name, Qt::MatchExactly).first()->setHidden(true);
        // Only a child's own row is expanded, so Up from a top-level row
        // lands on the row above, not on its last child.
        QTreeWidgetItem* current = tree.findItems(c.current, Qt::MatchExactly | Qt::MatchRecursive).first();
        if (current->parent())
            current->parent()->setExpanded(true);
        // The current row is set before the spy is created, so only the key press is counted.
        tree.setCurrentItem(current);
        QSignalSpy up(&tree, &KeySwitchableTreeWidget::upArrowKeyPressed);
        QTest::keyClick(&tree, Qt::Key_Up);
        // When the signal is sent the current row stays where it was, and when it is not sent the
        // row moves. The two checks below together exclude doing both.
        EXPECT_EQ(up.count(), c.handsBack ? 1 : 0);
        ASSERT_NE(tree.currentItem(), nullptr);
        EXPECT_EQ(tree.currentItem()->text(0), c.currentAfter);
    }
}

// Puts the combo box beside a second focusable widget in a real, active window, because both the
// wheel and the popup behaviour depend on keyboard focus. The window owns both children, so the
// two pointers are never deleted here.
class ToolkitComboInWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        box = new LvxComboBox(&window);
        box->addItems({"nRF52832", "nRF52840", "STM32F4"});
        other = new QLineEdit(&window);
        other->move(0, 60);
        window.resize(300, 120);
        window.show();
        QApplication::setActiveWindow(&window);
        // Keyboard focus is only reported for widgets in the active window, so without this wait
        // the hasFocus() checks could fail for reasons unrelated to the box.
        ASSERT_TRUE(lvxtest::waitForWindowActive(&window));
    }

    void turnWheel()
    {
        const QPointF at(5, 5);
        // An angle of -120 is one notch towards the user, which moves a combo box to the next
        // entry, here from index 1 to index 2.
        QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Only a wheel event from the window system travels up to the
        // parent when the box ignores it; sendEvent would unmark it.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(box, &wheel);
    }

    // Declared first: signals logged here may come while the window closes.
    QStringList log;
    lvxtest::WheelCountingWidget window;
    LvxComboBox* box = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(ToolkitComboInWindow, WheelChangesOnlyAFocusedBoxOtherwiseTheParentGetsIt)
{
    EXPECT_EQ(box->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(box->sizeAdjustPolicy(), QComboBox::AdjustToContents);
    struct Case
    {
        const char* name;
        bool focused;
        bool changes;
        int parentEvents;
    };
    const Case cases[] = {
        {"unfocused", false, false, 1},
        {"focused", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting in the middle of the three entries leaves room in either direction, so a wheel
        // step that is taken must change the index.
        box->setCurrentIndex(1);
        if (c.focused) {
            box->setFocus();
        } else {
            other->setFocus();
        }
        ASSERT_EQ(box->hasFocus(), c.focused);
        // The counter is reset after the focus change and just before the wheel turns, so it holds
        // this one event only. An ignored event shows up as 1, one the box used as 0.
        window.wheelEvents = 0;
        turnWheel();
        EXPECT_EQ(box->currentIndex() != 1, c.changes);
        EXPECT_EQ(window.wheelEvents, c.parentEvents);
    }
}

TEST_F(ToolkitComboInWindow, PopupIsAnnouncedWidenedAndClosingDropsTheFocus)
{
    // Reads the popup's visibility at the moment a signal arrives, which is how the log can tell
    // whether the signal came before or after the actual change.
    const auto popupState = [this] { return box->view()->isVisible() ? "open" : "closed"; };
    QObject::connect(box, &LvxComboBox::showingPopup, [this, popupState] { log << "showing" << popupState(); });
    QObject::connect(box, &LvxComboBox::hidingPopup, [this, popupState] { log << "hiding" << popupState(); });
    // Forty wide letters in a box held to 80 pixels make an entry far wider than the box itself,
    // so a popup that merely copied the box's width would fail the check.
    const QString wide(40, QLatin1Char('W'));
    box->addItem(wide);
    box->setFixedWidth(80);
    // The box needs the focus first. Otherwise the last check would pass without the popup having
    // dropped anything.
    box->setFocus();
    box->showPopup();
    EXPECT_GE(box->view()->width(), box->fontMetrics().horizontalAdvance(wide));
    box->hidePopup();
    // Both signals come ahead of the change they announce: the list is still closed at "showing"
    // and still open at "hiding".
    EXPECT_EQ(log, (QStringList{"showing", "closed", "hiding", "open"}));
    EXPECT_FALSE(box->hasFocus());
}

TEST(ToolkitLvxComboBox, FindUniqueItem)
{
    LvxComboBox box;
    box.addItems({"nRF52832", "nRF52840", "STM32F4"});
    struct Case
    {
        const char* text;
        Qt::CaseSensitivity sensitivity;
        int expected;
    };
    // The text may match any part of an entry, but an index comes back only if exactly one entry
    // matches. "52832" occurs in entry 0 alone and gives 0, while "nRF528" occurs in entries 0 and
    // 1 and gives -1, the same result as for no match. "stm32" finds entry 2 only when case is
    // ignored.
    const Case cases[] = {
        {"ESP32", Qt::CaseSensitive, -1},
        {"52832", Qt::CaseSensitive, 0},
        {"nRF528", Qt::CaseSensitive, -1},
        {"stm32", Qt::CaseInsensitive, 2},
        {"stm32", Qt::CaseSensitive, -1},
        {"NRF52840", Qt::CaseInsensitive, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(box.findUniqueItem(c.text, c.sensitivity), c.expected);
    }
}

} // namespace
