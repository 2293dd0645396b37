#include "foundation/widgets/itemwidgettree.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QList>
#include <QScrollBar>
#include <QStyleOptionViewItem>

#include <utility>
#include <vector>

namespace norda::config_toolkit {

namespace {

// A row of the model in tree order: whether the view shows it, how deep
// it lies and its item widgets by column.
struct TreeRow
{
    QModelIndex index;
    bool shown;
    int depth;
    QList<std::pair<int, QWidget *>> widgets;
};

} // namespace

ZvItemWidgetTree::ZvItemWidgetTree(QWidget *parent)
    : QTreeWidget(parent)
{}

void ZvItemWidgetTree::updateEditorGeometries()
{
    // Item widgets are children of the viewport: without any there is
    // nothing to place. Rows inserted one by one (a sorted tree) each come
    // here, so this must not cost a walk then.
    if (viewport()->children().isEmpty())
        return;
    // A layout still due runs first; it calls this again.
    executeDelayedItemsLayout();
    const QAbstractItemModel *rows = model();
    const int columns = header()->count();

    // The rows in tree order, with their widgets: a row is shown when it is
    // not hidden and its parent is shown and expanded, as the view lays
    // them out.
    std::vector<TreeRow> order;
    std::vector<TreeRow> pending;
    const auto pushChildren = [&](const QModelIndex &parent, bool shown, int depth) {
        for (int row = rows->rowCount(parent); row-- > 0;)
            pending.push_back({rows->index(row, 0, parent), shown && !isRowHidden(row, parent), depth, {}});
    };
    pushChildren(rootIndex(), true, 0);
    std::size_t rowsToMeasure = 0;
    bool anyWidget = false;
    while (!pending.empty()) {
        TreeRow row = pending.back();
        pending.pop_back();
        for (int column = 0; column < columns; ++column) {
            if (QWidget *widget = indexWidget(row.index.siblingAtColumn(column)))
                row.widgets.append({column, widget});
        }
        pushChildren(row.index, row.shown && isExpanded(row.index), row.depth + 1);
        anyWidget = anyWidget || !row.widgets.isEmpty();
        if (row.shown && !row.widgets.isEmpty())
            rowsToMeasure = order.size() + 1;
        order.push_back(std::move(row));
    }
    if (!anyWidget)
        return;

    // Row tops from the top of the contents, as far down as a shown row has
    // a widget; the view's offset is in pixels or in shown rows, after its
    // scroll mode.
    const int firstShown = verticalScrollBar()->value();
    const bool perPixel = verticalScrollMode() == QAbstractItemView::ScrollPerPixel;
    std::vector<int> tops(order.size(), 0);
    std::vector<int> heights(order.size(), 0);
    int top = 0;
    int shownRow = 0;
    int offset = perPixel ? firstShown : 0;
    for (std::size_t i = 0; i < order.size() && (i < rowsToMeasure || (!perPixel && shownRow <= firstShown)); ++i) {
        if (!order[i].shown)
            continue;
        if (!perPixel && shownRow == firstShown)
            offset = top;
        tops[i] = top;
        heights[i] = rowHeight(order[i].index);
        top += heights[i];
        ++shownRow;
    }

    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QWidgetList toHide;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const TreeRow &row = order[i];
        if (row.widgets.isEmpty())
            continue;
        const bool spanning = row.shown && isFirstColumnSpanned(row.index.row(), row.index.parent());
        for (const auto &[column, widget] : row.widgets) {
            if (!row.shown || isColumnHidden(column)) {
                toHide << widget;
                continue;
            }
            int x = spanning ? 0 : columnViewportPosition(column);
            int width = spanning ? header()->length() : columnWidth(column);
            if (column == 0) {
                const int indent = (row.depth + (rootIsDecorated() ? 1 : 0)) * indentation();
                width -= indent;
                if (!isRightToLeft())
                    x += indent;
            }
            option.rect = QRect(x, tops[i] - offset, width, heights[i]);
            widget->show();
            const QModelIndex cell = row.index.siblingAtColumn(column);
            if (QAbstractItemDelegate *delegate = itemDelegateForIndex(cell))
                delegate->updateEditorGeometry(widget, option, cell);
        }
    }
    // Hiding may move the focus, which may lay the view out again: after the
    // walk, as Qt does.
    for (QWidget *widget : std::as_const(toHide))
        widget->hide();
}

void ZvItemWidgetTree::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    // Qt lets go of the widgets of the rows that go, but of those below them
    // only when it places the widgets, which this tree does without asking
    // for the ones of rows gone: they would stay shown where they were.
    const QAbstractItemModel *rows = model();
    std::vector<QModelIndex> below;
    for (int row = start; row <= end; ++row)
        below.push_back(rows->index(row, 0, parent));
    while (!below.empty()) {
        const QModelIndex above = below.back();
        below.pop_back();
        const int columns = rows->columnCount(above);
        for (int row = rows->rowCount(above); row-- > 0;) {
            for (int column = 0; column < columns; ++column) {
                const QModelIndex cell = rows->index(row, column, above);
                if (indexWidget(cell))
                    setIndexWidget(cell, nullptr);
            }
            below.push_back(rows->index(row, 0, above));
        }
    }
    QTreeWidget::rowsAboutToBeRemoved(parent, start, end);
}

} // namespace norda::config_toolkit
