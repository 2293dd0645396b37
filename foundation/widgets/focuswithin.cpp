/*
 * Compares the application's focused widget with the given one and its descendants; a null widget
 * or no focus gives false.
 */
#include "foundation/widgets/focuswithin.h"

#include <QApplication>
#include <QWidget>

namespace norda::config_toolkit {

bool widgetHasFocusWithin(const QWidget *widget)
{
    if (!widget)
        return false;
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

} // namespace norda::config_toolkit
