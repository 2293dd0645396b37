/*
 * Emits onLeave() once the base menu has handled the pointer leaving; mouse presses go to the base
 * unchanged.
 */
#include "gui/shellwidgets/undomenu.h"

namespace norda::config_toolkit {

ZvUndoMenu::ZvUndoMenu(QWidget* parent)
    : QMenu(parent)
{}

void ZvUndoMenu::mousePressEvent(QMouseEvent* event)
{
    QMenu::mousePressEvent(event);
}

void ZvUndoMenu::leaveEvent(QEvent* event)
{
    QMenu::leaveEvent(event);
    emit onLeave();
}

} // namespace norda::config_toolkit
