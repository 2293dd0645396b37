/*
 * Draws cell borders with a pen of width 0, which Qt paints one pixel wide at any scale.
 */
#include "gui/shellwidgets/gridlines.h"

#include <QAbstractItemModel>
#include <QPainter>
#include <QPen>

namespace norda::config_toolkit {

void paintCellGridLines(QPainter* painter, const QRect& cell, const QModelIndex& index)
{
    painter->save();
    painter->setPen(QPen(QBrush(Qt::lightGray, Qt::SolidPattern), 0, Qt::SolidLine, Qt::SquareCap,
                         Qt::BevelJoin));
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    const QAbstractItemModel* model = index.model();
    // With four columns, columns 0 to 2 get a right line; an index without a model gets none.
    if (model && index.column() < model->columnCount(QModelIndex()) - 1)
        painter->drawLine(cell.topRight(), cell.bottomRight());
    painter->restore();
}

} // namespace norda::config_toolkit
