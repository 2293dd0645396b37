/*
 * Lets a user edit a parameter with several values through one button that opens a dialog of
 * checkable choices. The class template holds the values, the choices and the display name, and
 * reaches the signals and the dialog of the concrete editor through a static cast. Pressing the
 * button runs editValue, then askForValues, then the editor's virtual execChoiceDialog; an
 * accepted dialog replaces the stored values before the signals go out. setValuesAndChoices has to
 * run first, as it supplies what the dialog offers. The free function at the end turns a list of
 * values into choice items for the go-to actions.
 */
#include "gui/paramview/parammultiwidgets.h"

#include "gui/paramview/paramchoicedialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>

namespace norda::config_toolkit::paramview {

namespace {

// The button that fills a multi-value editor and opens its dialog.
ZvEditButton* addMultiValueButton(QWidget* editor)
{
    auto* button = new ZvEditButton(QString(), editor);
    button->setObjectName(QStringLiteral("TEST_EDIT"));
    button->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    // The button takes the focus, not the editor around it, so the editor has to watch the
    // button's events to learn of a focus-in.
    button->installEventFilter(editor);

    auto* layout = new QHBoxLayout;
    // Without spacing and margins the button covers the whole editor.
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button);
    editor->setLayout(layout);
    return button;
}

// Runs the checkable choice dialog. The dialog lives on the heap and both it
// and the editor are watched: the owner may delete the editor (and with it
// the dialog) from an event handled in the dialog's loop, and then nothing
// is read and nothing is deleted twice.
ChoiceDialogResult runCheckableChoiceDialog(QWidget* editor, const QString& title, const QString& prompt,
                                            const QList<ZvSelectableItem>& choices,
                                            const QStringList& values)
{
    const QPointer<QWidget> editorAlive(editor);
    const QPointer<ZvParamChoiceDialog> dialog(new ZvParamChoiceDialog(editor));
    dialog->setWindowTitle(title);
    dialog->setPromptText(prompt);
    dialog->setCheckableChoices(choices, values);
    const int code = dialog->exec();
    if (!editorAlive || !dialog)
        return {QDialog::Rejected, {}};
    // The ids are copied out while the dialog still exists; the delete below ends its life.
    ChoiceDialogResult result{code, dialog->checkedIds()};
    // QPointer only watches and frees nothing. Without this delete each run would leave another
    // dialog behind as a child of the editor until the editor itself goes.
    delete dialog.data();
    return result;
}

} // namespace

template <typename Editor>
ZvMultiValueEditor<Editor>::ZvMultiValueEditor(const QString& contextId, ZvEditButton* editButton)
    : m_contextId(contextId)
    , m_editButton(editButton)
{}

// Emits none of the editor's signals itself, so filling an editor is not announced as an edit.
template <typename Editor>
void ZvMultiValueEditor<Editor>::storeValuesAndChoices(const ZvEditButton::Rows& buttonRows,
                                                       const QString& displayName, const QStringList& values,
                                                       const QList<ZvSelectableItem>& choices)
{
    m_values = values;
    m_choices = choices;
    // The button shows rows prepared by the caller. askForValues later replaces m_values but not
    // these rows, so a new text on the button needs another call of this method.
    m_editButton->setItems(buttonRows);
    m_displayName = displayName;
}

template <typename Editor>
void ZvMultiValueEditor<Editor>::askForValues()
{
    // Receivers of any signal may delete the editor.
    const QPointer<Editor> alive(editor());
    // Sent before the dialog opens, so that receivers, such as a view that moves its selection to
    // this row, have reacted by the time the user chooses.
    emit editor()->userInteractionDetected();
    if (!alive)
        return;
    const auto [code, ids] = editor()->execChoiceDialog(m_displayName, m_choices, m_values);
    // alive is tested first because everything below touches the editor's members or signals. A
    // rejected dialog leaves m_values as they were and emits nothing more.
    if (!alive || code != QDialog::Accepted)
        return;
    // Stored before the signals, so that a receiver reading value() gets the new list. Accepting
    // without a change still emits both signals.
    m_values = ids;
    emit editor()->valueChanged(m_values);
    emit editor()->editingFinished();
}

