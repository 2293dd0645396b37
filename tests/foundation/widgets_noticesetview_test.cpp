/*
 * Drives the notice list from outside, as its owner and its user would. The fixture builds notices
 * whose fix-ups write to a log, passes them to fill, and finds the tree, the filter buttons and
 * the fix buttons by object name. The tests then sort, filter, copy, press keys or trigger fix
 * actions, and check the rows shown, the signal sent or the log. Each row and fix action carries
 * the index of its notice, which is what ties a sorted or filtered row back to the set. The stored
 * state is shared through the application's settings, so the fixture clears it before each test.
 */
#include "foundation/records/location.h"
#include "foundation/records/notice.h"
#include "foundation/records/noticefixup.h"
#include "foundation/records/noticeset.h"
#include "foundation/records/noticetype.h"
#include "foundation/widgets/noticesetview.h"
#include "shell/windowsettings.h"
#include "support/gui/windowwait.h"
#include "support/timing/costmeasure.h"
#include "tests/gui/iconimages.h"
#include "tests/support/foundation/printers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QMetaMethod>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace norda::config_toolkit;

// What a fix-up was applied to; the fix-up keeps the location it was given.
struct AppliedFixup
{
    QString fixup;
    // Takes over the unique pointer handed to apply, so that a test can still look at the location
    // after the call.
    std::shared_ptr<ZvLocation> location;
};

// Records that it was applied and changes nothing else. Two of these are equal when their
// descriptions are, whichever log they write to.
class RecordingFixup : public ZvNoticeFixup
{
public:
    RecordingFixup(QString text, std::vector<AppliedFixup> *log) : m_text(std::move(text)), m_log(log) {}
    void apply(std::unique_ptr<ZvLocation> &&location) override
    {
        // The location moves into the log; the caller has given it up by then.
        m_log->push_back({m_text, std::shared_ptr<ZvLocation>(std::move(location))});
    }
    QString description() const override { return m_text; }
    bool isEqual(const ZvNoticeFixup &other) const override { return other.description() == m_text; }

private:
    QString m_text;
    // Not owned: the log has to outlive every notice that holds this fix-up.
    std::vector<AppliedFixup> *m_log;
};

class NoticeSetViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // State saved by an earlier test would otherwise reach the tests that restore.
        settings()->remove(QStringLiteral("ZvNoticeSetView"));
        // This order fixes the positions the tests rely on: index 0 to 3 in filterActions and
        // Alt+1 to Alt+4 on the keyboard.
        for (const ZvNoticeType *type : {&errorNoticeType(), &warningNoticeType(), &taskNoticeType(), &infoNoticeType()})
            view.addFilterAction(*type);
    }

    // A notice at a location named after its message unless given, with
    // fix-ups "<message> fix 0", "<message> fix 1", ...
    ZvNotice notice(const ZvNoticeType &type, const QString &message, int fixupCount = 0,
                    const QString &location = QString())
    {
        ZvNoticeFixups fixups;
        for (int index = 0; index < fixupCount; ++index)
            fixups.append(std::make_shared<RecordingFixup>(QStringLiteral("%1 fix %2").arg(message).arg(index), &applied));
        // Only a null string, the default, falls back to the message; an empty but non-null
        // location would be kept as given.
        const QString name = location.isNull() ? message : location;
        return ZvNotice(type, std::make_shared<ZvLocationInfoLocation>("dev", name, "", "", name), message, fixups);
    }

    QTreeWidget *tree() const { return view.findChild<QTreeWidget *>(QStringLiteral("TEST_VIEW")); }

    // In the order they were added: Error, Warning, Task, Info.
    QList<QAction *> filterActions() const
    {
        QList<QAction *> actions;
        for (QToolButton *button : view.findChildren<QToolButton *>(QStringLiteral("TEST_FILTER")))
            actions.append(button->defaultAction());
        return actions;
    }

    QStringList filterTexts() const
    {
        QStringList texts;
        for (const QAction *action : filterActions())
            texts.append(action->text());
        return texts;
    }

    // Copy is the one action on the tree. Asking with value gives null, not an assertion, if the
    // tree has none.
    QAction *copyAction() const { return tree()->actions().value(0); }

    // Gives null when no row or more than one has the message, so a test that looks rows up needs
    // distinct messages.
    QTreeWidgetItem *rowOf(const QString &message) const
    {
        const QList<QTreeWidgetItem *> found = tree()->findItems(message, Qt::MatchExactly, ZvNoticeSet::DescriptionColumn);
        return found.size() == 1 ? found.first() : nullptr;
    }

    // Null for a row whose notice has no fix-ups, as such a row gets no button.
    QPushButton *fixButtonOf(const QString &message) const
    {
        return qobject_cast<QPushButton *>(tree()->itemWidget(rowOf(message), ZvNoticeSet::FixupColumn));
    }

    // The messages of the rows shown, top to bottom.
    QStringList shownMessages() const
    {
        QStringList messages;
        for (int row = 0; row < tree()->topLevelItemCount(); ++row) {
            const QTreeWidgetItem *item = tree()->topLevelItem(row);
            // A filter hides rows but leaves them in the tree, so they still count as top-level
            // items and have to be passed over here.
            if (!item->isHidden())
                messages.append(item->text(ZvNoticeSet::DescriptionColumn));
        }
        return messages;
    }

    // Declared before the view and so destroyed after it: the fix-ups handed to the view point at
    // this log.
    std::vector<AppliedFixup> applied;
    ZvNoticeSetView view;
};

