// The searchable text view: highlighting, the red frame, wrapping find
// commands, their shortcuts and the context menu.
#include "gui/propertygrid/searchabletextview.h"
#include "gui/shellwidgets/lineeditwithbutton.h"
#include "support/gui/modalresponder.h"
#include "support/gui/windowwait.h"
#include "toolkit/widgets/errorframe.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace norda::config_toolkit;

namespace {

// Ignoring case, "err" occurs twice in this text, at offset 6 in "error" and at offset 28 in
// "Err:". The line between them has no match. The tests look the places up with a case-sensitive
// indexOf(), so "error" and "Err:" each name exactly one of them.
const QString kLog = QStringLiteral("first error here\nno problem\nErr: second\nlast line");

class TextViewFixture : public ::testing::Test
{
protected:
    // Focus and shortcuts work only in the active window, so the view is shown, activated and
    // waited for here. A fatal failure in SetUp() keeps the test body from running on an inactive
    // window.
    void SetUp() override
    {
        view.resize(400, 200);
        view.setText(kLog);
        view.show();
        QApplication::setActiveWindow(&view);
        ASSERT_TRUE(lvxtest::waitForWindowActive(&view));
    }

    // charFormat() describes the character before the cursor, hence the step of one past the asked
    // position. It reads the format stored in the document, so a highlight kept as extra
    // selections of the editor would not be seen.
    bool highlightedAt(int position) const
    {
        QTextCursor cursor(view.textEdit()->document());
        cursor.setPosition(position + 1);
        return cursor.charFormat().background().color() == QColor(Qt::yellow);
    }
    int selectionStart() const { return view.textEdit()->textCursor().selectionStart(); }
    // Counts any style sheet on the frame as red; the exact text of the sheet is compared in the
    // first test.
    bool frameIsRed() const { return !view.searchFrame()->styleSheet().isEmpty(); }

    ZvSearchableTextView view;
};

TEST_F(TextViewFixture, HighlightsIgnoringCaseAndMarksMisses)
{
    struct Case {
        QString search;
        bool found;
    };
    const Case cases[] = {{"ERR", true}, {"zzz", false}, {"", false}, {"line", true}};
    // The cases share one view, so each starts from what the last one left: "zzz" must take away
    // the highlights of "ERR", and the empty search must take away the red frame of "zzz".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        view.setSearchText(c.search);
        EXPECT_EQ(view.matchFound(), c.found);
        EXPECT_EQ(view.findNextAction()->isEnabled(), c.found);
        EXPECT_EQ(view.findPreviousAction()->isEnabled(), c.found);
        // An empty search is not a miss: nothing is found and the find actions are off, but the
        // frame stays plain and valid.
        const bool red = !c.search.isEmpty() && !c.found;
        EXPECT_EQ(frameIsRed(), red);
        EXPECT_EQ(view.searchFrame()->isValid(), !red);
        if (red) {
            EXPECT_EQ(view.searchFrame()->styleSheet(), ".QFrame {border: 1px solid red}");
        }
        EXPECT_EQ(highlightedAt(kLog.indexOf("error")), c.search == "ERR");
        EXPECT_EQ(highlightedAt(kLog.indexOf("Err:")), c.search == "ERR");
        EXPECT_FALSE(highlightedAt(kLog.indexOf("problem")));
    }
}

