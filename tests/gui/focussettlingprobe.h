#pragma once

#include "design/keyboardfocus.h"
#include "design/promptdialogs.h"
#include "gui/shellwidgets/focusouttextedit.h"
#include "support/gui/windowwait.h"

#include <QApplication>
#include <QSignalSpy>
#include <QWidget>

// Takes design management's dialogs and focus settling away again, as in a
// program that has not opened a window yet.
inline void uninstallDesignWidgetServices()
{
    norda::config_toolkit::setPromptDialogs(nullptr);
    norda::config_toolkit::setKeyboardFocusSettler({});
}

// Shows `window` with a focused editor in it and settles the keyboard focus:
// how often the editor lost the focus, or -1 when the window never became
// active or the editor never took the focus.
inline int focusLossesWhenSettling(QWidget& window)
{
    using norda::config_toolkit::ZvFocusOutTextEdit;
    auto* editor = new ZvFocusOutTextEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    if (!lvxtest::waitForWindowActive(&window))
        return -1;
    editor->setFocus();
    if (!editor->hasFocus())
        return -1;
    QSignalSpy lost(editor, &ZvFocusOutTextEdit::focusLost);
    norda::config_toolkit::settleKeyboardFocus();
    return int(lost.count());
}
