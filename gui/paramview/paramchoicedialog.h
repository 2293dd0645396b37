#pragma once

#include "foundation/records/selectableitem.h"

#include <QDialog>
#include <QList>
#include <QListWidget>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;

namespace norda::config_toolkit {
class ZvFilterBox;
}

namespace norda::config_toolkit::paramview {

namespace impl {

// A list that asks for the width of its widest item.
class ZvListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit ZvListWidget(QWidget* parent = nullptr);

    QSize sizeHint() const override;
};

// Hides the items that neither contain the text (ignoring case) nor are
// checked; an empty text shows every item. A hidden current item gives way
// to the first one shown, if any. True when any item is shown.
bool filterListItems(QListWidget* list, const QString& text);

// Lays out a dialog that picks from a filtered list: the wrapped prompt, the
// filter field, the list and OK/Cancel. Returns the OK button, which the
// dialog disables while its filter shows nothing.
QPushButton* layOutFilteredListDialog(QDialog* dialog, QLabel* prompt, ZvFilterBox* filterBox, QListWidget* list);

} // namespace impl

// Lists the offered choices of a parameter, with check boxes (several
// values) or as a single selection, under a filter field.
class ZvParamChoiceDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ZvParamChoiceDialog(QWidget* parent = nullptr);

    void setPromptText(const QString& text);

    void setCheckableChoices(const QList<ZvSelectableItem>& choices, const QStringList& checkedValues);
    // In the list's order, whatever the order of the checked values given.
    QStringList checkedIds() const;

    void setSelectableChoices(const QList<ZvSelectableItem>& choices, const QString& currentValue);
    // Empty when no item is current.
    QString selectedValue() const;

    impl::ZvListWidget* choiceList() const { return m_choiceList; }
    ZvFilterBox* filterBox() const { return m_filterBox; }

private slots:
    void setFilter(QString text);

private:
    QLabel* m_promptLabel;
    impl::ZvListWidget* m_choiceList;
    ZvFilterBox* m_filterBox;
    QPushButton* m_okButton = nullptr;
};

} // namespace norda::config_toolkit::paramview