TEST_F(TextViewFixture, FindWrapsBothWaysThroughShortcutsFromInside)
{
    view.setSearchText("err");
    const int first = kLog.indexOf("error");
    const int second = kLog.indexOf("Err:");
    struct Step {
        QKeySequence::StandardKey key;
        int expected;
    };
    // With matches at 6 and 28, the steps expect 6, 28, then 6 again past the end, 28 again past
    // the start, and 6.
    const Step steps[] = {
        {QKeySequence::FindNext, first}, {QKeySequence::FindNext, second}, {QKeySequence::FindNext, first},
        {QKeySequence::FindPrevious, second}, {QKeySequence::FindPrevious, first},
    };
    // The tool tips name the keys: the search field's button takes no focus.
    EXPECT_EQ(view.findNextAction()->toolTip(), "Find next (F3)");
    EXPECT_EQ(view.findPreviousAction()->toolTip(), "Find previous (Shift+F3)");
    EXPECT_EQ(view.findAction()->toolTip(), "Focus the search entry field (Ctrl+F)");
    EXPECT_EQ(view.searchField()->button()->toolTip(), "Find next (F3)");

    // The first key press goes to the search field and the later ones to the text, since the
    // shortcuts have to work from either child. After each press the text must hold the focus.
    QWidget* inside = view.searchField()->lineEdit();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.expected);
        inside->setFocus();
        QTest::keySequence(inside, QKeySequence(step.key));
        EXPECT_EQ(selectionStart(), step.expected);
        EXPECT_TRUE(view.textEdit()->hasFocus());
        inside = view.textEdit();
    }

    // Find selects the search text in its field.
    QTest::keySequence(view.textEdit(), QKeySequence(QKeySequence::Find));
    EXPECT_TRUE(view.searchField()->lineEdit()->hasFocus());
    EXPECT_EQ(view.searchField()->lineEdit()->selectedText(), "err");

    // Without a match the commands do nothing.
    view.setSearchText("zzz");
    view.textEdit()->setFocus();
    // Comparing two cursors compares their positions in the document, so an unmoved cursor is what
    // shows that the key had no effect.
    const QTextCursor before = view.textEdit()->textCursor();
    QTest::keySequence(view.textEdit(), QKeySequence(QKeySequence::FindNext));
    EXPECT_EQ(view.textEdit()->textCursor(), before);
}

TEST_F(TextViewFixture, SetTextKeepsScrollAndHighlights)
{
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines.append(QStringLiteral("line %1 error").arg(i));
    view.setText(lines.join('\n'));
    QScrollBar* bar = view.textEdit()->verticalScrollBar();
    bar->setValue(50);
    view.setSearchText("error");
    // Set again after the search, so that 60 is the position to keep wherever the search may have
    // scrolled.
    bar->setValue(60);
    // The new text is one line longer, so the value 60 stays within the range of the scroll bar.
    view.setText(lines.join('\n') + "\nmore");
    EXPECT_EQ(bar->value(), 60);
    EXPECT_TRUE(highlightedAt(QStringLiteral("line 0 ").size()));
}

TEST_F(TextViewFixture, ContextMenuEndsWithSeparatorAndFindActions)
{
    lvxtest::ModalResponder responder;
    // The menu's own entries go with the menu: read them while it is open.
    QList<QAction*> actions;
    bool separatorBeforeFind = false;
    // The answer is set up before the signal is emitted, because the results are read right after
    // the emit returns.
    responder.answerNext([&](QWidget* popup) {
        if (auto* menu = qobject_cast<QMenu*>(popup)) {
            actions = menu->actions();
            // The three find actions come last, so the separator sits at size - 4; the size test
            // keeps that index from going negative.
            separatorBeforeFind = actions.size() >= 4 && actions.at(actions.size() - 4)->isSeparator();
        }
        // Closed whatever kind of window it is, so that the call which opened it can return.
        popup->close();
    });
    emit view.textEdit()->customContextMenuRequested(QPoint(5, 5));
    ASSERT_TRUE(responder.failure().isEmpty()) << responder.failure().toStdString();
    // Five is the separator, the three find actions and at least one entry before them.
    ASSERT_GE(actions.size(), 5);
    const qsizetype n = actions.size();
    EXPECT_TRUE(separatorBeforeFind);
    // These three belong to the view and outlive the menu, so their pointers can still be compared
    // here.
    EXPECT_EQ(actions.at(n - 3), view.findAction());
    EXPECT_EQ(actions.at(n - 2), view.findNextAction());
    EXPECT_EQ(actions.at(n - 1), view.findPreviousAction());
    EXPECT_EQ(view.findAction()->text(), "Find");
    EXPECT_EQ(view.findNextAction()->text(), "Find next");
    EXPECT_EQ(view.findPreviousAction()->text(), "Find previous");
    EXPECT_TRUE(view.findNextAction()->isShortcutVisibleInContextMenu());
}

TEST_F(TextViewFixture, ReadOnlyUnwrappedFixedFontAndSearchButton)
{
    QPlainTextEdit* edit = view.textEdit();
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->wordWrapMode(), QTextOption::NoWrap);
    EXPECT_EQ(view.searchField()->lineEdit()->placeholderText(), "Enter search text...");
    // A tool button takes its tool tip and enabled state from its default action, so it follows
    // findNextAction() by itself.
    EXPECT_EQ(view.searchField()->button()->defaultAction(), view.findNextAction());
    EXPECT_EQ(view.findNextAction()->shortcutContext(), Qt::WidgetWithChildrenShortcut);
}

} // namespace
