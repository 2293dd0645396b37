#pragma once

class QFrame;
class QLineEdit;
class QToolButton;

namespace varentek::lvx::shared_toolkit {

// Lays out a frameless line edit and an auto-raised tool button side by side
// in the frame, so that the three look like one continuous field. Shared by
// every line edit with a trailing button.
void setUpLineEditWithButton(QFrame* frame, QLineEdit* lineEdit, QToolButton* button);

} // namespace varentek::lvx::shared_toolkit
