#pragma once

#include "gui/paramview/paramchoicewidget.h"

namespace norda::config_toolkit::paramview {

// The choice editor of single-select signal parameters. A value may name
// several signals separated by ";"; it is shown with each signal's text.
class ZvParamSingleSignalWidget : public ZvParamChoiceWidget
{
    Q_OBJECT

public:
    ZvParamSingleSignalWidget(const QString& deviceId, const QString& paramId, QWidget* parent = nullptr);

    void setValueAndChoices(const QString& value, const QList<ZvSelectableItem>& choices) override;
    // Shows the editor's current value (the one being set), not the argument.
    QString valueDisplayText(const QString& value) const override;

    QString deviceId() const { return m_deviceId; }

private:
    QString m_deviceId;
    QList<ZvSelectableItem> m_signalChoices;
};

} // namespace norda::config_toolkit::paramview
