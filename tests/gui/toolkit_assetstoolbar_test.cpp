// The assets tool bar: which buttons a mask gives, in which order, and what
// the Show/Hide toggle reports.
#include "tests/gui/iconimages.h"
#include "toolkit/widgets/assetstoolbar.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using varentek::lvx::shared_toolkit::AssetsToolbar;

namespace {

// What is compared for one button. The icon is kept as a resource path, since icons are compared
// by the 16-pixel image they give and not as QIcon objects.
struct ExpectedAction
{
    const char* text;
    const char* icon;
    const char* statusTip;
    bool checkable;
};

const ExpectedAction showHide{"&Show/Hide", ":/images/filter",
                              "Show/Hide - Toggle to show only the items with check boxes selected or show all items.",
                              true};
const ExpectedAction collapseAll{"&Collapse All", ":/images/collapseall", "Collapse all nodes in the tree.", false};
const ExpectedAction expandAll{"&Expand All", ":/images/expandall", "Expand all nodes in the tree.", false};

TEST(ToolkitAssetsToolbar, MaskDecidesTheButtons)
{
    // The masks pin a small rule: 1 gives the toggle, 2 the two tree buttons, and 3 the same three
    // buttons as 0. Mask 4 shares no bit with 1 or 2 and gives an empty bar.
    struct Case
    {
        int mask;
        QList<ExpectedAction> actions;
    };
    const Case cases[] = {
        {0, {showHide, collapseAll, expandAll}},
        {1, {showHide}},
        {2, {collapseAll, expandAll}},
        {3, {showHide, collapseAll, expandAll}},
        {4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        QWidget owner;
        // Layout and bar end up as children of the stack widget, so they go with it at the end of
        // each round and need no delete.
        auto* layout = new QVBoxLayout(&owner);
        auto* bar = new AssetsToolbar(&owner, layout, c.mask);
        EXPECT_EQ(layout->indexOf(bar), 0);
        EXPECT_EQ(bar->iconSize(), QSize(16, 16));
        EXPECT_EQ(bar->focusPolicy(), Qt::StrongFocus);
        EXPECT_EQ(bar->styleSheet(), "background-color: none; border-width: 0px;");
        EXPECT_FALSE(bar->isFilterChecked());
        const QList<QAction*> actions = bar->actions();
        // Must stop here on a mismatch: the loop below uses positions of the real list to index
        // the expected one and could run past its end.
        ASSERT_EQ(actions.size(), c.actions.size());
        for (int i = 0; i < actions.size(); ++i) {
            const ExpectedAction& expected = c.actions[i];
            SCOPED_TRACE(expected.text);
            EXPECT_EQ(actions[i]->text(), expected.text);
            EXPECT_EQ(actions[i]->statusTip(), expected.statusTip);
            EXPECT_EQ(actions[i]->isCheckable(), expected.checkable);
            EXPECT_FALSE(actions[i]->isChecked());
            // With an owner the actions are its children, not the bar's. The last test covers the
            // case without one.
            EXPECT_EQ(actions[i]->parent(), &owner);
            EXPECT_EQ(lvx::testing::iconImage(actions[i]->icon(), 16),
                      lvx::testing::fileImage(expected.icon, 16));
        }
    }
}

TEST(ToolkitAssetsToolbar, ButtonsEmitTheirSignalsAndTheToggleItsState)
{
    QWidget owner;
    auto* layout = new QVBoxLayout(&owner);
    auto* bar = new AssetsToolbar(&owner, layout, 0);
    owner.show();
    QSignalSpy filter(bar, &AssetsToolbar::filterBtnTriggered);
    QSignalSpy collapse(bar, &AssetsToolbar::collapseTree);
    QSignalSpy expand(bar, &AssetsToolbar::expandTree);
    const QList<QAction*> actions = bar->actions();
    ASSERT_EQ(actions.size(), 3);
    // Clicks the tool button behind the action instead of triggering the action, so the way from
    // the mouse to the signal is covered too.
    const auto click = [bar](QAction* action) {
        QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
    };

    // The rows run in order on one bar and the counts are running totals. The second click on the
    // toggle unchecks it again, yet takes the filter count from 1 to 2.
    struct Case
    {
        int action;
        bool checkedAfter;
        int filters, collapses, expands;
    };
    const Case cases[] = {
        {0, true, 1, 0, 0},
        {0, false, 2, 0, 0},
        {1, false, 2, 1, 0},
        {2, false, 2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        click(actions[c.action]);
        EXPECT_EQ(bar->isFilterChecked(), c.checkedAfter);
        EXPECT_EQ(filter.count(), c.filters);
        EXPECT_EQ(collapse.count(), c.collapses);
        EXPECT_EQ(expand.count(), c.expands);
    }
    // The checked state is not passed on: isFilterChecked tells it.
    EXPECT_TRUE(filter.at(0).isEmpty());
}

TEST(ToolkitAssetsToolbar, WithoutOwnerTheBarKeepsItsActions)
{
    // On the stack because no parent would delete it. The null layout must be accepted as well.
    AssetsToolbar bar(nullptr, nullptr, 0);
    for (QAction* action : bar.actions())
        EXPECT_EQ(action->parent(), &bar);
}

} // namespace
