#include "gui/paramview/embeddedscrollarea.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

namespace norda::config_toolkit {
namespace {

// Whether the wheel turn would move the vertical bar past the end it is at.
bool wheelPastBarEnd(const QScrollBar* bar, const QWheelEvent* wheel)
{
    const int delta = wheel->angleDelta().y();
    if (delta > 0)
        return bar->value() <= bar->minimum();
    if (delta < 0)
        return bar->value() >= bar->maximum();
    return false;
}

QScrollArea* enclosingScrollArea(const QWidget* widget)
{
    for (QWidget* ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(ancestor))
            return area;
    }
    return nullptr;
}

} // namespace

LvxEmbeddedScrollArea::LvxEmbeddedScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
}

bool LvxEmbeddedScrollArea::event(QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return QScrollArea::event(event);
    auto* wheel = static_cast<QWheelEvent*>(event);
    const QScrollBar* vertical = verticalScrollBar();
    // Only a turn past the end the bar is at goes on: an inner panel at its
    // top still scrolls down itself. Ctrl+wheel is never handed on here.
    const bool passOn = !QApplication::keyboardModifiers().testFlag(Qt::ControlModifier)
                     && (vertical->isVisible() ? wheelPastBarEnd(vertical, wheel)
                                               : !horizontalScrollBar()->isVisible());
    QScrollArea* outer = passOn ? enclosingScrollArea(this) : nullptr;
    if (!outer) {
        // A wheel event given to the area itself (not through its viewport)
        // still reaches the scroll bars; one they leave unaccepted goes on
        // up the parents as usual.
        QScrollArea::wheelEvent(wheel);
        return true;
    }
    QCoreApplication::sendEvent(outer->viewport(), event);
    return true;
}

} // namespace norda::config_toolkit
