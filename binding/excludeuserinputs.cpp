/*
 * Filters events at the application object, so it sees them before their receivers do. The
 * constructor installs the filter and release() takes it out; both do nothing outside a widget
 * application. ZvUserInputExclusion ties that pair to a scope and shares one cancel token with its
 * filter.
 */
#include "binding/excludeuserinputs.h"

#include "foundation/widgetapplication.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>

#include <utility>

namespace norda::config_toolkit {

ZvExcludeUserInputsEventFilter::ZvExcludeUserInputsEventFilter(
    varentek::lvx::lvxqueryapi::LvxCancelToken::ptr_t cancelToken)
    : QObject(nullptr)
    , m_cancelToken(std::move(cancelToken))
{
    if (!isWidgetApplication())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    // A cursor the host set stays the host's to restore.
    if (!QGuiApplication::overrideCursor()) {
        // Qt keeps override cursors on a stack, so the flag records that the top entry was pushed
        // here.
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
    // Restoring pops one entry of that stack. Without the flag, a second release, or one under a
    // host's cursor, would pop an entry that is not this filter's.
    if (m_ownsOverrideCursor) {
        QGuiApplication::restoreOverrideCursor();
        m_ownsOverrideCursor = false;
    }
}

bool ZvExcludeUserInputsEventFilter::eventFilter(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched)
    // Checked by its class: anyone may post a bare event of a key's type.
    const auto *key = event->type() == QEvent::KeyPress ? dynamic_cast<const QKeyEvent *>(event) : nullptr;
    // A close request cancels whichever window it is for, as `watched` is not looked at.
    const bool cancels = event->type() == QEvent::Close || (key && key->key() == Qt::Key_Escape);
    if (cancels && m_cancelToken)
        m_cancelToken->cancel();
    // Moves, wheel, paint and timer events pass, so windows keep repainting.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Close:
    // Qt sends ShortcutOverride ahead of the key press itself, so holding only KeyPress would
    // still let a widget react to the key.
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
    : m_cancelToken(varentek::lvx::lvxqueryapi::LvxCancelToken::create())
    , m_filter(std::make_unique<ZvExcludeUserInputsEventFilter>(m_cancelToken))
{}

ZvUserInputExclusion::~ZvUserInputExclusion()
{
    m_filter->release();
}

} // namespace norda::config_toolkit
