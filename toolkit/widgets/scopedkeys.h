#pragma once

#include <QKeySequence>
#include <QList>

class QAction;
class QWidget;

namespace varentek::lvx::shared_toolkit {

// Gives a tool-bar action keys that work while the focus is inside scope
// (the scope takes the action), and names the first key in the action's
// tool tip. Tool-bar buttons never take the focus; the keys are how the
// keyboard reaches them. Call after the tool tip is set.
void setScopedKeys(QAction *action, QWidget *scope, const QList<QKeySequence> &keys);

} // namespace varentek::lvx::shared_toolkit
