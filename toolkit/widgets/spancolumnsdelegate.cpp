/*
 * Paints two neighbouring cells of a tree row as one. Both painting and size hints first ask
 * spans(), which combines the column, the live header order and the row's flag. The order is read
 * afresh on each call, so moving a header section needs no notification here.
 */
#include "toolkit/widgets/spancolumnsdelegate.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

#include <cstdlib>

namespace varentek::lvx::shared_toolkit {

namespace {

constexpr int firstChipColumn = 1;
constexpr int secondChipColumn = 2;

} // namespace

spanColumnsStyledDelegate::spanColumnsStyledDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void spanColumnsStyledDelegate::setView(QTreeView* view)
{
    m_view = view;
}

bool spanColumnsStyledDelegate::columnsAdjacent() const
{
    if (!m_view)
        return false;
    const QHeaderView* header = m_view->header();
    // Either order counts: visual positions 3 and 2 differ by 1 and span, 1 and 3 do not.
    return std::abs(header->visualIndex(firstChipColumn) - header->visualIndex(secondChipColumn)) == 1;
}

int spanColumnsStyledDelegate::leadingColumn() const
{
    if (!m_view)
        return firstChipColumn;
    const QHeaderView* header = m_view->header();
    return header->visualIndex(firstChipColumn) < header->visualIndex(secondChipColumn) ? firstChipColumn
                                                                                          : secondChipColumn;
}

int spanColumnsStyledDelegate::trailingColumn() const
{
    return leadingColumn() == firstChipColumn ? secondChipColumn : firstChipColumn;
}

bool spanColumnsStyledDelegate::spans(const QModelIndex& index) const
{
    // The flag is read from the cell's own index, so the model must set it on both columns;
    // otherwise one cell would widen while the other still draws itself.
    return (index.column() == firstChipColumn || index.column() == secondChipColumn) && columnsAdjacent()
           && index.data(SpanRole).toBool();
}

void spanColumnsStyledDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    if (!spans(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    if (index.column() != leadingColumn())
        return; // the leading cell covers this one
    QStyleOptionViewItem wide(option);
    // spans() was true, so m_view is set here. Widths 80 and 60 give a 140 pixel cell.
    wide.rect.setWidth(wide.rect.width() + m_view->columnWidth(trailingColumn()));
    initStyleOption(&wide, index);
    QStyle* style = wide.widget ? wide.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &wide, painter, wide.widget);
}

QSize spanColumnsStyledDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Each column asks for half, so a hint of 120 becomes 60 + 60 across the pair.
    if (spans(index))
        size.setWidth(size.width() / 2);
    return size;
}

} // namespace varentek::lvx::shared_toolkit
