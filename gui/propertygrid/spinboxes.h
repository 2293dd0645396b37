#pragma once

#include <QSpinBox>

namespace norda::config_toolkit {

// A spin box that takes the mouse wheel only while it has the keyboard focus,
// so that scrolling past it never changes its value.
class ZvSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit ZvSpinBox(QWidget* parent = nullptr);

    void setWheelDisabled(bool disabled) { m_wheelDisabled = disabled; }

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    bool m_wheelDisabled = false;
};

// A spin box that shows and accepts hexadecimal digits in upper case.
class LvxSpinBoxUpper : public QSpinBox
{
    Q_OBJECT

public:
    explicit LvxSpinBoxUpper(QWidget* parent = nullptr);

protected:
    QString textFromValue(int value) const override;
    QValidator::State validate(QString& text, int& pos) const override;
};

} // namespace norda::config_toolkit
