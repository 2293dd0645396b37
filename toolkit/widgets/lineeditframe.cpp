/*
 * Makes a frame and its two widgets into one field by moving border and background from the line
 * edit to the frame.
 */
#include "toolkit/widgets/lineeditframe.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace varentek::lvx::shared_toolkit {

void setUpLineEditWithButton(QFrame* frame, QLineEdit* lineEdit, QToolButton* button)
{
    lineEdit->setFrame(false);
    button->setAutoRaise(true);
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(lineEdit);
    layout->addWidget(button);
    frame->setLayout(layout);
    frame->setFrameStyle(QFrame::StyledPanel);
    // The frame takes the line edit's role, so the button's side has the same background.
    frame->setBackgroundRole(lineEdit->backgroundRole());
    frame->setAutoFillBackground(true);
}

} // namespace varentek::lvx::shared_toolkit
