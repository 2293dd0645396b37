#include "foundation/widgets/itemwidgettree.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QHeaderView>
#include <QList>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <utility>

namespace norda::config_toolkit {

// A row of the model in tree order: whether the view shows it, how deep
// it lies and its item widgets by column.
struct ZvItemWidgetTree::TreeRow
{
    QModelIndex index;
    bool shown;
    int depth;
    QList<std::pair<int, QWidget *>> widgets;
};

namespace {

// Qt's test of a Tab stop, with visibility judged within the cell: its
// own hidden state is the tree's doing. A widget with a focus proxy hands
// its stop to the proxy.
bool isTabStop(const QWidget *widget, const QWidget *cell)
{
    return !widget->focusProxy() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus
           && (widget == cell || widget->isVisibleTo(cell));
}

// The stops of a cell widget, in the order Tab takes them.
QWidgetList tabStopsOf(QWidget *cell)
{
    QWidgetList stops;
    QWidget *widget = cell;
    do {
        if (isTabStop(widget, cell))
            stops << widget;
        widget = widget->nextInFocusChain();
    } while (widget != cell && cell->isAncestorOf(widget));
    return stops;
}

} // namespace

ZvItemWidgetTree::ZvItemWidgetTree(QWidget *parent)
    : QTreeWidget(parent)
{}

std::vector<ZvItemWidgetTree::TreeRow> ZvItemWidgetTree::rowsInOrder() const
{
    // A row is shown when it is not hidden and its parent is shown and
    // expanded, as the view lays them out.
    const QAbstractItemModel *rows = model();
    const int columns = header()->count();
    std::vector<TreeRow> order;
    std::vector<TreeRow> pending;
    const auto pushChildren = [&](const QModelIndex &parent, bool shown, int depth) {
        for (int row = rows->rowCount(parent); row-- > 0;)
            pending.push_back({rows->index(row, 0, parent), shown && !isRowHidden(row, parent), depth, {}});
    };
    pushChildren(rootIndex(), true, 0);
    while (!pending.empty()) {
        TreeRow row = pending.back();
        pending.pop_back();
        for (int column = 0; column < columns; ++column) {
            if (QWidget *widget = indexWidget(row.index.siblingAtColumn(column)))
                row.widgets.append({column, widget});
        }
        pushChildren(row.index, row.shown && isExpanded(row.index), row.depth + 1);
        order.push_back(std::move(row));
    }
    return order;
}

void ZvItemWidgetTree::updateEditorGeometries()
{
    // Item widgets are children of the viewport: without any there is
    // nothing to place. Rows inserted one by one (a sorted tree) each come
    // here, so this must not cost a walk then.
    if (viewport()->children().isEmpty())
        return;
    // A layout still due runs first; it calls this again.
    executeDelayedItemsLayout();
    const std::vector<TreeRow> order = rowsInOrder();
    std::size_t rowsToMeasure = 0;
    bool anyWidget = false;
    // The last widget that Tab stops at stays shown wherever its row is: Qt
    // comes to it first when Shift+Tab enters the tree from behind.
    QWidget *lastTabStop = nullptr;
    for (std::size_t i = order.size(); i-- > 0;) {
        const TreeRow &row = order[i];
        anyWidget = anyWidget || !row.widgets.isEmpty();
        if (!row.shown || row.widgets.isEmpty())
            continue;
        rowsToMeasure = std::max(rowsToMeasure, i + 1);
        for (auto it = row.widgets.crbegin(); it != row.widgets.crend() && !lastTabStop; ++it) {
            if (!isColumnHidden(it->first) && !tabStopsOf(it->second).isEmpty())
                lastTabStop = it->second;
        }
        if (lastTabStop)
            break;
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

    // In or near sight: a viewport's height above and below, so that a
    // step of the wheel finds the widgets it brings in already placed.
    const int margin = viewport()->height();
    const int nearTop = -margin;
    const int nearBottom = viewport()->height() + margin;
    // The widget holding the focus stays shown: hiding it would move the
    // focus away from where the user types.
    const QWidget *focusCell = cellHolding(QApplication::focusWidget());

    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QWidgetList toHide;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const TreeRow &row = order[i];
        if (row.widgets.isEmpty())
            continue;
        const int rowTop = tops[i] - offset;
        const bool near = rowTop + heights[i] > nearTop && rowTop < nearBottom;
        const bool spanning = row.shown && isFirstColumnSpanned(row.index.row(), row.index.parent());
        for (const auto &[column, widget] : row.widgets) {
            const bool kept = near || widget == focusCell || widget == lastTabStop || widget == m_tabTarget;
            if (!row.shown || isColumnHidden(column) || !kept) {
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
            option.rect = QRect(x, rowTop, width, heights[i]);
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

void ZvItemWidgetTree::updateGeometries()
{
    // The scroll bars set here scroll the contents; the walk at the end
    // places the widgets once for both.
    const QScopedValueRollback<bool> inUpdate(m_inGeometryUpdate, true);
    QTreeWidget::updateGeometries();
}

void ZvItemWidgetTree::scrollContentsBy(int dx, int dy)
{
    QTreeWidget::scrollContentsBy(dx, dy);
    // Rows scrolled into sight need their widgets.
    if (dy != 0 && !m_inGeometryUpdate)
        updateEditorGeometries();
}

QWidget *ZvItemWidgetTree::cellHolding(QWidget *widget) const
{
    while (widget && widget->parentWidget() != viewport())
        widget = widget->parentWidget();
    return widget;
}

QWidget *ZvItemWidgetTree::nextCellWithTabStops(const QWidget *from, bool next) const
{
    QWidgetList cells;
    for (const TreeRow &row : rowsInOrder()) {
        if (!row.shown)
            continue;
        for (const auto &[column, widget] : row.widgets) {
            if (!isColumnHidden(column))
                cells << widget;
        }
    }
    qsizetype at = from ? cells.indexOf(from) : (next ? -1 : cells.size());
    if (at < 0 && from)
        return nullptr;
    for (at += next ? 1 : -1; at >= 0 && at < cells.size(); at += next ? 1 : -1) {
        if (!tabStopsOf(cells.at(at)).isEmpty())
            return cells.at(at);
    }
    return nullptr;
}

bool ZvItemWidgetTree::focusNextPrevChild(bool next)
{
    // Qt's Tab passes hidden widgets by, and only the cells in or near
    // sight are shown: the tree takes Tab through its cells itself, in the
    // rows' order, and leaves the rest to Qt.
    QWidget *focus = QApplication::focusWidget();
    QWidget *cell = cellHolding(focus);
    if (!cell && !(focus == this && next))
        return QTreeWidget::focusNextPrevChild(next);
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    if (cell) {
        const QWidgetList stops = tabStopsOf(cell);
        const qsizetype at = stops.indexOf(focus);
        if (at < 0)
            return QTreeWidget::focusNextPrevChild(next);
        const qsizetype inner = at + (next ? 1 : -1);
        if (inner >= 0 && inner < stops.size()) {
            stops.at(inner)->setFocus(reason);
            return true;
        }
    }
    QWidget *target = nextCellWithTabStops(cell, next);
    if (!target)
        return QTreeWidget::focusNextPrevChild(next);
    // Shown first, in its row's place, so that it can take the focus.
    if (target->isHidden()) {
        m_tabTarget = target;
        updateEditorGeometries();
        m_tabTarget = nullptr;
    }
    const QWidgetList stops = tabStopsOf(target);
    (next ? stops.first() : stops.last())->setFocus(reason);
    return true;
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
