#include "foundation/widgets/treewidgetclear.h"
#include "support/timing/costmeasure.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using norda::config_toolkit::clearTreeWidget;

namespace {

// A cell widget as the views make them: an editor and a button side by side.
QWidget *editorWithButton()
{
    auto *cell = new QWidget;
    auto *layout = new QHBoxLayout(cell);
    layout->addWidget(new QLineEdit);
    layout->addWidget(new QPushButton);
    return cell;
}

} // namespace

// Item widgets at every depth leave the tree at once but are deleted only
// once pending events run: one may be handling the current event.
TEST(ClearTreeWidget, DetachesItemWidgetsAtAnyDepthAndDeletesThemLater)
{
    QTreeWidget tree;
    tree.setColumnCount(2);
    auto *top = new QTreeWidgetItem(&tree, {"top"});
    auto *child = new QTreeWidgetItem(top, {"child"});
    auto *grandChild = new QTreeWidgetItem(child, {"grand child"});
    const std::pair<QTreeWidgetItem *, int> cells[] = {{top, 1}, {child, 0}, {grandChild, 1}};
    std::vector<QPointer<QPushButton>> buttons;
    for (const auto &[item, column] : cells) {
        buttons.emplace_back(new QPushButton);
        tree.setItemWidget(item, column, buttons.back());
    }

    clearTreeWidget(&tree);

    EXPECT_EQ(tree.topLevelItemCount(), 0);
    for (std::size_t index = 0; index < buttons.size(); ++index) {
        SCOPED_TRACE(index);
        ASSERT_FALSE(buttons[index].isNull());
        EXPECT_FALSE(tree.isAncestorOf(buttons[index]));
        EXPECT_NE(buttons[index]->window(), tree.window());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QPushButton> &button : buttons)
        EXPECT_TRUE(button.isNull());
}

// The views clear after every edit: disposing of the item widgets costs CPU
// time in step with their number, not with its square. The tree is shown and
// its rows sorted, as the notice list's are, so that the tree's order is not
// the order the widgets were added in.
TEST(ClearTreeWidget, CostsTimeInStepWithTheItemWidgets)
{
    const auto bestCost = [](int rows) {
        double best = 1e9;
        for (int round = 0; round < 3; ++round) {
            QTreeWidget tree;
            tree.setColumnCount(2);
            tree.setSortingEnabled(true);
            QList<QTreeWidgetItem *> items;
            for (int row = 0; row < rows; ++row)
                items.append(new QTreeWidgetItem({QString::number(rows - row).rightJustified(6, u'0')}));
            tree.addTopLevelItems(items);
            tree.show();
            for (QTreeWidgetItem *item : std::as_const(items))
                tree.setItemWidget(item, 1, editorWithButton());
            // Polished, as a view's widgets are by the time it is refilled.
            QCoreApplication::sendPostedEvents();
            const double start = lvxtest::threadCpuSeconds();
            clearTreeWidget(&tree);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            best = std::min(best, lvxtest::threadCpuSeconds() - start);
        }
        return best;
    };
    bestCost(100); // the style's and the allocator's first use
    const double small = bestCost(500);
    const double large = bestCost(4000);
    // Eight times the widgets: in step, about eight times the time; its
    // square, 64.
    constexpr double floor = 0.01;
    EXPECT_LE(large, 24 * std::max(small, floor)) << small << " s for 500 cells, " << large << " s for 4000";
}
