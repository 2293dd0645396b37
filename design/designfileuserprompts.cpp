/*
 * Turns the questions and messages of design management into requests to the dialogs that
 * promptDialogs() returns, which are looked up for each request. Messages and yes/no questions
 * pass through runMessageBox, choices from a list through runListDialog, and the file and library
 * prompts call the dialogs directly. Buttons travel as bits of one int, and the answer comes back
 * as a single button. Without dialogs a message gets its dismissed answer, and the other dialogs
 * give an empty string or no value. Only the request for new design data needs no dialog, as it
 * accepts what it was given.
 */
#include "design/designfileuserprompts.h"

#include "design/promptdialogs.h"
#include "foundation/designdata.h"
#include "foundation/widgetapplication.h"
#include "queryapi/nativepath.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>

namespace norda::config_toolkit {
namespace {

// The answer of a dialog the user dismissed: Cancel, else No, else Ok.
int dismissedAnswer(int buttons)
{
    // The order decides which button wins: Yes, No and Cancel give Cancel, Yes and No give No, and
    // a lone Ok gives Ok. Yes is not in the list, so a question nobody saw is not taken as agreed
    // to.
    for (const int button : {ZvPromptButton::Cancel, ZvPromptButton::No, ZvPromptButton::Ok}) {
        if (buttons & button)
            return button;
    }
    // Reached when the mask has none of the three, for example Yes alone.
    return ZvPromptButton::NoButton;
}

// Without dialogs the message is not shown and counts as dismissed.
int runMessageBox(QWidget *parent, const ZvPromptMessage &message)
{
    ZvPromptDialogs *dialogs = promptDialogs();
    return dialogs ? dialogs->showMessage(parent, message) : dismissedAnswer(message.buttons);
}

// Each entry pairs the text to show with the id behind it. Without dialogs the result is a null
// string, which callers see as a cancelled choice.
QString runListDialog(QWidget *parent, const QString &label, const QList<QPair<QString, QString>> &entries)
{
    ZvPromptDialogs *dialogs = promptDialogs();
    return dialogs ? dialogs->chooseFromList(parent, label, entries) : QString();
}

} // namespace

// The widget is kept as a plain pointer and not owned, so it has to outlive this object. With a
// null one, dialogParent() looks for the active window instead.
ZvDesignFileUserPrompts::ZvDesignFileUserPrompts(QWidget *parentWidget)
    : m_parentWidget(parentWidget)
{}

ZvDesignFileUserPrompts::~ZvDesignFileUserPrompts() = default;

// Returns the chosen button, not a bool: No is possible only when allowDiscard is true, and Cancel
// is possible either way.
int ZvDesignFileUserPrompts::promptUserShouldSaveModifiedFiles(bool allowDiscard)
{
    return askToSaveChanges(allowDiscard, tr("The configuration has been modified.\nDo you want to save your changes?"));
}

int ZvDesignFileUserPrompts::promptUserShouldSaveBeforeLaunch(bool allowDiscard, const QString &toolName)
{
    // Only a null name gets the general wording; an empty but non-null one is inserted as it is.
    const QString tool = toolName.isNull() ? tr("the external tool") : toolName;
    return askToSaveChanges(allowDiscard,
                            tr("The configuration has been modified. External tools using this configuration will "
                               "not allow edits until the changes have been saved.\nDo you want to save your "
                               "changes before launching %1?")
                                .arg(tool));
}

// Shared by both save questions, so that they offer the same buttons. Without allowDiscard the No
// button is left out and the user can only save or cancel. Without dialogs the answer is Cancel
// for either mask.
int ZvDesignFileUserPrompts::askToSaveChanges(bool allowDiscard, const QString &text)
{
    const int buttons = allowDiscard ? ZvPromptButton::Yes | ZvPromptButton::No | ZvPromptButton::Cancel
                                     : ZvPromptButton::Yes | ZvPromptButton::Cancel;
    ZvPromptMessage message;
    message.icon = ZvPromptIcon::Warning;
    message.text = text;
    message.buttons = buttons;
    return runMessageBox(dialogParent(), message);
}

QString ZvDesignFileUserPrompts::promptForDesignFileToOpen()
{
    ZvPromptDialogs *dialogs = promptDialogs();
    if (!dialogs)
        return QString();
    // The dialog starts in the current folder, or gets an empty folder when that one has no text
    // to give.
    return dialogs->openFileName(dialogParent(), tr("Open Design"),
                                 varentek::lvx::lvxqueryapi::currentFolder().text().value_or(QString()),
                                 tr("Design files (*.norda)"));
}

// True only for an explicit Yes. Without dialogs the answer is No, so the lock of another host is
// not given up unasked. The host name is not part of the message.
bool ZvDesignFileUserPrompts::confirmDeleteForeignLock(const std::string & /*hostName*/,
                                                       const std::string &userName)
{
    // An unknown user drops the whole clause, so the sentence ends right after "another user"
    // instead of naming nobody.
    const QString detail = userName.empty()
                               ? QString()
                               : tr("; the lock was created by %1").arg(QString::fromStdString(userName));
    const QString text =
        tr("The design file was locked by another host. If this project was transferred from another user, then "
           "it is safe to delete this lock and continue. If the design file is on a network drive, then it might "
           "be in use by another user%1. Ensure that this is the only host accessing the project before removing "
           "the lock file and continuing to avoid potential inconsistencies. Do you want to remove the lockfile "
           "and continue?")
            .arg(detail);
    ZvPromptMessage message;
    message.icon = ZvPromptIcon::Question;
    message.text = text;
    message.buttons = ZvPromptButton::Yes | ZvPromptButton::No;
    return runMessageBox(dialogParent(), message) == ZvPromptButton::Yes;
}

std::optional<QStringList> ZvDesignFileUserPrompts::promptForLibraries(const QStringList &libraries,
                                                                       const QStringList &defaultLibraries)
{
    // No dialogs counts as cancelled: the result has no value, which differs from an empty list of
    // libraries.
    ZvPromptDialogs *dialogs = promptDialogs();
    if (!dialogs)
        return std::nullopt;
    return dialogs->changeLibraries(libraries, defaultLibraries,
                                    QObject::tr("Unable to find libraries. Manually enter them to proceed."));
}

// Shows nothing and answers as accepted with the path and devices passed in; being virtual, it
// lets a derived class really ask.
std::unique_ptr<ZvOpenNewFileData> ZvDesignFileUserPrompts::promptForNewDesignData(
    const QString &path, const std::optional<QString> &mainDevice, const std::optional<QStringList> &additionalDevices)
{
    // The main device goes first. Main A with additional B and C gives A, B, C; an absent argument
    // adds nothing, so the list may be empty.
    QStringList devices;
    if (mainDevice)
        devices.append(*mainDevice);
    if (additionalDevices)
        devices.append(*additionalDevices);
    return std::make_unique<ZvDesignData>(ZvOpenNewFileData::accepted, path, std::move(devices), QStringList());
}

QString ZvDesignFileUserPrompts::promptForDeviceId(const ZvSelectedDevices &devices)
{
    // The id travels with the display name, so two devices shown under the same name remain
    // distinct entries. An empty device list still opens the dialog.
    QList<QPair<QString, QString>> entries;
    for (const ZvSelectedDevice &device : devices)
        entries.append({device.displayName, device.deviceId});
    return runListDialog(dialogParent(), tr("Select the device to edit the configuration of."), entries);
}

// Same path as promptForDeviceId, but the caller supplies the label.
QString ZvDesignFileUserPrompts::promptForItem(const QString &text, const QList<ZvSelectableItem> &items)
{
    QList<QPair<QString, QString>> entries;
    for (const ZvSelectableItem &item : items)
        entries.append({item.text(), item.id()});
    return runListDialog(dialogParent(), text, entries);
}

// Cursors exist only in a graphical application; elsewhere there is nothing
// to show, and Qt Gui must not be called at all.
void ZvDesignFileUserPrompts::beginWaitCursor()
{
    // Qt stacks override cursors, so each call needs its own endWaitCursor. Both test the same
    // condition, which keeps the pairs balanced.
    if (isGuiApplication())
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void ZvDesignFileUserPrompts::endWaitCursor()
{
    if (isGuiApplication())
        QGuiApplication::restoreOverrideCursor();
}

// Ok is the only button, so the answer is dropped. The shorter overloads end up here.
void ZvDesignFileUserPrompts::showError(const QString &text, const QString &informativeText,
                                        const QString &detailedText)
{
    runMessageBox(dialogParent(), ZvPromptMessage{ZvPromptIcon::Critical, text, informativeText, detailedText,
                                                  ZvPromptButton::Ok, ZvPromptButton::Ok});
}

void ZvDesignFileUserPrompts::showInformation(const QString &text, const QString &informativeText,
                                              const QString &detailedText)
{
    runMessageBox(dialogParent(), ZvPromptMessage{ZvPromptIcon::Information, text, informativeText, detailedText,
                                                  ZvPromptButton::Ok, ZvPromptButton::Ok});
}

void ZvDesignFileUserPrompts::showWarning(const QString &text, const QString &informativeText,
                                          const QString &detailedText)
{
    runMessageBox(dialogParent(), ZvPromptMessage{ZvPromptIcon::Warning, text, informativeText, detailedText,
                                                  ZvPromptButton::Ok, ZvPromptButton::Ok});
}

// Without dialogs the answer is No, hence false, as for any result other than Yes.
bool ZvDesignFileUserPrompts::askYesNo(const QString &text, const QString &informativeText,
                                       const QString &detailedText)
{
    return runMessageBox(dialogParent(),
                         ZvPromptMessage{ZvPromptIcon::Warning, text, informativeText, detailedText,
                                         ZvPromptButton::Yes | ZvPromptButton::No, ZvPromptButton::Yes})
           == ZvPromptButton::Yes;
}

// The widget given at construction wins; otherwise the active window is asked for at each call, as
// it changes over time. Null is a possible result, when there are no dialogs.
QWidget *ZvDesignFileUserPrompts::dialogParent()
{
    if (m_parentWidget)
        return m_parentWidget;
    ZvPromptDialogs *dialogs = promptDialogs();
    return dialogs ? dialogs->activeWindow() : nullptr;
}

// Both short forms forward to the virtual one with three arguments, so a derived class that
// overrides that one receives their messages too.
void ZvDesignFileUserPrompts::showError(const QString &text)
{
    showError(text, QString(), QString());
}

void ZvDesignFileUserPrompts::showError(const QString &text, const QString &informativeText)
{
    showError(text, informativeText, QString());
}

} // namespace norda::config_toolkit