template <typename Editor>
bool ZvMultiValueEditor<Editor>::reportFocusIn(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        emit editor()->userInteractionDetected();
    // The base version is named explicitly. A plain eventFilter call on the editor would be
    // dispatched to its override, which calls this method, and would recurse without end.
    return editor()->QWidget::eventFilter(watched, event);
}

// QWidget is the first base and is complete when the second one is initialized; that is why
// addMultiValueButton can already use this as the button's parent and give it a layout.
ZvParamMultiChoiceWidget::ZvParamMultiChoiceWidget(const QString& contextId, QWidget* parent)
    : QWidget(parent)
    , ZvMultiValueEditor(contextId, addMultiValueButton(this))
{
    // pressed fires when the mouse button goes down, so the dialog opens without waiting for the
    // release that clicked needs.
    connect(editButton(), &QPushButton::pressed, this, &ZvParamMultiChoiceWidget::editValue);
}

void ZvParamMultiChoiceWidget::setValuesAndChoices(const ZvEditButton::Rows& buttonRows,
                                                   const QString& displayName, const QStringList& values,
                                                   const QList<ZvSelectableItem>& choices)
{
    storeValuesAndChoices(buttonRows, displayName, values, choices);
}

// Reached from askForValues through the editor's type; being virtual, it lets a subclass answer
// without this dialog.
ChoiceDialogResult ZvParamMultiChoiceWidget::execChoiceDialog(const QString& displayName,
                                                              const QList<ZvSelectableItem>& choices,
                                                              const QStringList& values)
{
    return runCheckableChoiceDialog(this, tr("Select values(s)"),
                                    tr("Select any value(s) to use for '%1'.").arg(displayName), choices,
                                    values);
}

void ZvParamMultiChoiceWidget::editValue()
{
    askForValues();
}

bool ZvParamMultiChoiceWidget::eventFilter(QObject* watched, QEvent* event)
{
    return reportFocusIn(watched, event);
}

// Wired like the choice editor, including the order of the bases; the two differ in the dialog's
// texts.
ZvParamMultiSignalWidget::ZvParamMultiSignalWidget(const QString& contextId, QWidget* parent)
    : QWidget(parent)
    , ZvMultiValueEditor(contextId, addMultiValueButton(this))
{
    connect(editButton(), &QPushButton::pressed, this, &ZvParamMultiSignalWidget::editValue);
}

void ZvParamMultiSignalWidget::setValuesAndChoices(const ZvEditButton::Rows& buttonRows,
                                                   const QString& displayName, const QStringList& values,
                                                   const QList<ZvSelectableItem>& choices)
{
    storeValuesAndChoices(buttonRows, displayName, values, choices);
}

ChoiceDialogResult ZvParamMultiSignalWidget::execChoiceDialog(const QString& displayName,
                                                              const QList<ZvSelectableItem>& choices,
                                                              const QStringList& values)
{
    return runCheckableChoiceDialog(this, tr("Select signal(s)"),
                                    tr("Select any signal(s) to connect to '%1'.").arg(displayName),
                                    choices, values);
}

void ZvParamMultiSignalWidget::editValue()
{
    askForValues();
}

bool ZvParamMultiSignalWidget::eventFilter(QObject* watched, QEvent* event)
{
    return reportFocusIn(watched, event);
}

// The result follows the order of choices, not of values. With the values A, X, A and the choices
// B, A, A, B is skipped, the first A is added and both A values are dropped, so the second A finds
// nothing left; X then gets an item of its own. The result is A, X.
QList<ZvSelectableItem> selectedChoiceItems(const QStringList& values,
                                            const QList<ZvSelectableItem>& choices)
{
    QStringList remaining = values;
    QList<ZvSelectableItem> items;
    for (const ZvSelectableItem& choice : choices) {
        if (!remaining.contains(choice.id(), Qt::CaseSensitive))
            continue;
        items << choice.asAvailable();
        // Removes every duplicate of the id, which is also what keeps a later choice with the same
        // id from being added again.
        remaining.removeAll(choice.id());
    }
    // What remains has no choice, so the value serves as both id and text. Duplicates are kept
    // here: X, X gives two items.
    for (const QString& value : remaining)
        items << ZvSelectableItem(value, value, true, ZvSelectableItem::GuidanceNone, {}, {});
    return items;
}

} // namespace norda::config_toolkit::paramview
