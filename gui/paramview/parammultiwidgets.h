#pragma once

#include "foundation/records/selectableitem.h"
#include "gui/paramview/editbutton.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <utility>

namespace norda::config_toolkit::paramview {

// The dialog's result code and the ids checked in it.
using ChoiceDialogResult = std::pair<int, QStringList>;

// The editor of multi-select choice, block and personality parameters: a
// button showing the values that opens the choice dialog.
class ZvParamMultiChoiceWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QStringList value READ value NOTIFY valueChanged USER true)

public:
    explicit ZvParamMultiChoiceWidget(const QString& contextId, QWidget* parent = nullptr);

    virtual void setValuesAndChoices(const ZvEditButton::Rows& buttonRows, const QString& displayName,
                                     const QStringList& values, const QList<ZvSelectableItem>& choices);
    virtual ChoiceDialogResult execChoiceDialog(const QString& displayName,
                                                const QList<ZvSelectableItem>& choices,
                                                const QStringList& values);

    QStringList value() const { return m_values; }
    QString contextId() const { return m_contextId; }
    ZvEditButton* editButton() const { return m_editButton; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void valueChanged(QStringList value);
    void editingFinished();
    void userInteractionDetected();

protected slots:
    void editValue();

private:
    QString m_contextId;
    QStringList m_values;
    QList<ZvSelectableItem> m_choices;
    QString m_displayName;
    ZvEditButton* m_editButton;
};

// The editor of multi-select signal parameters; as the choice editor, with
// the dialog asking for signals.
class ZvParamMultiSignalWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QStringList value READ value NOTIFY valueChanged USER true)

public:
    explicit ZvParamMultiSignalWidget(const QString& contextId, QWidget* parent = nullptr);

    void setValuesAndChoices(const ZvEditButton::Rows& buttonRows, const QString& displayName,
                             const QStringList& values, const QList<ZvSelectableItem>& choices);
    virtual ChoiceDialogResult execChoiceDialog(const QString& displayName,
                                                const QList<ZvSelectableItem>& choices,
                                                const QStringList& values);

    QStringList value() const { return m_values; }
    QString contextId() const { return m_contextId; }
    ZvEditButton* editButton() const { return m_editButton; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void valueChanged(QStringList value);
    void editingFinished();
    void userInteractionDetected();

private slots:
    void editValue();

private:
    QString m_contextId;
    QStringList m_values;
    QList<ZvSelectableItem> m_choices;
    QString m_displayName;
    ZvEditButton* m_editButton;
};

// The values as choice items, for the go-to actions: the choices standing
// for a value (the first of each id, offered), then an item for each value
// that no choice stands for.
QList<ZvSelectableItem> selectedChoiceItems(const QStringList& values,
                                            const QList<ZvSelectableItem>& choices);

} // namespace norda::config_toolkit::paramview