TEST_F(NoticeSetViewTest, ConstructionAndFilterActions)
{
    // A view without filters, unlike the one of the fixture: its tool bar stays hidden until the
    // first filter is added.
    ZvNoticeSetView bare;
    const auto *bareTree = bare.findChild<QTreeWidget *>(QStringLiteral("TEST_VIEW"));
    ASSERT_NE(bareTree, nullptr);
    EXPECT_EQ(bareTree->topLevelItemCount(), 0);
    EXPECT_EQ(bareTree->columnCount(), 4);
    EXPECT_TRUE(bare.findChild<QToolBar *>()->isHidden());
    ASSERT_EQ(bareTree->actions().size(), 1);
    EXPECT_EQ(bareTree->actions().first()->text(), "Copy");
    EXPECT_FALSE(bareTree->actions().first()->isEnabled());

    QStringList headers;
    for (int column = 0; column < 4; ++column)
        headers.append(bareTree->headerItem()->text(column));
    EXPECT_EQ(headers, QStringList({"", "Fix", "Description", "Location"}));

    // Owners connect by these names.
    const QMetaObject *meta = bare.metaObject();
    // Starting at the offset leaves out what is inherited. The list is compared whole and in
    // order, so adding, renaming or moving a signal or slot shows up here.
    QStringList methods;
    for (int index = meta->methodOffset(); index < meta->methodCount(); ++index)
        methods.append(QString::fromLatin1(meta->method(index).methodSignature()));
    EXPECT_EQ(methods, QStringList({"gotoNotice(norda::config_toolkit::ZvNotice)", "updateFilter()",
                                    "doubleClicked(QTreeWidgetItem*,int)", "performFixup()", "copy()",
                                    "updateCopyActionEnabledState()"}));

    bare.addFilterAction(warningNoticeType());
    EXPECT_FALSE(bare.findChild<QToolBar *>()->isHidden());

    // From here on the view of the fixture is meant, with its four filters.
    ASSERT_EQ(filterActions().size(), 4);
    const QAction *warnings = filterActions().at(1);
    EXPECT_TRUE(warnings->isCheckable());
    EXPECT_TRUE(warnings->isChecked());
    EXPECT_EQ(warnings->statusTip(), "Shows/Hides Warning notices.");
    // The action carries the whole notice type, not just its name.
    EXPECT_EQ(warnings->data().value<ZvNoticeType>(), warningNoticeType());
}

