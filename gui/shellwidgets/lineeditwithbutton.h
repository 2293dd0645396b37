#pragma once

#include <QFrame>

class QLineEdit;
class QToolButton;

namespace norda::config_toolkit {

// A framed line edit with a tool button at its right end. Derived widgets
// give the button its icon and connect both parts.
class ZvLineEditWithButton : public QFrame
{
    Q_OBJECT

public:
    explicit ZvLineEditWithButton(QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_lineEdit; }
    QToolButton* button() const { return m_button; }

private:
    QLineEdit* m_lineEdit;
    QToolButton* m_button;
};

} // namespace norda::config_toolkit
