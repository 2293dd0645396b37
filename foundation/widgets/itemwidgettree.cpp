#include "foundation/widgets/itemwidgettree.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QHeaderView>
#include <QList>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSet>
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
{
    // What moves rows without going through the view's own slots.
    const QAbstractItemModel *rows = model();
    connect(rows, &QAbstractItemModel::layoutChanged, this, &ZvItemWidgetTree::forgetRowPlaces);
    connect(rows, &QAbstractItemModel::rowsMoved, this, &ZvItemWidgetTree::forgetRowPlaces);
    connect(this, &QTreeView::expanded, this, &ZvItemWidgetTree::forgetRowPlaces);
    connect(this, &QTreeView::collapsed, this, &ZvItemWidgetTree::forgetRowPlaces);
}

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
    forgetRowPlaces();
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
    m_lastTabStop = lastTabStop;

    // Row tops from the top of the contents, as far down as a shown row has
    // a widget; in scrolling by rows, of every shown row, so that a scroll
    // finds the offset it brings.
    const bool perPixel = verticalScrollMode() == QAbstractItemView::ScrollPerPixel;
    std::vector<int> tops(order.size(), 0);
    std::vector<int> heights(order.size(), 0);
    int top = 0;
    for (std::size_t i = 0; i < order.size() && (i < rowsToMeasure || !perPixel); ++i) {
        if (!order[i].shown)
            continue;
        if (!perPixel)
            m_shownRowTops.push_back(top);
        tops[i] = top;
        heights[i] = rowHeight(order[i].index);
        top += heights[i];
    }
    for (std::size_t i = 0; i < rowsToMeasure; ++i) {
        const TreeRow &row = order[i];
        if (!row.shown || row.widgets.isEmpty())
            continue;
        PlacedRow placed{tops[i], heights[i], row.depth, isFirstColumnSpanned(row.index.row(), row.index.parent()), {}};
        for (const auto &[column, widget] : row.widgets) {
            if (!isColumnHidden(column))
                placed.cells.append(row.index.siblingAtColumn(column));
        }
        if (!placed.cells.isEmpty())
            m_placedRows.push_back(std::move(placed));
    }
    m_rowPlacesKnown = true;
    const int offset = contentsOffset().value_or(0);
    m_rowsNear = rowsNear(offset);

    // The widget holding the focus stays shown: hiding it would move the
    // focus away from where the user types.
    const QWidget *focusCell = cellHolding(QApplication::focusWidget());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QSet<const QWidget *> placed;
    // A copy: a widget placed may have the view laid out again.
    const std::vector<PlacedRow> near(m_placedRows.cbegin() + qsizetype(m_rowsNear.first),
                                      m_placedRows.cbegin() + qsizetype(m_rowsNear.second));
    for (const PlacedRow &row : near) {
        for (const QModelIndex &cell : row.cells) {
            QWidget *widget = indexWidget(cell);
            placeCell(cell, row.depth, row.spanning, widget, row.top - offset, row.height, option);
            placed.insert(widget);
        }
    }
    QWidgetList toHide;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const TreeRow &row = order[i];
        for (const auto &[column, widget] : row.widgets) {
            if (placed.contains(widget))
                continue;
            if (row.shown && !isColumnHidden(column) && staysShown(widget, focusCell))
                placeCell(row.index.siblingAtColumn(column), row.depth,
                          isFirstColumnSpanned(row.index.row(), row.index.parent()), widget, tops[i] - offset,
                          heights[i], option);
            else
                toHide << widget;
        }
    }
    // Hiding may move the focus, which may lay the view out again: after the
    // walk, as Qt does.
    for (QWidget *widget : std::as_const(toHide))
        widget->hide();
}

std::optional<int> ZvItemWidgetTree::contentsOffset() const
{
    // In pixels or in shown rows, after the view's scroll mode.
    const int value = verticalScrollBar()->value();
    if (verticalScrollMode() == QAbstractItemView::ScrollPerPixel)
        return value;
    if (value >= 0 && std::size_t(value) < m_shownRowTops.size())
        return m_shownRowTops[std::size_t(value)];
    return m_shownRowTops.empty() && value == 0 ? std::optional<int>(0) : std::nullopt;
}