TEST_F(NoticeSetViewTest, FillCountsEachLevelAndNeverListsSideEffects)
{
    struct Case
    {
        const char *name;
        std::vector<const ZvNoticeType *> types;
        QStringList filterTexts;
        int rows;
    };
    // Zero and two take the plural, one does not. Side effects appear neither in a count nor as a
    // row.
    const Case cases[] = {
        {"only side effects",
         {&sideEffectNoticeType(), &sideEffectNoticeType()},
         {"0 Errors", "0 Warnings", "0 Tasks", "0 Infos"},
         0},
        {"one, several and none",
         {&warningNoticeType(), &errorNoticeType(), &sideEffectNoticeType(), &warningNoticeType(), &infoNoticeType()},
         {"1 Error", "2 Warnings", "0 Tasks", "1 Info"},
         4},
        {"nothing", {}, {"0 Errors", "0 Warnings", "0 Tasks", "0 Infos"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZvNotices notices;
        QStringList listed;
        for (const ZvNoticeType *type : c.types) {
            notices.append(notice(*type, QStringLiteral("notice %1").arg(notices.size())));
            if (!(*type == sideEffectNoticeType()))
                listed.append(notices.last().message());
        }
        // The same view is filled by every case, so the last one also shows that four rows and
        // their counts are cleared by an empty set.
        view.fill(notices);
        EXPECT_EQ(filterTexts(), c.filterTexts);
        ASSERT_EQ(tree()->topLevelItemCount(), c.rows);
        for (int row = 0; row < c.rows; ++row) {
            const QTreeWidgetItem *item = tree()->topLevelItem(row);
            EXPECT_FALSE(item->flags() & Qt::ItemIsEditable);
            // The index counts listed notices only. In the second case notice 2 is a side effect,
            // so notice 3 carries index 2.
            const int index = item->data(0, Qt::UserRole).toInt();
            // Every column holds the same index, so the notice can be found from whichever cell is
            // clicked.
            for (int column = 1; column < 4; ++column)
                EXPECT_EQ(item->data(column, Qt::UserRole).toInt(), index);
            EXPECT_EQ(item->text(ZvNoticeSet::DescriptionColumn), listed.value(index));
            EXPECT_EQ(item->text(ZvNoticeSet::LocationColumn), listed.value(index));
        }
    }
}

TEST_F(NoticeSetViewTest, UncheckingAFilterHidesItsLevelAndKeepsTheCounts)
{
    view.fill({notice(errorNoticeType(), "e"), notice(warningNoticeType(), "w1"), notice(infoNoticeType(), "i"),
               notice(warningNoticeType(), "w2")});
    // Sorted by level to make the order of the rows known: errors, warnings, tasks, infos.
    tree()->sortItems(ZvNoticeSet::LevelColumn, Qt::AscendingOrder);
    QAction *warnings = filterActions().at(1);

    warnings->trigger();
    EXPECT_EQ(shownMessages(), QStringList({"e", "i"}));
    // The counts are of the whole set: both warnings are hidden and still counted.
    EXPECT_EQ(filterTexts(), QStringList({"1 Error", "2 Warnings", "0 Tasks", "1 Info"}));

    // A new fill keeps the filter.
    view.fill({notice(warningNoticeType(), "w3"), notice(taskNoticeType(), "t")});
    EXPECT_EQ(shownMessages(), QStringList({"t"}));

    // The second trigger checks the filter again, and the warning filled in while it was off
    // appears above the task.
    warnings->trigger();
    EXPECT_EQ(shownMessages(), QStringList({"w3", "t"}));
}

TEST_F(NoticeSetViewTest, FixButtonsOfferAtMostTwentyFixIts)
{
    view.fill({notice(errorNoticeType(), "none"), notice(warningNoticeType(), "one", 1),
               notice(warningNoticeType(), "many", 25)});

    // No fix-ups means no button and no text in the cell either.
    EXPECT_EQ(fixButtonOf("none"), nullptr);
    EXPECT_TRUE(rowOf("none")->text(ZvNoticeSet::FixupColumn).isEmpty());

    // 25 fix-ups give 20 actions that can be used and one disabled entry with dots, 21 in all; a
    // single fix-up still gets a menu.
    struct Case
    {
        const char *message;
        int noticeIndex;
        int enabledActions;
        bool ellipsis;
    } const cases[] = {{"one", 1, 1, false}, {"many", 2, 20, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const QPushButton *button = fixButtonOf(c.message);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->objectName(), "FIX_BUTTON");
        EXPECT_TRUE(button->text().isEmpty());
        EXPECT_EQ(button->iconSize(), QSize(16, 16));
        ASSERT_NE(button->menu(), nullptr);
        const QList<QAction *> actions = button->menu()->actions();
        ASSERT_EQ(actions.size(), c.enabledActions + (c.ellipsis ? 1 : 0));
        for (int fixIndex = 0; fixIndex < c.enabledActions; ++fixIndex) {
            const QAction *action = actions.at(fixIndex);
            const QString text = QStringLiteral("%1 fix %2").arg(c.message).arg(fixIndex);
            EXPECT_EQ(action->text(), text);
            EXPECT_EQ(action->statusTip(), text);
            EXPECT_TRUE(action->isEnabled());
            // The two numbers together name the fix-up: the notice index in the data of the action
            // and the position among its fix-ups in the property.
            EXPECT_EQ(action->data(), QVariant(c.noticeIndex));
            EXPECT_EQ(action->property("fixup_index"), QVariant(fixIndex));
        }
        if (c.ellipsis) {
            const QAction *more = actions.last();
            EXPECT_EQ(more->text(), "...");
            EXPECT_FALSE(more->isEnabled());
            EXPECT_EQ(more->data(), QVariant(c.noticeIndex));
            // The dots carry 20, the position of the first fix-up left out; being disabled, they
            // cannot be chosen.
            EXPECT_EQ(more->property("fixup_index"), QVariant(20));
        }
    }
}

TEST_F(NoticeSetViewTest, SortingUsesNaturalOrderAndKeepsTheSetOrderOfTies)
{
    view.fill({
        notice(warningNoticeType(), "Item 10", 1, "pin 2"),
        notice(errorNoticeType(), "item 9", 0, "pin 10"),
        notice(warningNoticeType(), "alpha", 0, "Pin 1"),
        notice(infoNoticeType(), "beta", 1, "pin 2"),
        notice(taskNoticeType(), "gamma", 0, "pin 3"),
    });
    // Digits compare as numbers and case is ignored: item 9 comes before Item 10, and pin 10 after
    // pin 3. Column 1 puts rows without fix-ups first. Equal rows keep the order of the set, so
    // Item 10 stays above alpha among the warnings; descending order is the exact mirror, ties
    // included.
    struct Case
    {
        int column;
        Qt::SortOrder order;
        QStringList messages;
    } const cases[] = {
        {0, Qt::AscendingOrder, {"item 9", "Item 10", "alpha", "gamma", "beta"}},
        {0, Qt::DescendingOrder, {"beta", "gamma", "alpha", "Item 10", "item 9"}},
        {1, Qt::AscendingOrder, {"item 9", "alpha", "gamma", "Item 10", "beta"}},
        {2, Qt::AscendingOrder, {"alpha", "beta", "gamma", "item 9", "Item 10"}},
        {3, Qt::AscendingOrder, {"alpha", "Item 10", "beta", "gamma", "item 9"}},
        {3, Qt::DescendingOrder, {"item 9", "gamma", "beta", "Item 10", "alpha"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " order " << c.order);
        tree()->sortItems(c.column, c.order);
        EXPECT_EQ(shownMessages(), c.messages);
    }
    // A fill keeps the sorting.
    tree()->sortItems(ZvNoticeSet::LevelColumn, Qt::AscendingOrder);
    // The infos b and a tie on level, so b stays first as in the set, although a comes first by
    // name.
    view.fill({notice(infoNoticeType(), "b"), notice(errorNoticeType(), "c"), notice(infoNoticeType(), "a")});
    EXPECT_EQ(shownMessages(), QStringList({"c", "b", "a"}));
}

TEST_F(NoticeSetViewTest, BeforeAnyRestoreRowsSortByLevelAscending)
{
    view.fill({notice(infoNoticeType(), "info"), notice(errorNoticeType(), "error"),
               notice(taskNoticeType(), "task"), notice(warningNoticeType(), "warning")});
    // Neither a restore nor a sort has run, so this is the sorting the view starts with.
    EXPECT_EQ(tree()->sortColumn(), ZvNoticeSet::LevelColumn);
    EXPECT_EQ(tree()->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(shownMessages(), QStringList({"error", "warning", "task", "info"}));
}

TEST_F(NoticeSetViewTest, CopyPutsTheSelectedNoticeOnTheClipboard)
{
    QClipboard *clipboard = QApplication::clipboard();
    // A marker text: if it is still there, the copy did nothing.
    clipboard->setText("before");
    view.fill({notice(errorNoticeType(), "first"), notice(warningNoticeType(), "Pin 3 is unused", 0, "Port B")});
    EXPECT_FALSE(copyAction()->isEnabled());

    // Runs the slot past its disabled action: with no row selected it has to leave the clipboard
    // alone.
    ASSERT_TRUE(QMetaObject::invokeMethod(&view, "copy"));
    EXPECT_EQ(clipboard->text(), "before");

    tree()->setCurrentItem(rowOf("Pin 3 is unused"));
    ASSERT_TRUE(copyAction()->isEnabled());
    copyAction()->trigger();
    // The form is the level, a colon, the message, then the location in brackets.
    EXPECT_EQ(clipboard->text(), "Warning: Pin 3 is unused [Port B]");

    // A fill drops the selection and with it the action.
    view.fill({notice(errorNoticeType(), "first")});
    EXPECT_FALSE(copyAction()->isEnabled());
    clipboard->setText("before");
    ASSERT_TRUE(QMetaObject::invokeMethod(&view, "copy"));
    EXPECT_EQ(clipboard->text(), "before");
}

TEST_F(NoticeSetViewTest, DoubleClickingAnyCellGoesToThatRowsNotice)
{
    const ZvNotices notices{notice(warningNoticeType(), "b", 1), notice(errorNoticeType(), "a"),
                            notice(infoNoticeType(), "hidden"), notice(taskNoticeType(), "c", 2)};
    view.fill(notices);
    // The rows now stand as hidden, c, b, a, while the set is b, a, hidden, c. Taking the row
    // number for the index would go to the wrong notice for each of the three rows tried.
    tree()->sortItems(ZvNoticeSet::DescriptionColumn, Qt::DescendingOrder);
    // Index 3 is the Info filter, which hides the row named hidden.
    filterActions().at(3)->trigger();
    std::vector<ZvNotice> gone;
    QObject::connect(&view, &ZvNoticeSetView::gotoNotice, &view, [&gone](const ZvNotice &n) { gone.push_back(n); });

    for (const QString message : {"c", "b", "a"}) {
        SCOPED_TRACE(message.toStdString());
        const ZvNotice &expected = *std::find_if(notices.cbegin(), notices.cend(),
                                                 [&message](const ZvNotice &n) { return n.message() == message; });
        for (int column = 0; column < 4; ++column) {
            gone.clear();
            // Sent by hand, which reaches the view before any window is shown and covers all four
            // columns.
            emit tree()->itemDoubleClicked(rowOf(message), column);
            ASSERT_EQ(gone.size(), 1u);
            EXPECT_TRUE(gone.front() == expected);
            // Location pointers are compared here, so the notice sent has to share the location
            // object of the one filled in.
            EXPECT_EQ(gone.front().location(), expected.location());
        }
    }

    // And with the mouse, on the message of the second row shown.
    view.resize(600, 300);
    view.show();
    ASSERT_TRUE(lvxtest::waitForWindowExposed(&view));
    gone.clear();
    const QRect cell = tree()->visualItemRect(rowOf("b"));
    // A few pixels into the description column, so that the click lands in that cell and not on
    // its edge.
    const int x = tree()->header()->sectionViewportPosition(ZvNoticeSet::DescriptionColumn) + 5;
    // A widget gets the double-click event alone: the click before it is ours.
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, QPoint(x, cell.center().y()));
    QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, QPoint(x, cell.center().y()));
    // A left double-click can make the tree report an activation as well as the double-click; the
    // owner must still get one signal.
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone.front().message(), "b");
}

// The keyboard alone: Return goes to the current row's notice, Alt+<n>
// toggles the n-th filter, and a row hidden by a filter goes nowhere.
TEST_F(NoticeSetViewTest, KeysGoToNoticesAndToggleFilters)
{
    view.fill({notice(errorNoticeType(), "e1"), notice(warningNoticeType(), "w1"),
               notice(warningNoticeType(), "w2", 1), notice(infoNoticeType(), "i1")});
    view.resize(600, 300);
    view.show();
    // Key focus and shortcuts need an active window; one that is merely exposed is not enough.
    ASSERT_TRUE(lvxtest::waitForWindowActive(&view));
    tree()->setFocus();
    QStringList gone;
    QObject::connect(&view, &ZvNoticeSetView::gotoNotice, &view,
                     [&gone](const ZvNotice &n) { gone.append(n.message()); });

    struct Key
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers = {};
    };
    struct Case
    {
        const char *name;
        std::vector<Key> keys;
        QStringList gone;
        QStringList shown;
    };
    const QStringList all{"e1", "w1", "w2", "i1"};
    // The cases form one run: the current row and the filters carry over. Down moves from e1 to
    // w1, and Alt+2 then hides that very row, so Return has nothing to go to. End moves to i1, and
    // after Alt+2 brings the warnings back, Up lands on w2.
    const Case cases[] = {
        {"Return on the first row", {{Qt::Key_Home}, {Qt::Key_Return}}, {"e1"}, all},
        {"Enter on the next row", {{Qt::Key_Down}, {Qt::Key_Enter, Qt::KeypadModifier}}, {"w1"}, all},
        {"Alt+2 hides the current warning: Return goes nowhere",
         {{Qt::Key_2, Qt::AltModifier}, {Qt::Key_Return}}, {}, {"e1", "i1"}},
        {"a row shown", {{Qt::Key_End}, {Qt::Key_Return}}, {"i1"}, {"e1", "i1"}},
        {"Alt+2 shows warnings again", {{Qt::Key_2, Qt::AltModifier}, {Qt::Key_Up}, {Qt::Key_Return}}, {"w2"}, all},
        {"Alt+4 hides infos", {{Qt::Key_4, Qt::AltModifier}}, {}, {"e1", "w1", "w2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the signals are cleared between cases, since the rest of the state is meant to
        // carry over.
        gone.clear();
        for (const Key &key : c.keys)
            QTest::keyClick(tree(), key.key, key.modifiers);
        EXPECT_EQ(gone, c.gone);
        EXPECT_EQ(shownMessages(), c.shown);
    }

    // A double-click that no activation follows (another button) leaves
    // Return working on its row.
    gone.clear();
    tree()->setCurrentItem(rowOf("w2"));
    emit tree()->itemDoubleClicked(rowOf("w2"), ZvNoticeSet::DescriptionColumn);
    // Lets anything the view put off at the double-click run before Return is pressed.
    QApplication::processEvents();
    QTest::keyClick(tree(), Qt::Key_Return);
    // One entry for the double-click and one for Return: the key must not be swallowed as the
    // second half of the double-click.
    EXPECT_EQ(gone, QStringList({"w2", "w2"}));

    // A picture is saved only when the variable names a folder; otherwise the test leaves no file
    // behind.
    const QString shots = qEnvironmentVariable("LVX_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        EXPECT_TRUE(view.grab().save(shots + "/noticesetview-keys.png"));
}

TEST_F(NoticeSetViewTest, FilterToolTipsNameTheirKeys)
{
    QStringList tips;
    // The number in each tip is the place at which the filter was added, counted from 1.
    for (const QAction *action : filterActions())
        tips.append(action->toolTip());
    EXPECT_EQ(tips, QStringList({"Shows/Hides Error notices. (Alt+1)", "Shows/Hides Warning notices. (Alt+2)",
                                 "Shows/Hides Task notices. (Alt+3)", "Shows/Hides Info notices. (Alt+4)"}));
}

TEST_F(NoticeSetViewTest, FixItRunsOnACloneOfTheLocation)
{
    const ZvNotices notices{notice(errorNoticeType(), "other", 1), notice(warningNoticeType(), "target", 3)};
    view.fill(notices);
    // Puts target above other, so its row is 0 while its index in the set is 1.
    tree()->sortItems(ZvNoticeSet::DescriptionColumn, Qt::DescendingOrder);

    // Action 1 is the middle one of three, so always running the first or the last would be
    // noticed.
    fixButtonOf("target")->menu()->actions().at(1)->trigger();

    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied.front().fixup, "target fix 1");
    ASSERT_NE(applied.front().location, nullptr);
    // Another object with equal content: a fix-up owns what it gets and may change it without
    // touching the notice in the list.
    EXPECT_NE(applied.front().location.get(), notices.at(1).location().get());
    EXPECT_TRUE(*applied.front().location == *notices.at(1).location());
}

// Applying a fix-it changes the design, and the window refills the list
// while the fix action is still being handled: its button and menu outlive
// the refill until pending events run.
TEST_F(NoticeSetViewTest, AFixItThatRefillsTheListKeepsItsButtonUntilEventsRun)
{
    // Refills the view from inside apply, while the triggered signal of the action in the old menu
    // is still on the stack.
    class RefillingFixup : public ZvNoticeFixup
    {
    public:
        explicit RefillingFixup(std::function<void()> refill) : m_refill(std::move(refill)) {}
        void apply(std::unique_ptr<ZvLocation> &&) override { m_refill(); }
        QString description() const override { return QStringLiteral("refill"); }
        bool isEqual(const ZvNoticeFixup &other) const override { return other.description() == description(); }

    private:
        std::function<void()> m_refill;
    };
    // Captured by reference in the fix-up below, so it has to live until the action has been
    // triggered.
    const ZvNotices after{notice(warningNoticeType(), "fixed", 1)};
    const auto location = std::make_shared<ZvLocationInfoLocation>("dev", "pin", "", "", "pin");
    view.fill({ZvNotice(errorNoticeType(), location, QStringLiteral("broken"),
                        {std::make_shared<RefillingFixup>([this, &after] { view.fill(after); })})});
    // Becomes null once the button is destroyed, which is how the checks below tell a pending
    // deletion from one already done.
    QPointer<QPushButton> button = fixButtonOf("broken");
    ASSERT_FALSE(button.isNull());

    button->menu()->actions().at(0)->trigger();

    ASSERT_FALSE(button.isNull()) << "deleted later, not at once";
    // Waiting for deletion, the old button must already be out of the tree, or it would be drawn
    // over the new rows.
    EXPECT_FALSE(tree()->isAncestorOf(button));
    EXPECT_EQ(shownMessages(), QStringList{"fixed"});
    ASSERT_NE(fixButtonOf("fixed"), nullptr);
    // Asks for deferred deletions by type, so that they run here without a return to the event
    // loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(button.isNull());
}

// The window refills the list after every edit, shown: the rows go into the
// sorted tree one by one, and nothing done for each may walk them all.
TEST_F(NoticeSetViewTest, RefillingAShownListCostsTimeInStepWithTheNotices)
{
    view.resize(600, 300);
    view.show();
    ASSERT_TRUE(lvxtest::waitForWindowExposed(&view));
    // Takes the best of three rounds of processor time, which leaves out most of what else the
    // machine is doing.
    const auto bestCost = [this](int count) {
        ZvNotices notices;
        // Alternating levels make the fill put errors above infos already in place, not just
        // append rows at the end.
        for (int index = 0; index < count; ++index)
            notices.append(notice(index % 2 ? errorNoticeType() : infoNoticeType(), QStringLiteral("n%1").arg(index)));
        double best = 1e9;
        for (int round = 0; round < 3; ++round) {
            const double start = lvxtest::threadCpuSeconds();
            view.fill(notices);
            // Counted within the round, so that deletions a fill puts off are not left out or
            // charged to the next one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            best = std::min(best, lvxtest::threadCpuSeconds() - start);
        }
        return best;
    };
    // A warm-up whose result is dropped: one-time costs would otherwise make the small run look
    // slow and the limit too generous.
    bestCost(100);
    const double small = bestCost(250);
    const double large = bestCost(2000);
    // Eight times the notices: in step, about eight times the time; its
    // square, 64.
    constexpr double floor = 0.01;
    // 24 lies between the 8 of linear growth and the 64 of quadratic. The floor keeps a tiny first
    // time from setting an impossible limit: if 250 notices take less than 0.01 s, the 2000 may
    // still take 0.24 s.
    EXPECT_LE(large, 24 * std::max(small, floor)) << small << " s for 250 notices, " << large << " s for 2000";
}

// Only actions of the current rows run, and only with indexes that name a
// fix-it of the current notices: a menu can stay open across a fill.
TEST_F(NoticeSetViewTest, StaleOrForeignFixActionsDoNothing)
{
    view.fill({notice(errorNoticeType(), "old", 2)});
    // It names notice 0 and fix-up 1, which exist in the next set as well. The indexes alone would
    // thus run a fix-up of the new notice, and only the fact that its row is gone can stop it.
    QPointer<QAction> stale = fixButtonOf("old")->menu()->actions().at(1);
    view.fill({notice(errorNoticeType(), "new", 2)});
    ASSERT_FALSE(stale.isNull()) << "deleted later, not at once";
    stale->trigger();
    EXPECT_TRUE(applied.empty());

    QMenu *liveMenu = fixButtonOf("new")->menu();
    // The set has one notice with two fix-ups, so 1 is past the notices and 2 past the fix-ups.
    // The text x has to be refused as well, since a plain conversion to int would turn it into 0
    // and run the first fix-up, and so would a missing property.
    struct Case
    {
        QVariant noticeIndex;
        QVariant fixIndex;
    } const cases[] = {{1, 0}, {-1, 0}, {0, 2}, {0, -1}, {"x", 0}, {0, QVariant()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.noticeIndex.toString().toStdString() << " / "
                                        << c.fixIndex.toString().toStdString());
        // Belongs to the menu of a current row, so nothing but its indexes can keep it from
        // running.
        auto *foreign = new QAction("foreign", liveMenu);
        foreign->setData(c.noticeIndex);
        foreign->setProperty("fixup_index", c.fixIndex);
        // The slot is private: owners connect by name.
        QObject::connect(foreign, SIGNAL(triggered()), &view, SLOT(performFixup()));
        liveMenu->addAction(foreign);
        foreign->trigger();
        EXPECT_TRUE(applied.empty());
        // Deleted before the next case, which also takes it out of the menu.
        delete foreign;
    }

    // Called directly, with no action behind it.
    QMetaObject::invokeMethod(&view, "performFixup");
    EXPECT_TRUE(applied.empty());

    // After all the refusals a genuine action still runs, and runs once.
    fixButtonOf("new")->menu()->actions().at(1)->trigger();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied.front().fixup, "new fix 1");
}

// Adds one notice for each level to the fixture, so that each filter controls exactly one row.
class NoticeSetViewSettingsTest : public NoticeSetViewTest
{
protected:
    void SetUp() override
    {
        NoticeSetViewTest::SetUp();
        view.fill({notice(errorNoticeType(), "e"), notice(warningNoticeType(), "w"), notice(taskNoticeType(), "t"),
                   notice(infoNoticeType(), "i")});
    }

    // In the order the filters were added: errors, warnings, tasks, infos.
    QList<bool> checkStates() const
    {
        QList<bool> states;
        for (const QAction *action : filterActions())
            states.append(action->isChecked());
        return states;
    }
};

TEST_F(NoticeSetViewSettingsTest, RestoreAppliesTheStoredState)
{
    struct Case
    {
        const char *name;
        // Unset means that the key is missing from the store, which is not the same as an empty
        // list or a zero.
        std::optional<QStringList> filters;
        std::optional<QVariant> sortColumn;
        std::optional<QVariant> sortOrder;
        QList<bool> checked;
        int column;
        Qt::SortOrder order;
    };
    // The filter list names the hidden levels by number as text: 20 hides warnings, 40 infos and
    // 10 errors. An entry must match exactly, so a trailing blank, a level name or the prefix 4
    // hides nothing. With four columns, column 4 falls back to 0 while its descending order is
    // kept; an order of 2 or a word falls back to ascending while column 1 is kept.
    const Case cases[] = {
        {"warnings and infos hidden", QStringList{"20", "40"}, {}, {}, {true, false, true, false}, 0, Qt::AscendingOrder},
        {"sorted by message, descending", QStringList{}, 2, 1, {true, true, true, true}, 2, Qt::DescendingOrder},
        {"exact matches only", QStringList{"20 ", "Warning", "4"}, 3, 0, {true, true, true, true}, 3, Qt::AscendingOrder},
        {"column out of range", QStringList{"10"}, 4, 1, {false, true, true, true}, 0, Qt::DescendingOrder},
        {"order out of range", {}, 1, 2, {true, true, true, true}, 1, Qt::AscendingOrder},
        {"negative and text", {}, -1, "down", {true, true, true, true}, 0, Qt::AscendingOrder},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Hides errors and sorts by column 1, descending. No case expects that sorting, so a
        // restore that skips a missing or bad value would leave it behind and fail.
        for (QAction *action : filterActions())
            action->setChecked(action != filterActions().first());
        tree()->sortItems(1, Qt::DescendingOrder);
        QSettings *store = settings();
        // Removes what the case before wrote, so that an unset value really is missing.
        store->remove("ZvNoticeSetView");
        store->beginGroup("ZvNoticeSetView");
        if (c.filters)
            store->setValue("filters", *c.filters);
        if (c.sortColumn)
            store->setValue("sortColumn", *c.sortColumn);
        if (c.sortOrder)
            store->setValue("sortOrder", *c.sortOrder);
        store->endGroup();

        view.restoreSettings();
        // The store is shared by the application: a group left open would be put in front of every
        // key used after it.
        EXPECT_TRUE(store->group().isEmpty());
        EXPECT_EQ(checkStates(), c.checked);
        EXPECT_EQ(tree()->sortColumn(), c.column);
        EXPECT_EQ(tree()->header()->sortIndicatorOrder(), c.order);
        QStringList expectedShown;
        const QStringList messages{"e", "w", "t", "i"};
        for (int level = 0; level < 4; ++level) {
            if (c.checked.at(level))
                expectedShown.append(messages.at(level));
        }
        QStringList shown = shownMessages();
        // Both lists are sorted because only the choice of rows matters here; their order depends
        // on the sorting of the case.
        shown.sort();
        expectedShown.sort();
        EXPECT_EQ(shown, expectedShown);
    }
}

TEST_F(NoticeSetViewSettingsTest, SaveAndRestoreRoundTripThroughTheIniFile)
{
    // Every filter shown: an empty list, not a missing key.
    view.saveSettings();
    QSettings *store = settings();
    // Writes pending changes to the file, which is read below through a separate object.
    store->sync();
    const QString file = store->fileName();
    ASSERT_TRUE(file.startsWith(QDir::homePath() + "/")) << "tests must not reach the real home";
    {
        QSettings ini(file, QSettings::IniFormat);
        ini.beginGroup("ZvNoticeSetView");
        EXPECT_TRUE(ini.contains("filters"));
        EXPECT_TRUE(ini.value("filters").toStringList().isEmpty());
    }

    // A level filtered twice is stored once.
    view.addFilterAction(warningNoticeType());
    // Turns off warnings, infos and the second warning filter at index 4. Both warning filters
    // stand for 20, which has to appear once in the list.
    for (int index : {1, 3, 4})
        filterActions().at(index)->trigger();
    tree()->sortItems(ZvNoticeSet::LocationColumn, Qt::DescendingOrder);
    view.saveSettings();
    store->sync();
    {
        QSettings ini(file, QSettings::IniFormat);
        ini.beginGroup("ZvNoticeSetView");
        QStringList filters = ini.value("filters").toStringList();
        // The order in which levels are stored is left open.
        filters.sort();
        EXPECT_EQ(filters, QStringList({"20", "40"}));
        EXPECT_EQ(ini.value("sortColumn").toInt(), 3);
        EXPECT_EQ(ini.value("sortOrder").toInt(), 1);
    }

    // This view saw none of the clicks, so its state can come only from the store. It has four
    // filters, without the doubled one.
    ZvNoticeSetView restored;
    for (const ZvNoticeType *type : {&errorNoticeType(), &warningNoticeType(), &taskNoticeType(), &infoNoticeType()})
        restored.addFilterAction(*type);
    restored.restoreSettings();
    QList<bool> states;
    for (const QToolButton *button : restored.findChildren<QToolButton *>(QStringLiteral("TEST_FILTER")))
        states.append(button->defaultAction()->isChecked());
    EXPECT_EQ(states, QList<bool>({true, false, true, false}));
    const auto *restoredTree = restored.findChild<QTreeWidget *>(QStringLiteral("TEST_VIEW"));
    EXPECT_EQ(restoredTree->sortColumn(), 3);
    EXPECT_EQ(restoredTree->header()->sortIndicatorOrder(), Qt::DescendingOrder);
}

// Changes the palette of the whole application, which outlives a test, so the former one is kept
// and put back.
class NoticeSetViewColorSchemeTest : public NoticeSetViewTest
{
protected:
    void SetUp() override
    {
        NoticeSetViewTest::SetUp();
        // Read before the next line replaces it.
        m_palette = QGuiApplication::palette();
        // Starts every test light, whatever scheme the desktop has.
        QGuiApplication::setPalette(paletteWith(Qt::white, Qt::black));
    }
    void TearDown() override { QGuiApplication::setPalette(m_palette); }

    // Changes only the window colour and its text; the rest comes from the current palette.
    static QPalette paletteWith(const QColor &window, const QColor &text)
    {
        QPalette palette = QGuiApplication::palette();
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, text);
        return palette;
    }

private:
    QPalette m_palette;
};

