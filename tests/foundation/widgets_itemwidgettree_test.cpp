#include "foundation/widgets/itemwidgettree.h"
#include "support/gui/windowwait.h"

#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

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

} // namespace