std::pair<std::size_t, std::size_t> ZvItemWidgetTree::rowsNear(int offset) const
{
    // In or near sight: a viewport's height above and below, so that a
    // step of the wheel finds the widgets it brings in already placed.
    const int margin = viewport()->height();
    const int nearTop = offset - margin;
    const int nearBottom = offset + viewport()->height() + margin;
    const auto first = std::partition_point(m_placedRows.cbegin(), m_placedRows.cend(),
                                            [&](const PlacedRow &row) { return row.top + row.height <= nearTop; });
    const auto last =
        std::partition_point(first, m_placedRows.cend(), [&](const PlacedRow &row) { return row.top < nearBottom; });
    return {std::size_t(first - m_placedRows.cbegin()), std::size_t(last - m_placedRows.cbegin())};
}

void ZvItemWidgetTree::placeCell(const QModelIndex &cell, int depth, bool spanning, QWidget *widget, int rowTop,
                                 int height, QStyleOptionViewItem &option)
{
    if (!widget)
        return;
    const int column = cell.column();
    int x = spanning ? 0 : columnViewportPosition(column);
    int width = spanning ? header()->length() : columnWidth(column);
    if (column == 0) {
        const int indent = (depth + (rootIsDecorated() ? 1 : 0)) * indentation();
        width -= indent;
        if (!isRightToLeft())
            x += indent;
    }
    option.rect = QRect(x, rowTop, width, height);
    widget->show();
    if (QAbstractItemDelegate *delegate = itemDelegateForIndex(cell))
        delegate->updateEditorGeometry(widget, option, cell);
}

bool ZvItemWidgetTree::staysShown(const QWidget *widget, const QWidget *focusCell) const
{
    return widget == focusCell || widget == m_lastTabStop || widget == m_tabTarget;
}

bool ZvItemWidgetTree::placeRowsScrolledNear()
{
    if (!m_rowPlacesKnown)
        return false;
    const std::optional<int> offset = contentsOffset();
    if (!offset)
        return false;
    const std::pair<std::size_t, std::size_t> near = rowsNear(*offset);
    const std::pair<std::size_t, std::size_t> wasNearBefore = m_rowsNear;
    const auto within = [](const std::pair<std::size_t, std::size_t> &rows, std::size_t i) {
        return i >= rows.first && i < rows.second;
    };
    // The rows that stay near moved with the viewport's contents.
    const QWidget *focusCell = cellHolding(QApplication::focusWidget());
    QWidgetList toHide;
    for (std::size_t i = wasNearBefore.first; i < wasNearBefore.second; ++i) {
        if (within(near, i))
            continue;
        for (const QModelIndex &cell : m_placedRows[i].cells) {
            QWidget *widget = indexWidget(cell);
            if (widget && !staysShown(widget, focusCell))
                toHide << widget;
        }
    }
    // A copy: a widget placed may have the view laid out again.
    std::vector<PlacedRow> coming;
    for (std::size_t i = near.first; i < near.second; ++i) {
        if (!within(wasNearBefore, i))
            coming.push_back(m_placedRows[i]);
    }
    m_rowsNear = near;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (const PlacedRow &row : coming) {
        for (const QModelIndex &cell : row.cells)
            placeCell(cell, row.depth, row.spanning, indexWidget(cell), row.top - *offset, row.height, option);
    }
    for (QWidget *widget : std::as_const(toHide))
        widget->hide();
    return true;
}

void ZvItemWidgetTree::forgetRowPlaces()
{
    m_rowPlacesKnown = false;
    m_placedRows.clear();
    m_shownRowTops.clear();
    m_rowsNear = {0, 0};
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
    // Rows scrolled into sight need their widgets; a layout still due
    // places them all.
    if (dy == 0 || m_inGeometryUpdate)
        return;
    executeDelayedItemsLayout();
    if (!placeRowsScrolledNear())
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
    forgetRowPlaces();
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

void ZvItemWidgetTree::rowsInserted(const QModelIndex &parent, int start, int end)
{
    forgetRowPlaces();
    QTreeWidget::rowsInserted(parent, start, end);
}

void ZvItemWidgetTree::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                   const QList<int> &roles)
{
    // A row's height may follow its data.
    forgetRowPlaces();
    QTreeWidget::dataChanged(topLeft, bottomRight, roles);
}

void ZvItemWidgetTree::reset()
{
    forgetRowPlaces();
    QTreeWidget::reset();
}

void ZvItemWidgetTree::setRootIndex(const QModelIndex &index)
{
    forgetRowPlaces();
    QTreeWidget::setRootIndex(index);
}

} // namespace norda::config_toolkit
