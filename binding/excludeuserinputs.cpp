#include "binding/excludeuserinputs.h"

#include "foundation/widgetapplication.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>

namespace norda::config_toolkit {

ZvExcludeUserInputsEventFilter::ZvExcludeUserInputsEventFilter()
    : QObject(nullptr)
{
    if (!isWidgetApplication())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    // A cursor the host set stays the host's to restore.
    if (!QGuiApplication::overrideCursor()) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_ownsOverrideCursor = true;
    }
}

ZvExcludeUserInputsEventFilter::~ZvExcludeUserInputsEventFilter() = default;

void ZvExcludeUserInputsEventFilter::release()
{
    if (!isWidgetApplication())
        return;
    QCoreApplication::instance()->removeEventFilter(this);
    if (m_ownsOverrideCursor) {
        QGuiApplication::restoreOverrideCursor();
        m_ownsOverrideCursor = false;
    }
}

bool ZvExcludeUserInputsEventFilter::eventFilter(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched)
    // Moves, wheel, paint and timer events pass, so windows keep repainting.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Close:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::GraphicsSceneMousePress:
    case QEvent::GraphicsSceneMouseRelease:
    case QEvent::GraphicsSceneMouseDoubleClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

ZvUserInputExclusion::ZvUserInputExclusion()
    : m_filter(std::make_unique<ZvExcludeUserInputsEventFilter>())
{}

ZvUserInputExclusion::~ZvUserInputExclusion()
{
    m_filter->release();
}

} // namespace norda::config_toolkit
