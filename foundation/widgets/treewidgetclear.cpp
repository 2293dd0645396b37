#include "foundation/widgets/treewidgetclear.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <utility>
#include <vector>

namespace norda::config_toolkit {

void clearTreeWidget(QTreeWidget *tree)
{
    // Collected first: the walk is not disturbed by taking widgets off.
    std::vector<std::pair<QTreeWidgetItem *, int>> cells;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        for (int column = 0; column < tree->columnCount(); ++column) {
            if (tree->itemWidget(*it, column))
                cells.emplace_back(*it, column);
        }
    }
    for (const auto &[item, column] : cells) {
        QWidget *widget = tree->itemWidget(item, column);
        tree->removeItemWidget(item, column);
        widget->setParent(nullptr);
        widget->deleteLater();
    }
    tree->clear();
}

} // namespace norda::config_toolkit
