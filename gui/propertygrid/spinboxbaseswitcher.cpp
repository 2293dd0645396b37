/*
 * Switches a spin box between base 16 and base 10 on the Insert key. The constructor installs the
 * event filter only on a box that is in base 16 at that moment. From then on eventFilter calls
 * toggleBase, which chooses by the base now shown, and either switch ends in updateStatusTip to
 * restate the range.
 */
#include "gui/propertygrid/spinboxbaseswitcher.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QStatusTipEvent>

namespace norda::config_toolkit {

LvxSpinBoxBaseSwitcher::LvxSpinBoxBaseSwitcher(QSpinBox* spinBox, bool showStatusTip)
    : QObject(spinBox)
    , m_spinBox(spinBox)
{
    if (!isHexBase())
        return;
    // switchToDecimal clears the prefix, so it is kept here for switchToHex to put back.
    m_hexPrefix = spinBox->prefix();
    m_statusTipEnabled = showStatusTip;
    updateStatusTip();
    spinBox->installEventFilter(this);
}

LvxSpinBoxBaseSwitcher::~LvxSpinBoxBaseSwitcher()
{
    // Usually runs while the spin box itself is going, when it is only a
    // QObject any more: reach it as such.
    if (m_statusTipEnabled && parent()) {
        // An empty tip clears the range text that this object last sent out.
        QStatusTipEvent event{QString()};
        QCoreApplication::sendEvent(parent(), &event);
    }
}

bool LvxSpinBoxBaseSwitcher::isHexBase() const
{
    return m_spinBox && m_spinBox->displayIntegerBase() == 16;
}

void LvxSpinBoxBaseSwitcher::switchToDecimal()
{
    if (!m_spinBox)
        return;
    m_spinBox->setPrefix(QString());
    m_spinBox->setDisplayIntegerBase(10);
    m_spinBox->selectAll();
    updateStatusTip();
}

void LvxSpinBoxBaseSwitcher::switchToHex()
{
    if (!m_spinBox)
        return;
    m_spinBox->setDisplayIntegerBase(16);
    m_spinBox->setPrefix(m_hexPrefix);
    m_spinBox->selectAll();
    updateStatusTip();
}

void LvxSpinBoxBaseSwitcher::toggleBase()
{
    if (isHexBase())
        switchToDecimal();
    else
        switchToHex();
}

void LvxSpinBoxBaseSwitcher::updateStatusTip()
{
    if (!m_statusTipEnabled || !m_spinBox)
        return;
    QString tip;
    if (isHexBase()) {
        // The maximum sets the width: 255 is "ff", so two digits, and a minimum of 0 reads 0x00
        // beside 0xFF.
        const qsizetype digits = QString::number(m_spinBox->maximum(), 16).size();
        const auto hex = [digits](int value) {
            return QStringLiteral("%1").arg(value, static_cast<int>(digits), 16, QLatin1Char('0')).toUpper();
        };
        tip = tr("Enter value between 0x%1 and 0x%2. To change display base to decimal press Insert")
                  .arg(hex(m_spinBox->minimum()), hex(m_spinBox->maximum()));
    } else {
        tip = tr("Enter value between %1 and %2. To change display base to hexadecimal press Insert")
                  .arg(QString::number(m_spinBox->minimum()), QString::number(m_spinBox->maximum()));
    }
    m_spinBox->setStatusTip(tip);
    // Setting the tip only stores it; the event shows the new range at once.
    QStatusTipEvent event(tip);
    QCoreApplication::sendEvent(m_spinBox, &event);
}

bool LvxSpinBoxBaseSwitcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Insert) {
            if (event->type() == QEvent::KeyPress)
                toggleBase();
            // The release is swallowed along with the press, so the spin box sees neither half of
            // the key.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace norda::config_toolkit
