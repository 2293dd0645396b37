#include "foundation/widgets/treewidgetclear.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QModelIndex>
#include <QTreeWidget>
#include <QWidget>

#include <vector>

namespace norda::config_toolkit {

namespace {

// Every cell's item widget at any depth, with its cell. From the model's
// indexes: asking the tree for an item's cell searches the item's siblings
// whenever the rows were sorted since.
QHash<QWidget *, QModelIndex> itemWidgetCells(const QTreeWidget *tree)
{
    const QAbstractItemModel *model = tree->model();
    QHash<QWidget *, QModelIndex> cells;
    std::vector<QModelIndex> parents{QModelIndex()};
    while (!parents.empty()) {
        const QModelIndex parent = parents.back();
        parents.pop_back();
        const int rows = model->rowCount(parent);
        const int columns = model->columnCount(parent);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const QModelIndex cell = model->index(row, column, parent);
                if (QWidget *widget = tree->indexWidget(cell))
                    cells.insert(widget, cell);
            }
            parents.push_back(model->index(row, 0, parent));
        }
    }
    return cells;
}

} // namespace

void clearTreeWidget(QTreeWidget *tree)
{
    QHash<QWidget *, QModelIndex> cells = itemWidgetCells(tree);
    if (!cells.isEmpty()) {
        // Taking a widget out of its window walks the window's whole focus
        // chain, which holds every other item widget: once per widget, a
        // refill would grow with the square of its rows. Moved within the
        // window the chain is left alone, so the widgets go to one holder
        // there, and the holder leaves the window with all of them at once.
        auto *holder = new QWidget(tree);
        const auto moveToHolder = [&](QWidget *widget, const QModelIndex &cell) {
            tree->setIndexWidget(cell, nullptr);
            widget->setParent(holder);
        };
        // In the viewport's order, so that each one is the first child left
        // there, and later the first one left in the holder.
        const QObjectList children = tree->viewport()->children();
        for (QObject *child : children) {
            auto *widget = qobject_cast<QWidget *>(child);
            const auto found = widget ? cells.constFind(widget) : cells.constEnd();
            if (found != cells.constEnd()) {
                moveToHolder(widget, found.value());
                cells.erase(found);
            }
        }
        for (auto it = cells.constBegin(); it != cells.constEnd(); ++it)
            moveToHolder(it.key(), it.value());
        holder->setParent(nullptr);
        holder->deleteLater();
    }
    tree->clear();
}

} // namespace norda::config_toolkit
