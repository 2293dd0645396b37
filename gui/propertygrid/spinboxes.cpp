/*
 * Provides a spin box that uses the wheel only while it has the focus, and one that shows its
 * digits in upper case.
 */
#include "gui/propertygrid/spinboxes.h"

#include <QWheelEvent>

namespace norda::config_toolkit {

ZvSpinBox::ZvSpinBox(QWidget* parent)
    : QSpinBox(parent)
{
    // Strong focus leaves out focus by wheel, which would otherwise get round the check in
    // wheelEvent.
    setFocusPolicy(Qt::StrongFocus);
}

void ZvSpinBox::wheelEvent(QWheelEvent* event)
{
    // Left accepted otherwise, so that the event does not scroll a parent.
    if (!m_wheelDisabled && hasFocus())
        QSpinBox::wheelEvent(event);
}

LvxSpinBoxUpper::LvxSpinBoxUpper(QWidget* parent)
    : QSpinBox(parent)
{}

QString LvxSpinBoxUpper::textFromValue(int value) const
{
    return QSpinBox::textFromValue(value).toUpper();
}

QValidator::State LvxSpinBoxUpper::validate(QString& text, int& pos) const
{
    const QString hexPrefix = QStringLiteral("0x");
    // Only the digits are raised: "0xab" becomes "0xAB", as "0XAB" would no longer match the
    // prefix.
    if (prefix() == hexPrefix && text.startsWith(hexPrefix))
        text = hexPrefix + text.mid(hexPrefix.size()).toUpper();
    return QSpinBox::validate(text, pos);
}

} // namespace norda::config_toolkit
