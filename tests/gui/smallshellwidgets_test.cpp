// The focus-out text edit and the undo menu: the signals their owners wait
// for, and nothing else changed.
#include "gui/shellwidgets/focusouttextedit.h"
#include "support/gui/windowwait.h"
#include "gui/shellwidgets/undomenu.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using norda::config_toolkit::ZvFocusOutTextEdit;
using norda::config_toolkit::ZvUndoMenu;

namespace {

// A widget has the focus only while its window is active, so tests call this before setFocus(). A
// failed ASSERT_TRUE leaves only this function, not the test that called it.
void showActive(QWidget& window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(lvxtest::waitForWindowActive(&window));
}

TEST(ZvFocusOutTextEdit, EveryFocusLossEmitsFocusLostOnce)
{
    struct Case
    {
        const char* name;
        // Each case gets the window and the second widget and takes the focus away in its own
        // manner; the checks after it are the same for all.
        std::function<void(QWidget& window, QLineEdit& other)> moveFocusAway;
    };
    const Case cases[] = {
        {"click into another widget",
         [](QWidget&, QLineEdit& other) { QTest::mouseClick(&other, Qt::LeftButton, {}, QPoint(5, 5)); }},
        {"focus handed to another widget", [](QWidget&, QLineEdit& other) { other.setFocus(Qt::TabFocusReason); }},
        {"another window becomes active",
         [](QWidget&, QLineEdit&) {
             auto* elsewhere = new QWidget;
             // The window has no parent and no owner, so closing it at the end is also what
             // deletes it.
             elsewhere->setAttribute(Qt::WA_DeleteOnClose);
             elsewhere->show();
             QApplication::setActiveWindow(elsewhere);
             // A check that lets the lambda go on: a fatal one would return here and leave the
             // window open for the tests that follow.
             EXPECT_TRUE(lvxtest::waitForWindowActive(elsewhere));
             elsewhere->close();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        // Both children belong to the window and go with it at the end of the round, so every case
        // starts with fresh widgets.
        auto* edit = new ZvFocusOutTextEdit(&window);
        auto* other = new QLineEdit(&window);
        edit->setGeometry(0, 0, 200, 80);
        other->setGeometry(0, 90, 200, 24);
        showActive(window);
        edit->setFocus();
        ASSERT_TRUE(edit->hasFocus());

        // Made only after the edit has the focus, so it counts nothing from the set-up. Exactly
        // one signal is expected, also where the whole window loses its active state.
        QSignalSpy lost(edit, &ZvFocusOutTextEdit::focusLost);
        c.moveFocusAway(window, *other);
        EXPECT_FALSE(edit->hasFocus());
        EXPECT_EQ(lost.count(), 1);
    }
}

TEST(ZvFocusOutTextEdit, TypingKeepsTheFocusAndStaysQuiet)
{
    QWidget window;
    auto* edit = new ZvFocusOutTextEdit(&window);
    showActive(window);
    edit->setFocus();
    QSignalSpy lost(edit, &ZvFocusOutTextEdit::focusLost);
    QTest::keyClicks(edit, "abc");
    // Shows that the keys arrived; without it, the missing signal would prove nothing.
    EXPECT_EQ(edit->toPlainText(), "abc");
    EXPECT_EQ(lost.count(), 0);
}

class UndoMenuShown : public ::testing::Test
{
protected:
    void SetUp() override
    {
        first = menu.addAction("Undo change 1");
        menu.addAction("Undo change 2");
        // popup() returns at once, whereas exec() would block until the menu closes and leave the
        // test no chance to send events.
        menu.popup(QPoint(0, 0));
        ASSERT_TRUE(lvxtest::waitForWindowExposed(&menu));
    }

    ZvUndoMenu menu;
    // Owned by the menu, which made it in addAction(), and valid as long as the menu is.
    QAction* first = nullptr;
};

TEST_F(UndoMenuShown, LeavingEmitsOnLeave)
{
    QSignalSpy left(&menu, &ZvUndoMenu::onLeave);
    // Moving onto an entry is no leaving, so the count must still be 0 before the event is sent.
    QTest::mouseMove(&menu, menu.actionGeometry(first).center());
    EXPECT_EQ(left.count(), 0);
    QEvent leave(QEvent::Leave);
    // sendEvent() delivers before it returns, so the signal can be counted on the next line
    // without waiting.
    QApplication::sendEvent(&menu, &leave);
    EXPECT_EQ(left.count(), 1);
}

TEST_F(UndoMenuShown, ClickingAnEntryTriggersItAsInAnyMenu)
{
    QSignalSpy triggered(first, &QAction::triggered);
    // actionGeometry() is in the coordinates of the menu, the same that mouseClick() expects for
    // its position.
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(first).center());
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_FALSE(menu.isVisible());
}

} // namespace
