#pragma once

#include "foundation/records/selectableitem.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace norda::config_toolkit {
class ZvComboBox;
}

namespace norda::config_toolkit::paramview {

// The one-line editor of a parameter that takes one value out of a list of
// choices. The current value stays selected even when no offered choice
// stands for it: it then gets an extra first entry.
class ZvParamChoiceWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString value READ value NOTIFY valueChanged USER true)

public:
    using ValueTextFunction = std::function<QString(const QString& paramId, const QString& value)>;

    explicit ZvParamChoiceWidget(const QString& paramId, QWidget* parent = nullptr);
    ~ZvParamChoiceWidget() override;

    // Rebuilds the entries and selects the value; emits nothing.
    virtual void setValueAndChoices(const QString& value, const QList<ZvSelectableItem>& choices);
    // The text shown for a value that no offered choice stands for.
    virtual QString valueDisplayText(const QString& value) const;

    QString value() const { return m_value; }
    QString paramId() const { return m_paramId; }
    ZvComboBox* comboBox() const { return m_comboBox; }

    void setValueTextFunction(ValueTextFunction function) { m_valueTextFunction = std::move(function); }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void valueChanged(QString value);
    void editingFinished();
    void userInteractionDetected();

private slots:
    void updateValue();

private:
    void connectUpdates(bool connected);

    ZvComboBox* m_comboBox;
    QHBoxLayout* m_layout;
    QString m_paramId;
    QString m_value;
    ValueTextFunction m_valueTextFunction;
};

} // namespace norda::config_toolkit::paramview
