/*
 * Shows a signal value by the texts of its choices while the value itself stays a list of ids. The
 * choices are kept here as well as handed to the base class, since valueDisplayText looks the
 * texts up in them.
 */
#include "gui/paramview/paramsinglesignalwidget.h"

#include <QStringList>

namespace norda::config_toolkit::paramview {

ZvParamSingleSignalWidget::ZvParamSingleSignalWidget(const QString& deviceId, const QString& paramId,
                                                     QWidget* parent)
    : ZvParamChoiceWidget(paramId, parent)
    , m_deviceId(deviceId)
{}

void ZvParamSingleSignalWidget::setValueAndChoices(const QString& value,
                                                   const QList<ZvSelectableItem>& choices)
{
    // Stored before the base call, so that a text asked for during that call already comes from
    // the new choices.
    m_signalChoices = choices;
    ZvParamChoiceWidget::setValueAndChoices(value, choices);
}

// With the value "s1;;s9" and one choice s1 called Speed, the empty part is skipped, s1 becomes
// Speed and the unknown s9 stands for itself: "Speed;s9".
QString ZvParamSingleSignalWidget::valueDisplayText(const QString&) const
{
    QStringList texts;
    for (const QString& signalId : value().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QString text = signalId;
        for (const ZvSelectableItem& choice : m_signalChoices) {
            if (choice.id() == signalId) {
                text = choice.text();
                break;
            }
        }
        texts << text;
    }
    return texts.join(QLatin1Char(';'));
}

} // namespace norda::config_toolkit::paramview
