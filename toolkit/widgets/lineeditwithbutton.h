#pragma once

#include <QFrame>

class QLineEdit;
class QToolButton;

namespace varentek::lvx::shared_toolkit {

// A framed line edit with a tool button at its right end, looking like one
// field. Derived widgets give the button its icon and connect both parts;
// owners use the two parts directly (to focus the line edit, for example).
class LineEditWithButton : public QFrame
{
    Q_OBJECT

public:
    explicit LineEditWithButton(QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_lineEdit; }
    QToolButton* button() const { return m_button; }

private:
    QLineEdit* m_lineEdit;
    QToolButton* m_button;
};

} // namespace varentek::lvx::shared_toolkit
