/*
 * Sets the view's minimum width anew from column 0's size hint, so shorter entries lower it again.
 */
#include "toolkit/widgets/popupwidth.h"

#include <QAbstractItemView>
#include <QComboBox>

namespace varentek::lvx::shared_toolkit {

void widenPopupToEntries(QComboBox* box)
{
    QAbstractItemView* view = box->view();
    view->setMinimumWidth(view->sizeHintForColumn(0));
}

} // namespace varentek::lvx::shared_toolkit
