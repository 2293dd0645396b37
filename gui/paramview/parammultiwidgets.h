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

// What the two multi-value editors hold and do alike. Not a QObject: each
// editor keeps a meta-object of its own, whose signals and dialog these
// bodies reach through Editor. The bodies live beside the two editors.
template <typename Editor>
class ZvMultiValueEditor
{
public:
    QStringList value() const { return m_values; }
    QString contextId() const { return m_contextId; }
    ZvEditButton* editButton() const { return m_editButton; }

protected:
    ZvMultiValueEditor(const QString& contextId, ZvEditButton* editButton);
    ~ZvMultiValueEditor() = default;
    ZvMultiValueEditor(const ZvMultiValueEditor&) = delete;
    ZvMultiValueEditor& operator=(const ZvMultiValueEditor&) = delete;

    void storeValuesAndChoices(const ZvEditButton::Rows& buttonRows, const QString& displayName,
                               const QStringList& values, const QList<ZvSelectableItem>& choices);
    // Opens the editor's dialog; accepting it replaces the values and ends
    // the edit.
    void askForValues();
    // A focus-in counts as an interaction; the event goes on unchanged.
    bool reportFocusIn(QObject* watched, QEvent* event);

private:
    Editor* editor() { return static_cast<Editor*>(this); }

    QString m_contextId;
    QStringList m_values;
    QList<ZvSelectableItem> m_choices;
    QString m_displayName;
    ZvEditButton* m_editButton;
};

// The editor of multi-select choice, block and personality parameters: a
// button showing the values that opens the choice dialog.
class ZvParamMultiChoiceWidget : public QWidget, public ZvMultiValueEditor<ZvParamMultiChoiceWidget>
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

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void valueChanged(QStringList value);
    void editingFinished();
    void userInteractionDetected();

protected slots:
    void editValue();
};

// The editor of multi-select signal parameters; as the choice editor, with
// the dialog asking for signals.
class ZvParamMultiSignalWidget : public QWidget, public ZvMultiValueEditor<ZvParamMultiSignalWidget>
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

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void valueChanged(QStringList value);
    void editingFinished();
    void userInteractionDetected();

private slots:
    void editValue();
};

// The values as choice items, for the go-to actions: the choices standing
// for a value (the first of each id, offered), then an item for each value
// that no choice stands for.
QList<ZvSelectableItem> selectedChoiceItems(const QStringList& values,
                                            const QList<ZvSelectableItem>& choices);

} // namespace norda::config_toolkit::paramview
