#include "foundation/widgets/itemwidgettree.h"
#include "support/gui/windowwait.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using norda::config_toolkit::ZvItemWidgetTree;

namespace {

// Places the item widgets either way, so that the two can be compared.
class ComparedTree : public ZvItemWidgetTree
{
public:
    void placeAsQtDoes() { QTreeWidget::updateEditorGeometries(); }
    void placeInOneWalk() { updateEditorGeometries(); }
};

// Where each widget is, and whether it is hidden.
using Placement = QMap<const QWidget *, std::pair<QRect, bool>>;

Placement placementOf(const QList<QWidget *> &widgets)
{
    Placement placement;
    for (const QWidget *widget : widgets)
        placement.insert(widget, {widget->geometry(), widget->isHidden()});
    return placement;
}

// Rows of different heights at three depths, with a collapsed parent, a
// hidden row and a row whose first column spans the row; widgets in both
// columns, scrolled half way down.
QList<QWidget *> fillTree(ComparedTree &tree)
{
    QList<QWidget *> widgets;
    const auto addWidget = [&](QTreeWidgetItem *item, int column) {
        auto *widget = new QPushButton(QStringLiteral("w"));
        tree.setItemWidget(item, column, widget);
        widgets.append(widget);
    };
    for (int row = 0; row < 40; ++row) {
        auto *item = new QTreeWidgetItem(&tree, {QStringLiteral("row %1").arg(row)});
        item->setSizeHint(0, QSize(40, 16 + (row * 7) % 30));
        if (row % 5 == 0) {
            for (int childRow = 0; childRow < 3; ++childRow) {
                auto *child = new QTreeWidgetItem(item, {QStringLiteral("child %1").arg(childRow)});
                child->setSizeHint(0, QSize(40, 20 + childRow * 9));
                addWidget(child, childRow == 1 ? 0 : 1);
                if (childRow == 2) {
                    auto *grandChild = new QTreeWidgetItem(child, {QStringLiteral("grand child")});
                    addWidget(grandChild, 0);
                }
            }
        }
        addWidget(item, row % 3 == 0 ? 0 : 1);
    }
    tree.expandAll();
    tree.topLevelItem(10)->setExpanded(false);
    tree.topLevelItem(7)->setHidden(true);
    tree.topLevelItem(12)->setFirstColumnSpanned(true);
    return widgets;
}

// The widgets of rows in or near sight (a viewport's height above and
// below) are where Qt puts them; those Qt hides are hidden; the others are
// hidden too, all but the last one Tab stops at, which stays where its row is.
TEST(ZvItemWidgetTree, PlacesTheItemWidgetsNearSightWhereQtDoes)
{
    struct Case
    {
        const char *name;
        QAbstractItemView::ScrollMode scrollMode;
        bool rootDecorated;
        double scrolled;
    } const cases[] = {
        {"rows, at the top", QAbstractItemView::ScrollPerItem, true, 0.0},
        {"rows, half way", QAbstractItemView::ScrollPerItem, true, 0.5},
        {"pixels, half way", QAbstractItemView::ScrollPerPixel, true, 0.5},
        {"pixels, at the end, no root decoration", QAbstractItemView::ScrollPerPixel, false, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ComparedTree tree;
        tree.setColumnCount(2);
        tree.setVerticalScrollMode(c.scrollMode);
        tree.setRootIsDecorated(c.rootDecorated);
        const QList<QWidget *> widgets = fillTree(tree);
        tree.resize(300, 240);
        tree.show();
        ASSERT_TRUE(lvxtest::waitForWindowExposed(&tree));
        // A cell holding the focus would stay shown.
        tree.setFocus();
        QScrollBar *bar = tree.verticalScrollBar();
        bar->setValue(int(bar->maximum() * c.scrolled));

        tree.placeAsQtDoes();
        const Placement expected = placementOf(widgets);
        tree.placeInOneWalk();
        const Placement placed = placementOf(widgets);

        const int height = tree.viewport()->height();
        const QWidget *lastTabStop = nullptr;
        for (const QWidget *widget : widgets) {
            const auto [rect, hidden] = expected.value(widget);
            if (!hidden && (!lastTabStop || rect.top() > expected.value(lastTabStop).first.top()))
                lastTabStop = widget;
        }
        int index = 0;
        int hiddenOutOfSight = 0;
        for (const QWidget *widget : widgets) {
            SCOPED_TRACE(index++);
            const auto [rect, hidden] = expected.value(widget);
            const bool near = rect.bottom() >= -height && rect.top() < 2 * height;
            const bool shown = !hidden && (near || widget == lastTabStop);
            EXPECT_EQ(placed.value(widget).second, !shown);
            if (shown) {
                EXPECT_EQ(placed.value(widget).first, rect);
            }
            hiddenOutOfSight += !hidden && !shown;
        }
        EXPECT_GT(hiddenOutOfSight, 0) << "the tree reaches beyond sight";
    }
}

// A scroll shows and hides the widgets of the rows it brings near sight or
// takes away from where the last walk found the rows: after any run of
// scrolls the widgets are where a whole walk puts them, also when rows came,
// went or changed their height just before.
TEST(ZvItemWidgetTree, ScrollingPlacesTheItemWidgetsAsAWholeWalkDoes)
{
    using Scroll = std::function<void(ComparedTree &)>;
    const auto steps = [](QAbstractSlider::SliderAction action, int count) -> Scroll {
        return [=](ComparedTree &tree) {
            for (int i = 0; i < count; ++i)
                tree.verticalScrollBar()->triggerAction(action);
        };
    };
    const auto to = [](double share) -> Scroll {
        return [=](ComparedTree &tree) {
            QScrollBar *bar = tree.verticalScrollBar();
            bar->setValue(int(bar->maximum() * share));
        };
    };
    struct Run
    {
        const char *name;
        Scroll scroll;
    } const runs[] = {
        {"a row at a time", steps(QAbstractSlider::SliderSingleStepAdd, 6)},
        {"a page at a time", steps(QAbstractSlider::SliderPageStepAdd, 3)},
        {"back a row at a time", steps(QAbstractSlider::SliderSingleStepSub, 4)},
        {"to the middle", to(0.5)},
        {"to the end", to(1.0)},
        {"back up a page", steps(QAbstractSlider::SliderPageStepSub, 1)},
        {"a row taller just before", [&](ComparedTree &tree) {
             tree.topLevelItem(30)->setSizeHint(0, QSize(40, 90));
             steps(QAbstractSlider::SliderSingleStepSub, 2)(tree);
         }},
        {"a row with a widget added above sight just before", [&](ComparedTree &tree) {
             auto *row = new QTreeWidgetItem({QStringLiteral("new")});
             tree.insertTopLevelItem(0, row);
             tree.setItemWidget(row, 1, new QPushButton(QStringLiteral("new")));
             steps(QAbstractSlider::SliderSingleStepSub, 2)(tree);
         }},
        {"rows taken above sight just before", [&](ComparedTree &tree) {
             delete tree.takeTopLevelItem(1);
             delete tree.takeTopLevelItem(1);
             steps(QAbstractSlider::SliderPageStepSub, 1)(tree);
         }},
        {"to the top", to(0.0)},
    };
    for (const QAbstractItemView::ScrollMode mode : {QAbstractItemView::ScrollPerItem, QAbstractItemView::ScrollPerPixel}) {
        SCOPED_TRACE(mode == QAbstractItemView::ScrollPerItem ? "by rows" : "by pixels");
        ComparedTree tree;
        tree.setColumnCount(2);
        tree.setVerticalScrollMode(mode);
        fillTree(tree);
        tree.resize(300, 240);
        tree.show();
        ASSERT_TRUE(lvxtest::waitForWindowExposed(&tree));
        tree.setFocus();
        for (const Run &run : runs) {
            SCOPED_TRACE(run.name);
            const int before = tree.verticalScrollBar()->value();
            run.scroll(tree);
            ASSERT_NE(tree.verticalScrollBar()->value(), before) << "the run scrolls";
            const QList<QWidget *> widgets = tree.viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
            const Placement scrolled = placementOf(widgets);
            tree.placeInOneWalk();
            const Placement walked = placementOf(widgets);
            int shown = 0;
            for (const QWidget *widget : widgets) {
                const auto [rect, hidden] = walked.value(widget);
                EXPECT_EQ(scrolled.value(widget).second, hidden) << qobject_cast<const QPushButton *>(widget)->text().toStdString();
                if (!hidden) {
                    EXPECT_EQ(scrolled.value(widget).first, rect);
                    ++shown;
                }
            }
            EXPECT_GT(shown, 0);
            EXPECT_LT(shown, widgets.size()) << "the tree reaches beyond sight";
        }
    }
}

// Groups of rows with a button on each row, in a window between two line
// edits, so that Tab can come into the tree and leave it both ways. Made in
// that order, so that Qt's Tab order runs through the buttons too.
class ManyRowsWindow
{
public:
    ManyRowsWindow(int groups, int rowsPerGroup)
    {
        auto *layout = new QVBoxLayout(&window);
        before = new QLineEdit(QStringLiteral("before"));
        tree = new ZvItemWidgetTree;
        layout->addWidget(before);
        layout->addWidget(tree);
        tree->setColumnCount(2);
        for (int group = 0; group < groups; ++group) {
            auto *groupRow = new QTreeWidgetItem(tree, {QStringLiteral("group %1").arg(group)});
            for (int row = 0; row < rowsPerGroup; ++row)
                new QTreeWidgetItem(groupRow, {QStringLiteral("row %1.%2").arg(group).arg(row)});
        }
        tree->expandAll();
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if ((*it)->parent()) {
                auto *button = new QPushButton((*it)->text(0));
                tree->setItemWidget(*it, 1, button);
                buttons << button;
            }
        }
        after = new QLineEdit(QStringLiteral("after"));
        layout->addWidget(after);
        window.resize(300, 400);
        window.show();
    }

    // The item widgets the view shows.
    int shownWidgets() const
    {
        return int(std::count_if(buttons.cbegin(), buttons.cend(), [](const QWidget *w) { return w->isVisible(); }));
    }

    // Every row's widget that some of the viewport shows is shown.
    bool rowsInSightShowTheirWidgets() const
    {
        QWidget *viewport = tree->viewport();
        for (int y = 0; y < viewport->height(); y += 4) {
            QTreeWidgetItem *row = tree->itemAt(QPoint(1, y));
            QWidget *widget = row ? tree->itemWidget(row, 1) : nullptr;
            if (widget && !widget->isVisible())
                return false;
        }
        return true;
    }

    QWidget window;
    QLineEdit *before;
    ZvItemWidgetTree *tree;
    QLineEdit *after;
    QList<QWidget *> buttons;
};

// However many rows there are, only the widgets of a few viewports' worth
// of rows are shown: every shown child of the viewport costs each paint.
TEST(ZvItemWidgetTree, ShowsOnlyTheItemWidgetsOfRowsInOrNearSight)
{
    ManyRowsWindow rows(100, 20);
    ASSERT_TRUE(lvxtest::waitForWindowExposed(&rows.window));
    ZvItemWidgetTree *tree = rows.tree;
    // Three viewports of rows, and the last widget Tab stops at.
    const int rowHeight = tree->visualItemRect(tree->topLevelItem(0)).height();
    ASSERT_GT(rowHeight, 0);
    const int mostShown = 3 * tree->viewport()->height() / rowHeight + 3;

    struct Case
    {
        const char *name;
        std::function<void(ZvItemWidgetTree &)> step;
    } const cases[] = {
        {"shown", [](ZvItemWidgetTree &) {}},
        {"scrolled half way",
         [](ZvItemWidgetTree &t) { t.verticalScrollBar()->setValue(t.verticalScrollBar()->maximum() / 2); }},
        {"scrolled by a row", [](ZvItemWidgetTree &t) { t.verticalScrollBar()->triggerAction(QScrollBar::SliderSingleStepAdd); }},
        {"all collapsed and expanded again",
         [](ZvItemWidgetTree &t) {
             t.collapseAll();
             t.doItemsLayout();
             t.expandAll();
         }},
        {"all rows hidden and shown again",
         [](ZvItemWidgetTree &t) {
             for (int group = 0; group < t.topLevelItemCount(); ++group)
                 t.topLevelItem(group)->setHidden(true);
             t.doItemsLayout();
             for (int group = 0; group < t.topLevelItemCount(); ++group)
                 t.topLevelItem(group)->setHidden(false);
         }},
        {"scrolled to the end", [](ZvItemWidgetTree &t) { t.verticalScrollBar()->setValue(t.verticalScrollBar()->maximum()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.step(*tree);
        tree->doItemsLayout();
        EXPECT_LE(rows.shownWidgets(), mostShown);
        EXPECT_TRUE(rows.rowsInSightShowTheirWidgets());
    }
}

// Tab and Shift+Tab stop at every row's widget in the rows' order, those
// out of sight too, between the widgets before and after the tree; a
// collapsed group's widgets are passed by.
TEST(ZvItemWidgetTree, TabStopsAtEveryItemWidgetOutOfSightToo)
{
    ManyRowsWindow rows(12, 20);
    ZvItemWidgetTree *tree = rows.tree;
    // Nothing scrolls to the focus: the widgets Tab reaches stay out of
    // sight, as where the tree's user scrolls only on its own terms.
    tree->setAutoScroll(false);
    tree->topLevelItem(3)->setExpanded(false);
    // A row whose widget takes no focus.
    auto *label = new QLabel(QStringLiteral("no stop"));
    tree->setItemWidget(tree->topLevelItem(5)->child(2), 1, label);
    ASSERT_TRUE(lvxtest::waitForWindowActive(&rows.window));
    QStringList expected;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const auto *button = qobject_cast<QPushButton *>(tree->itemWidget(*it, 1));
        if (button && (*it)->parent()->isExpanded())
            expected << button->text();
    }
    ASSERT_GT(expected.size(), 200);

    struct Case
    {
        const char *name;
        QWidget *from;
        QWidget *to;
        Qt::Key key;
        bool reversed;
    } const cases[] = {
        {"Tab", rows.before, rows.after, Qt::Key_Tab, false},
        {"Shift+Tab", rows.after, rows.before, Qt::Key_Backtab, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.from->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(c.from->hasFocus());
        // From the top, whatever the case before left shown.
        tree->scrollToTop();
        tree->doItemsLayout();
        QStringList tabbed;
        for (int step = 0; step < expected.size() + 10 && !c.to->hasFocus(); ++step) {
            QTest::keyClick(QApplication::focusWidget(), c.key);
            if (const auto *button = qobject_cast<QPushButton *>(QApplication::focusWidget());
                button && tree->viewport()->isAncestorOf(button))
                tabbed << button->text();
        }
        if (c.reversed)
            std::reverse(tabbed.begin(), tabbed.end());
        EXPECT_EQ(tabbed, expected);
        EXPECT_TRUE(c.to->hasFocus());
    }
}

TEST(ZvItemWidgetTree, LetsGoOfTheItemWidgetsOfRemovedRowsAndOfTheRowsBelowThem)
{
    // A parent with a child and a grandchild, and a row after them; an item
    // widget on each.
    struct Rows
    {
        QTreeWidgetItem *parent;
        QTreeWidgetItem *child;
        QTreeWidgetItem *grandChild;
        QTreeWidgetItem *after;
    };
    struct Case
    {
        const char *name;
        std::function<void(ZvItemWidgetTree &, const Rows &)> remove;
        QStringList gone;
    } const cases[] = {
        {"the parent taken",
         [](ZvItemWidgetTree &tree, const Rows &) { delete tree.takeTopLevelItem(0); },
         {"parent", "child", "grand child"}},
        {"the parent's children taken",
         [](ZvItemWidgetTree &, const Rows &rows) { qDeleteAll(rows.parent->takeChildren()); },
         {"child", "grand child"}},
        {"the child deleted", [](ZvItemWidgetTree &, const Rows &rows) { delete rows.child; },
         {"child", "grand child"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZvItemWidgetTree tree;
        tree.setColumnCount(2);
        Rows rows;
        rows.parent = new QTreeWidgetItem(&tree, {QStringLiteral("parent")});
        rows.child = new QTreeWidgetItem(rows.parent, {QStringLiteral("child")});
        rows.grandChild = new QTreeWidgetItem(rows.child, {QStringLiteral("grand child")});
        rows.after = new QTreeWidgetItem(&tree, {QStringLiteral("after")});
        QMap<QString, QPointer<QWidget>> widgets;
        for (QTreeWidgetItem *item : {rows.parent, rows.child, rows.grandChild, rows.after}) {
            auto *widget = new QPushButton(item->text(0));
            tree.setItemWidget(item, 1, widget);
            widgets.insert(item->text(0), widget);
        }
        tree.expandAll();
        tree.resize(300, 240);
        tree.show();
        ASSERT_TRUE(lvxtest::waitForWindowExposed(&tree));

        c.remove(tree, rows);
        tree.doItemsLayout();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (auto it = widgets.cbegin(); it != widgets.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            if (c.gone.contains(it.key())) {
                EXPECT_TRUE(it.value().isNull()) << "no widget is left shown where its row was";
            } else {
                ASSERT_FALSE(it.value().isNull());
                EXPECT_FALSE(it.value()->isHidden());
            }
        }
    }
}

} // namespace
