/*
 * Lets the user pick one value or tick several in a list that narrows as text is typed. The
 * helpers in impl lay out and filter such a list for a dialog that hands them its widgets;
 * ZvParamChoiceDialog adds the choices. A caller fills it with either the checkable or the
 * selectable setter, each of which replaces the rows, and reads the result with the matching
 * getter, checkedIds or selectedValue. Every row carries its choice's id, and the getters return
 * that id, not the text shown.
 */
#include "gui/paramview/paramchoicedialog.h"

#include "gui/shellwidgets/filterbox.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace norda::config_toolkit::paramview {

namespace impl {

ZvListWidget::ZvListWidget(QWidget* parent)
    : QListWidget(parent)
{
    // The size hint acts as the minimum, and the list takes extra room when the dialog grows.
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
}

QSize ZvListWidget::sizeHint() const
{
    // Only the height of this hint is kept. With a widest item of 180, a list 260 wide and a
    // viewport of 240, the width becomes 180 + 260 - 240 = 200.
    QSize hint = QAbstractScrollArea::sizeHint();
    // The frame and a visible vertical scroll bar come on top of the items.
    hint.setWidth(sizeHintForColumn(0) + width() - viewport()->width());
    return hint;
}

// Hides the rows that do not match and returns whether any is left, which the dialogs use as the
// enabled state of Ok. With Pump, Valve and Motor listed and Pump current, the filter "v" hides
// Pump and Motor and makes Valve current.
bool filterListItems(QListWidget* list, const QString& text)
{
    QListWidgetItem* firstShown = nullptr;
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        // A ticked row stays in view whatever the filter says, so a choice that checkedIds() will
        // return is not filtered out of sight. Rows without a check state read as unchecked and go
        // by their text alone.
        const bool visible = text.isEmpty() || item->text().contains(text, Qt::CaseInsensitive)
                             || item->checkState() == Qt::Checked;
        item->setHidden(!visible);
        if (visible && !firstShown)
            firstShown = item;
    }
    // Ok and Return act on the current entry: never let it be one the user
    // cannot see. With none shown it stays for when the filter is cleared,
    // and the dialog's Ok is off.
    QListWidgetItem* current = list->currentItem();
    if (current && current->isHidden() && firstShown)
        list->setCurrentItem(firstShown);
    return firstShown != nullptr;
}

// Setting the layout makes the widgets children of the dialog, which then deletes them. The
// returned Ok button belongs to the button box, so the pointer holds as long as the dialog lives.
QPushButton* layOutFilteredListDialog(QDialog* dialog, QLabel* prompt, ZvFilterBox* filterBox, QListWidget* list)
{
    prompt->setWordWrap(true);
    list->setObjectName(QStringLiteral("TEST_LIST"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    auto* layout = new QVBoxLayout;
    layout->addWidget(prompt);
    layout->addWidget(filterBox);
    layout->addWidget(list);
    layout->addWidget(buttons);
    dialog->setLayout(layout);
    return buttons->button(QDialogButtonBox::Ok);
}

} // namespace impl

namespace {

// Only choices with an id that are offered can be picked; the no-value
// entry at the top of every choice list is neither.
bool isListedChoice(const ZvSelectableItem& choice)
{
    return !choice.id().isEmpty() && choice.available();
}

} // namespace

ZvParamChoiceDialog::ZvParamChoiceDialog(QWidget* parent)
    : QDialog(parent)
    , m_promptLabel(new QLabel)
    , m_choiceList(nullptr)
    , m_filterBox(new ZvFilterBox)
{
    // The slot uses the list and the Ok button, which are set just below, so the filter box must
    // not emit before the constructor is done.
    connect(m_filterBox, &ZvFilterBox::filterTextChanged, this, &ZvParamChoiceDialog::setFilter);
    m_choiceList = new impl::ZvListWidget;
    m_okButton = impl::layOutFilteredListDialog(this, m_promptLabel, m_filterBox, m_choiceList);
}

void ZvParamChoiceDialog::setPromptText(const QString& text)
{
    // The prompt names a parameter of the device data: never markup.
    m_promptLabel->setTextFormat(Qt::PlainText);
    m_promptLabel->setText(text);
}

void ZvParamChoiceDialog::setCheckableChoices(const QList<ZvSelectableItem>& choices,
                                              const QStringList& checkedValues)
{
    m_choiceList->clear();
    for (const ZvSelectableItem& choice : choices) {
        // A ticked value without a listed choice gets no row: with choices A and B and checked
        // values A and X, checkedIds() starts out as A alone.
        if (!isListedChoice(choice))
            continue;
        auto* item = new QListWidgetItem(choice.text(), m_choiceList);
        item->setData(Qt::UserRole, choice.id());
        item->setCheckState(checkedValues.contains(choice.id(), Qt::CaseSensitive) ? Qt::Checked
                                                                                   : Qt::Unchecked);
        item->setIcon(itemStateIconOf(choice));
    }
}

QStringList ZvParamChoiceDialog::checkedIds() const
{
    QStringList ids;
    // Goes through the rows from the top, so the ids come in list order, not in the order they
    // were ticked.
    for (int row = 0; row < m_choiceList->count(); ++row) {
        const QListWidgetItem* item = m_choiceList->item(row);
        if (item->checkState() == Qt::Checked)
            ids << item->data(Qt::UserRole).toString();
    }
    return ids;
}

void ZvParamChoiceDialog::setSelectableChoices(const QList<ZvSelectableItem>& choices,
                                               const QString& currentValue)
{
    m_choiceList->clear();
    for (const ZvSelectableItem& choice : choices) {
        if (!isListedChoice(choice))
            continue;
        auto* item = new QListWidgetItem(choice.text(), m_choiceList);
        item->setData(Qt::UserRole, choice.id());
        // When no listed id equals currentValue, no row is made current here. The comparison is
        // exact, case included.
        if (choice.id() == currentValue)
            m_choiceList->setCurrentItem(item);
    }
}

QString ZvParamChoiceDialog::selectedValue() const
{
    const QListWidgetItem* item = m_choiceList->currentItem();
    // Without a current row the result is a null string, which no listed choice can produce, since
    // their ids are not empty.
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void ZvParamChoiceDialog::setFilter(QString text)
{
    m_okButton->setEnabled(impl::filterListItems(m_choiceList, text));
}

} // namespace norda::config_toolkit::paramview
