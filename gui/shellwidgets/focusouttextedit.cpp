/*
 * Lets the base editor finish its own focus handling before focusLost() goes out to listeners.
 */
#include "gui/shellwidgets/focusouttextedit.h"

namespace norda::config_toolkit {

ZvFocusOutTextEdit::ZvFocusOutTextEdit(QWidget* parent)
    : QTextEdit(parent)
{}

void ZvFocusOutTextEdit::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    emit focusLost();
}

} // namespace norda::config_toolkit
