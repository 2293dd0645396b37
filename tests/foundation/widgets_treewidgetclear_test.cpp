#include "foundation/widgets/treewidgetclear.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using norda::config_toolkit::clearTreeWidget;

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
        EXPECT_EQ(buttons[index]->parent(), nullptr);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QPushButton> &button : buttons)
        EXPECT_TRUE(button.isNull());
}
