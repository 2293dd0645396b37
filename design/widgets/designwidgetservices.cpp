/*
 * Answers design management's prompts with modal Qt Widgets dialogs and settles keyboard focus on
 * request. installDesignWidgetServices() registers a WidgetPromptDialogs object and the function
 * settleWidgetFocus(); from then on callers reach them through those hooks. The methods that show
 * a dialog hold an ArrowCursorScope and block until the dialog closes. The code that asks
 * QApplication for a window or a focus widget first checks isWidgetApplication().
 */
#include "design/widgets/designwidgetservices.h"

#include "design/keyboardfocus.h"
#include "design/promptdialogs.h"
#include "foundation/widgetapplication.h"
#include "gui/shellwidgets/changelibrariesdialog.h"
#include "toolkit/widgets/messageboxes.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace norda::config_toolkit {
namespace {

using varentek::lvx::shared_toolkit::execMessageBox;

// showMessage() casts button values straight to QMessageBox's types without a mapping, so the
// numbers have to agree. A button added to ZvPromptButton needs its own assertion here.
static_assert(ZvPromptButton::NoButton == QMessageBox::NoButton);
static_assert(ZvPromptButton::Ok == QMessageBox::Ok);
static_assert(ZvPromptButton::Yes == QMessageBox::Yes);
static_assert(ZvPromptButton::No == QMessageBox::No);
static_assert(ZvPromptButton::Cancel == QMessageBox::Cancel);

// Shows an arrow in place of a wait cursor while a dialog is up, and gives
// the wait cursor back afterwards.
class ArrowCursorScope
{
public:
    // Remembers whether it pushed a cursor, since the destructor may pop only its own entry of the
    // application's cursor stack. With no override cursor set, both ends do nothing.
    ArrowCursorScope()
        : m_pushed(QGuiApplication::overrideCursor() != nullptr)
    {
        if (m_pushed)
            QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    }
    ~ArrowCursorScope()
    {
        if (m_pushed)
            QGuiApplication::restoreOverrideCursor();
    }
    ArrowCursorScope(const ArrowCursorScope &) = delete;
    ArrowCursorScope &operator=(const ArrowCursorScope &) = delete;

private:
    bool m_pushed;
};

QMessageBox::Icon messageBoxIcon(ZvPromptIcon icon)
{
    switch (icon) {
    case ZvPromptIcon::Information:
        return QMessageBox::Information;
    case ZvPromptIcon::Warning:
        return QMessageBox::Warning;
    case ZvPromptIcon::Critical:
        return QMessageBox::Critical;
    case ZvPromptIcon::Question:
        return QMessageBox::Question;
    }
    // Reached only by a value outside the enumerators above. Without a default label, compilers
    // can warn when a new enumerator has no case.
    return QMessageBox::NoIcon;
}

class WidgetPromptDialogs : public ZvPromptDialogs
{
public:
    int showMessage(QWidget *parent, const ZvPromptMessage &message) override
    {
        ArrowCursorScope arrow;
        // The prompts' texts carry names, paths and server messages: shown as
        // typed.
        return execMessageBox({.icon = messageBoxIcon(message.icon),
                               .title = QGuiApplication::applicationDisplayName(),
                               .text = message.text,
                               .informativeText = message.informativeText,
                               .detailedText = message.detailedText,
                               .buttons = QMessageBox::StandardButtons(message.buttons),
                               .defaultButton = QMessageBox::StandardButton(message.defaultButton)},
                              parent);
    }

    QString openFileName(QWidget *parent, const QString &caption, const QString &directory,
                         const QString &filter) override
    {
        ArrowCursorScope arrow;
        // Cancelling gives a null string.
        return QFileDialog::getOpenFileName(parent, caption, directory, filter);
    }

    std::optional<QStringList> changeLibraries(const QStringList &libraries, const QStringList &defaultLibraries,
                                               const QString &message) override
    {
        ArrowCursorScope arrow;
        ZvChangeLibrariesDialog dialog(libraries, defaultLibraries, message);
        // Cancelling is nullopt, which keeps it distinct from accepting an empty list of
        // libraries.
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.libraries();
    }

    // A label, one entry per choice, OK and Cancel.
    QString chooseFromList(QWidget *parent, const QString &label,
                           const QList<QPair<QString, QString>> &entries) override
    {
        ArrowCursorScope arrow;
        QDialog dialog(parent);
        // The label names a device from the design: shown as typed.
        auto *text = new QLabel(&dialog);
        // QLabel's default format guesses, and would render a label that looks like HTML as
        // markup.
        text->setTextFormat(Qt::PlainText);
        text->setText(label);
        text->setWordWrap(true);
        auto *list = new QListWidget(&dialog);
        list->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
        for (const auto &[shown, id] : entries) {
            // Constructing the item with the list appends it and gives the list its ownership. The
            // id travels in UserRole, so two entries with the same shown text still give different
            // answers.
            auto *item = new QListWidgetItem(shown, list);
            item->setData(Qt::UserRole, id);
        }
        // Preselects the first entry, so OK works at once. With no entries item(0) is null,
        // nothing becomes current, and even OK ends in the empty result below.
        list->setCurrentItem(list->item(0));
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(text);
        layout->addWidget(list);
        layout->addWidget(buttons);
        // The empty string means no choice, so an entry whose id is empty can't be told from
        // cancelling.
        if (dialog.exec() != QDialog::Accepted || !list->currentItem())
            return QString();
        return list->currentItem()->data(Qt::UserRole).toString();
    }

    QWidget *activeWindow() override { return isWidgetApplication() ? QApplication::activeWindow() : nullptr; }
};

// Takes focus from the focused widget and gives it back, so the widget sees a focus-out and
// finishes what it does on one: a QLineEdit, for instance, emits editingFinished. The user stays
// in the same field.
void settleWidgetFocus()
{
    if (!isWidgetApplication())
        return;
    QWidget *focused = QApplication::focusWidget();
    if (!focused)
        return;
    focused->clearFocus();
    focused->setFocus(Qt::OtherFocusReason);
}

} // namespace

void installDesignWidgetServices()
{
    // Tests the type of the installed object: one of this class stays in place on a second call,
    // while none or one of another class is replaced.
    if (!dynamic_cast<WidgetPromptDialogs *>(promptDialogs()))
        setPromptDialogs(std::make_unique<WidgetPromptDialogs>());
    setKeyboardFocusSettler(&settleWidgetFocus);
}

} // namespace norda::config_toolkit
