/*
 * Limits an action's shortcuts to one widget and its children, and shows the first of them to the
 * user.
 */
#include "toolkit/widgets/scopedkeys.h"

#include <QAction>
#include <QWidget>

namespace varentek::lvx::shared_toolkit {

void setScopedKeys(QAction *action, QWidget *scope, const QList<QKeySequence> &keys)
{
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    scope->addAction(action);
    if (!keys.isEmpty()) {
        // Appends to the current text: "Open" becomes "Open (Ctrl+O)" on Windows.
        action->setToolTip(QStringLiteral("%1 (%2)").arg(action->toolTip(),
                                                         keys.first().toString(QKeySequence::NativeText)));
    }
}

} // namespace varentek::lvx::shared_toolkit
