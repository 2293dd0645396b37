/*
 * Draws a cell in two passes, the styled item first and the grid lines second, because the item's
 * background would otherwise cover the lines.
 */
#include "gui/paramview/paramdelegate.h"

#include "gui/shellwidgets/gridlines.h"

namespace norda::config_toolkit::paramview {

ZvParamDelegate::ZvParamDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{}

void ZvParamDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    paintCellGridLines(painter, option.rect, index);
}

} // namespace norda::config_toolkit::paramview
