#pragma once

// Internal to the board selection widget's sources: the kind of a tree row.

#include "toolkit/widgets/boardselectionwidget.h"

#include <QTreeWidgetItem>

namespace varentek::lvx::shared_toolkit {

inline BoardSelectionWidget::ItemType itemTypeOf(const QTreeWidgetItem *item)
{
    return item->data(0, BoardSelectionWidget::ItemTypeRole).value<BoardSelectionWidget::ItemType>();
}

} // namespace varentek::lvx::shared_toolkit