TEST_F(NoticeSetViewColorSchemeTest, FixButtonsFollowTheSchemeAndTheCopyIconStays)
{
    using lvx::testing::fileImage;
    using lvx::testing::iconImage;
    view.fill({notice(errorNoticeType(), "a", 1), notice(warningNoticeType(), "b"), notice(infoNoticeType(), "c", 2)});
    // The notice b has no fix-ups, so three rows give two buttons.
    const QList<QPushButton *> buttons = view.findChildren<QPushButton *>("FIX_BUTTON");
    ASSERT_EQ(buttons.size(), 2);
    for (const QPushButton *button : buttons)
        EXPECT_EQ(iconImage(button->icon(), 16), fileImage(":/images/fix", 16));
    EXPECT_EQ(iconImage(copyAction()->icon(), 16), fileImage(":/images/copy", 16));

    // Switched without a new fill: the buttons already in the list have to pick up the dark image
    // by themselves.
    QGuiApplication::setPalette(paletteWith(Qt::black, Qt::white));
    // If both images were the same, the checks below would pass without any switch.
    ASSERT_NE(fileImage(":/images/dark/fix", 16), fileImage(":/images/fix", 16));
    for (const QPushButton *button : buttons)
        EXPECT_EQ(iconImage(button->icon(), 16), fileImage(":/images/dark/fix", 16));
    EXPECT_EQ(iconImage(copyAction()->icon(), 16), fileImage(":/images/copy", 16));
}

