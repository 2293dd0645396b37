#include "gui/paramview/tabfocusscroll.h"

#include <QAbstractItemView>
#include <QChildEvent>
#include <QFocusEvent>
#include <QWidget>

namespace norda::config_toolkit::paramview {

ZvTabFocusScroll::ZvTabFocusScroll(QAbstractItemView* view)
    : QObject(view)
    , m_view(view)
{
    view->viewport()->installEventFilter(this);
    for (QWidget* cellWidget : view->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        watch(cellWidget);
}

// A cell widget's focus goes to whichever of its descendants takes it, and
// only that one hears of it: each is watched, including those added later.
void ZvTabFocusScroll::watch(QWidget* widget)
{
    widget->installEventFilter(this);
    for (QWidget* inner : widget->findChildren<QWidget*>())
        inner->installEventFilter(this);
}

bool ZvTabFocusScroll::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType())
            watch(static_cast<QWidget*>(child));
        break;
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A dialog that a cell widget owns is a window of its own: what
        // Tab reaches there is not in the view.
        auto* widget = static_cast<QWidget*>(watched);
        if (widget != m_view->viewport() && m_view->viewport()->isAncestorOf(widget)
            && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason))
            scrollIntoSight(widget);
        break;
    }
    default:
        break;
    }
    return false;
}

void ZvTabFocusScroll::scrollIntoSight(QWidget* widget)
{
    QWidget* viewport = m_view->viewport();
    const QRect shown(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
    if (viewport->rect().contains(shown))
        return;
    const QModelIndex cell = m_view->indexAt(shown.center());
    if (cell.isValid())
        m_view->scrollTo(cell, QAbstractItemView::EnsureVisible);
}

} // namespace norda::config_toolkit::paramview
