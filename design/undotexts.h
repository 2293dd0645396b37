#pragma once

#include <QIcon>
#include <QString>

namespace norda::config_toolkit {

// The texts and icons of undo and redo actions, shared by the undo history
// and the file managers' own actions. Texts are translated once, on first
// use; icons are built once and kept for the process.
const QString &undoTitle();     // "&Undo"
const QString &redoTitle();     // "&Redo"
const QString &undoLabel();     // "Undo"
const QString &redoLabel();     // "Redo"
const QString &undoActionTip(); // "Undo action."
const QString &redoActionTip(); // "Redo action."
const QIcon &undoIcon();        // "vrk-undo", fallback ":/images/undo"
const QIcon &redoIcon();        // "vrk-redo", fallback ":/images/redo"

} // namespace norda::config_toolkit
