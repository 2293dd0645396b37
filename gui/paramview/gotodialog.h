#pragma once

#include <QDialog>
#include <QMetaType>
#include <QString>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;

namespace norda::config_toolkit {
class ZvFilterBox;
}

namespace norda::config_toolkit::paramview {

namespace impl {
class ZvListWidget;
}

// What a go-to entry does when it is picked.
using ZvGotoAction = std::function<void()>;

// One place a go-to button can lead to.
struct ZvGotoEntry
{
    QString text;
    ZvGotoAction action;
};

// Asks which of several go-to targets to follow: a list under a filter
// field. Each list item carries its action.
class ZvGotoDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ZvGotoDialog(QWidget* parent = nullptr);

    // Appends an entry; the first one becomes current.
    void addItem(const QString& text, const ZvGotoAction& action);
    // The action of the current entry, one shown unless the filter shows
    // none (and Ok is off); empty without one.
    ZvGotoAction selectedAction() const;

private slots:
    void setFilter(QString text);

private:
    QLabel* m_promptLabel;
    impl::ZvListWidget* m_list;
    ZvFilterBox* m_filterBox;
    QPushButton* m_okButton = nullptr;
};

// Follows the only entry at once, else asks with a ZvGotoDialog (a child of
// parent) and follows the picked one. Nothing runs when the user cancels or
// when parent goes while the dialog is open.
void runGotoEntries(QWidget* parent, const std::vector<ZvGotoEntry>& entries);

} // namespace norda::config_toolkit::paramview

// Registered under this name by every dialog.
Q_DECLARE_METATYPE(std::function<void()>)
