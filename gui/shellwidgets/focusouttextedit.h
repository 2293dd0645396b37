#pragma once

#include <QTextEdit>

namespace norda::config_toolkit {

// A multi-line editor that announces every loss of the keyboard focus, so
// that its owner can take the text over when the user moves on.
class ZvFocusOutTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit ZvFocusOutTextEdit(QWidget* parent = nullptr);

signals:
    void focusLost();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace norda::config_toolkit
