/*
 * Turns Up on the first shown top-level row into a signal and leaves other key presses to
 * QTreeWidget.
 */
#include "toolkit/widgets/keyswitchabletreewidget.h"

#include <QKeyEvent>

namespace varentek::lvx::shared_toolkit {

KeySwitchableTreeWidget::KeySwitchableTreeWidget(QWidget* parent)
    : QTreeWidget(parent)
{
}

void KeySwitchableTreeWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up
        && (indexOfTopLevelItem(currentItem()) == 0 || allItemsAboveHidden())) {
        emit upArrowKeyPressed();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

bool KeySwitchableTreeWidget::allItemsAboveHidden() const
{
    // -1 for no current item or a child row: those move within the tree.
    const int row = indexOfTopLevelItem(currentItem());
    // Row 0 has nothing above it and is tested by the caller; with rows 0 and 1 hidden, row 2
    // returns true.
    if (row <= 0)
        return false;
    for (int above = 0; above < row; ++above) {
        if (!topLevelItem(above)->isHidden())
            return false;
    }
    return true;
}

} // namespace varentek::lvx::shared_toolkit