TEST_F(NoticeSetViewTest, LongMessagesWrapAtTheWidthOfTheirColumn)
{
    const QString mediumMessage = QStringLiteral("Pin PA3 is assigned to both UART 1 and SPI 0.");
    // Forty words with blanks between them, 40 * 4 + 39 = 199 characters, with many places to
    // break a line.
    const QString longMessage = QStringList(40, QStringLiteral("word")).join(' ');
    // Rows are laid out again once the events are through.
    const auto heightOf = [this](const QString &message) {
        QApplication::processEvents();
        return tree()->visualItemRect(rowOf(message)).height();
    };

    // Filled before the first display, as the shell does.
    view.fill({notice(errorNoticeType(), "short", 0, "here"), notice(errorNoticeType(), mediumMessage, 0, "here"),
               notice(errorNoticeType(), longMessage, 0, "here")});
    view.resize(1400, 600);
    view.show();
    ASSERT_TRUE(lvxtest::waitForWindowExposed(&view));
    // The height of a row with one short line, used as the unit for the others.
    const int lineHeight = heightOf("short");
    // At this width the medium message needs no second line, so its row must be no taller than the
    // short one.
    EXPECT_EQ(heightOf(mediumMessage), lineHeight);
    const int wideHeight = heightOf(longMessage);
    EXPECT_GE(wideHeight, lineHeight);

    // In one step each way.
    view.resize(400, 600);
    const int narrowHeight = heightOf(longMessage);
    // More than two lines, so the text really wraps to the narrow column and is not cut off.
    EXPECT_GT(narrowHeight, 2 * lineHeight);
    EXPECT_GT(narrowHeight, wideHeight);
    view.resize(1400, 600);
    // Widening has to shrink the row again; a height kept from the narrow layout would fail here.
    EXPECT_EQ(heightOf(longMessage), wideHeight);
}

