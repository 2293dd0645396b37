#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QSpinBox;

namespace norda::config_toolkit {

// Lets the Insert key switch a hexadecimal spin box to decimal display and
// back, and keeps a status tip with the range in the base shown. A spin box
// that is not hexadecimal when the switcher attaches is left alone.
class LvxSpinBoxBaseSwitcher : public QObject
{
    Q_OBJECT

public:
    LvxSpinBoxBaseSwitcher(QSpinBox* spinBox, bool showStatusTip);
    ~LvxSpinBoxBaseSwitcher() override;

    bool isHexBase() const;
    void switchToDecimal();
    void switchToHex();
    void toggleBase();
    void updateStatusTip();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QSpinBox> m_spinBox;
    bool m_statusTipEnabled = false;
    QString m_hexPrefix;
};

} // namespace norda::config_toolkit
