/*
 * Lets the base class handle the press first, so selection and the current cell are settled before
 * the editor opens on the cell under the cursor.
 */
#include "gui/propertygrid/tableview.h"

#include <QMouseEvent>

namespace norda::config_toolkit {

ZvTableView::ZvTableView(QWidget* parent)
    : QTableView(parent)
{}

void ZvTableView::mousePressEvent(QMouseEvent* event)
{
    QTableView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !model())
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && model()->flags(index).testFlag(Qt::ItemIsEditable))
        edit(index);
}

} // namespace norda::config_toolkit