// Renders a filled view into noticesetview.png: into $LVX_SCREENSHOT_DIR when
// set (run under Xvfb with QT_QPA_PLATFORM=xcb to see it as users do), else
// into a temporary folder.
TEST_F(NoticeSetViewTest, RendersIntoAPng)
{
    view.fill({
        notice(warningNoticeType(), "Pin PA3 is assigned to both UART 1 and SPI 0.", 2, "Pins / PA3"),
        notice(errorNoticeType(), "The clock source of Timer 2 is disabled.", 25, "Clocks / Timer 2"),
        notice(infoNoticeType(), "The watchdog runs from the low-power oscillator, so its period depends on the supply "
                                 "voltage and temperature; check the data sheet before relying on it.", 0, "Watchdog"),
        notice(taskNoticeType(), "Choose a baud rate for UART 1.", 0, "UART 1"),
        notice(sideEffectNoticeType(), "Never listed.", 0, "Nowhere"),
        notice(warningNoticeType(), "item 9 overlaps item 10.", 1, "Memory / RAM"),
    });
    // The fixture has cleared the store, so this applies the defaults.
    view.restoreSettings();
    tree()->setCurrentItem(rowOf("Choose a baud rate for UART 1."));
    view.resize(760, 260);
    view.show();
    ASSERT_TRUE(lvxtest::waitForWindowExposed(&view));

    // Removes its folder when the test ends, so a picture lasts only if the variable names another
    // place.
    QTemporaryDir scratch;
    const QByteArray wanted = qgetenv("LVX_SCREENSHOT_DIR");
    const QString folder = wanted.isEmpty() ? scratch.path() : QString::fromLocal8Bit(wanted);
    // Also succeeds when the folder is already there.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + "/noticesetview.png";
    QApplication::processEvents();
    ASSERT_TRUE(view.grab().save(file, "PNG"));

    const QImage image(file);
    // The picture is in device pixels: a view of 760 by 260 at a ratio of 2 gives 1520 by 520.
    EXPECT_EQ(image.size(), view.size() * view.devicePixelRatio());
}

} // namespace
