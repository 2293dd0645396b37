#include "foundation/widgets/itemwidgettree.h"
#include "support/gui/windowwait.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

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

TEST(ZvItemWidgetTree, PlacesItemWidgetsWhereQtDoes)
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
        QScrollBar *bar = tree.verticalScrollBar();
        bar->setValue(int(bar->maximum() * c.scrolled));

        tree.placeAsQtDoes();
        const Placement expected = placementOf(widgets);
        tree.placeInOneWalk();
        const Placement placed = placementOf(widgets);

        int index = 0;
        for (const QWidget *widget : widgets) {
            SCOPED_TRACE(index++);
            EXPECT_EQ(placed.value(widget).first, expected.value(widget).first);
            EXPECT_EQ(placed.value(widget).second, expected.value(widget).second);
        }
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
