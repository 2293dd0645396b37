/*
 * Lets the user follow one of several targets, each of them a callback stored in its list row.
 * runGotoEntries fills the dialog, runs it and calls the picked callback once the dialog is gone;
 * selectedAction reads that callback from the current row. The filter keeps the current row among
 * the shown ones and switches Ok off when none is left.
 */
#include "gui/paramview/gotodialog.h"

#include "gui/paramview/paramchoicedialog.h"
#include "gui/shellwidgets/filterbox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace norda::config_toolkit::paramview {

ZvGotoDialog::ZvGotoDialog(QWidget* parent)
    : QDialog(parent)
    , m_promptLabel(new QLabel)
    , m_list(nullptr)
    , m_filterBox(new ZvFilterBox)
{
    qRegisterMetaType<ZvGotoAction>("std::function<void()>");
    setWindowTitle(tr("Select target"));

    m_promptLabel->setText(tr("Which target would you like to go to?"));
    connect(m_filterBox, &ZvFilterBox::filterTextChanged, this, &ZvGotoDialog::setFilter);
    m_list = new impl::ZvListWidget;
    m_okButton = impl::layOutFilteredListDialog(this, m_promptLabel, m_filterBox, m_list);
}

void ZvGotoDialog::addItem(const QString& text, const ZvGotoAction& action)
{
    auto* item = new QListWidgetItem(text, m_list);
    item->setData(Qt::UserRole, QVariant::fromValue(action));
    // The item joined the list in its constructor, so the count is already 1 for the first entry.
    if (m_list->count() == 1)
        m_list->setCurrentItem(item);
}

ZvGotoAction ZvGotoDialog::selectedAction() const
{
    const QListWidgetItem* item = m_list->currentItem();
    return item ? item->data(Qt::UserRole).value<ZvGotoAction>() : ZvGotoAction();
}

void ZvGotoDialog::setFilter(QString)
{
    // Filtering may move the current row, and with it what selectedAction() returns.
    m_okButton->setEnabled(impl::filterListItems(m_list, m_filterBox->lineEdit()->text()));
}

void runGotoEntries(QWidget* parent, const std::vector<ZvGotoEntry>& entries)
{
    if (entries.size() == 1) {
        if (entries.front().action)
            entries.front().action();
        return;
    }
    if (entries.empty())
        return;
    // On the heap and watched: the owner may delete parent (and with it the
    // dialog) while the dialog is open.
    QPointer<QWidget> owner(parent);
    QPointer<ZvGotoDialog> dialog = new ZvGotoDialog(parent);
    for (const ZvGotoEntry& entry : entries)
        dialog->addItem(entry.text, entry.action);
    const int result = dialog->exec();
    if (!owner || !dialog)
        return;
    // Copied out first, because the row that holds the action dies with the dialog.
    const ZvGotoAction action = dialog->selectedAction();
    delete dialog.data();
    // The action runs last and from a local copy, so it may even delete parent: nothing of the
    // dialog or its owner is used after it.
    if (result == QDialog::Accepted && action)
        action();
}

} // namespace norda::config_toolkit::paramview
