// The window's view of the configuration's state: the modified mark, the
// notices, the actions' enabled state, the title, the status bar and the
// reports of failures.
#include "gui/windows/configmainwindow.h"

#include "codegen/configfilemanager.h"
#include "foundation/records/genericlocation.h"
#include "foundation/widgets/noticesetview.h"
#include "gui/windows/configurationbase.h"
#include "toolkit/widgets/messageboxes.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QStatusBar>
#include <QWidget>

#include <memory>

namespace norda::config_toolkit {

using varentek::lvx::shared_toolkit::BoxText;
using varentek::lvx::shared_toolkit::execMessageBox;

namespace {

// A focused editor commits its value when it loses the focus; it gets the
// focus back at once.
void refocusFocusWidget()
{
    QWidget* focused = QApplication::focusWidget();
    if (!focused)
        return;
    // Order matters: the value is committed on losing the focus, and the user can then go on
    // typing in the same editor.
    focused->clearFocus();
    focused->setFocus(Qt::OtherFocusReason);
}

} // namespace

bool ZvMainWindowExt::isModified()
{
    return m_configFileManager && m_configFileManager->isModified();
}

void ZvMainWindowExt::showStatusMessage(const QString& text)
{
    if (!statusMessagesEnabled())
        return;
    statusBar()->showMessage(text);
    // Painted at once, because the load or save that usually follows blocks the event loop and the
    // text would otherwise appear too late.
    statusBar()->repaint();
}

void ZvMainWindowExt::updateModifiedState()
{
    // Guards against re-entry: collecting notices runs overridable code and emits a signal, and a
    // modified change raised by either comes back here through onConfigModifiedChanged.
    if (!m_modifiedUpdateAllowed)
        return;
    m_modifiedUpdateAllowed = false;
    refreshNotices();
    setWindowModified(isModified());
    m_modifiedUpdateAllowed = true;
}

// The list is cleared first because the collectors append. addNotices runs after collectNotices
// has emitted its signal, so receivers don't see what it adds, while the view does.
void ZvMainWindowExt::refreshNotices()
{
    m_notices.clear();
    collectNotices(m_notices);
    addNotices(m_notices);
    if (m_noticeView)
        m_noticeView->fill(m_notices);
}

void ZvMainWindowExt::updateActions()
{
    updateModifiedState();
    // m_actionClose stands for the whole set: the actions used below must exist whenever it does.
    if (!m_configFileManager || !m_actionClose)
        return;
    const bool loaded = m_configFileManager->isConfigLoaded();
    const bool fixed = m_configFileManager->isFixedFile();
    // With a fixed file, Close and Save As stay off because they would leave that file; Save,
    // Export and Import remain available.
    m_actionClose->setEnabled(loaded && !fixed);
    m_actionSave->setEnabled(loaded);
    m_actionSaveAs->setEnabled(loaded && !fixed);
    m_actionExport->setEnabled(loaded);
    m_actionImport->setEnabled(loaded);
    m_actionOpenContainingFolder->setEnabled(m_configFileManager->hasFileName());
}

// True lets the save or export go on. Without notices, or with harmless ones that need no
// confirmation, nothing is shown; blocking notices end in a refusal, and the rest leave the choice
// to the user.
bool ZvMainWindowExt::checkNotices(bool exporting)
{
    // Must come before the notices are read, since committing the focused editor's value can add
    // or remove some.
    refocusFocusWidget();
    const QString text = noticesText();
    if (text.isEmpty())
        return true;
    const bool blocking = noticesBlockSaving();
    if (!blocking && !confirmSaveWithNotices())
        return true;
    ZvConfigurationBase* config = configuration();
    const ZvNoticeType worst = config ? config->worstNoticeType() : ZvNoticeType();
    QString message = tr("The configuration contains ") + worst.pluralName().toLower() + tr(":\n") + text;
    const QString title = QGuiApplication::applicationDisplayName();
    if (blocking) {
        // The wording says save for an export too.
        message += tr("\nPlease fix them in order to save the configuration.");
        execMessageBox({.icon = QMessageBox::Critical, .title = title, .text = message}, this);
        return false;
    }
    message += tr("\nDo you want to %1 the configuration?").arg(exporting ? tr("export") : tr("save"));
    return execMessageBox({.icon = QMessageBox::Warning,
                           .title = title,
                           .text = message,
                           .buttons = QMessageBox::Yes | QMessageBox::No},
                          this)
           == QMessageBox::Yes;
}

void ZvMainWindowExt::collectNotices(ZvNotices& notices)
{
    if (m_configFileManager && m_configFileManager->isConfigLoaded()) {
        if (ZvConfigurationBase* config = configuration())
            config->getNotices(notices);
        addLastSavedWithNotice(notices);
    }
    // Emitted even with nothing loaded, so that receivers can clear what they show.
    emit onNoticesUpdated(notices);
}

// The caller must have checked the manager. An unnamed configuration has no earlier save to
// compare with, and a difference in either application or version is enough for the notice.
void ZvMainWindowExt::addLastSavedWithNotice(ZvNotices& notices)
{
    const ZvLastSavedWithInfo current = m_configFileManager->currentSavedWithInfo();
    const ZvLastSavedWithInfo last = m_configFileManager->lastSavedWithInfo();
    if (!m_configFileManager->hasFileName())
        return;
    if (last.application == current.application && last.version == current.version)
        return;
    auto location = std::make_shared<ZvGenericLocation>(fileNameOf(m_configFileManager->filePath()), QStringList());
    notices.append(ZvNotice(infoNoticeType(), std::move(location),
                            tr("The configuration file was last saved with a different version of the configurator "
                               "than will be used to perform code generation on save. Last saved with: %1. "
                               "Current: %2.")
                                .arg(last.text(), current.text()),
                            {}));
}

void ZvMainWindowExt::addNotices(ZvNotices&)
{}

// Asks the configuration afresh instead of reading m_notices. The last-saved-with notice and those
// from addNotices are therefore left out and don't hold up a save in checkNotices.
QString ZvMainWindowExt::noticesText()
{
    ZvConfigurationBase* config = configuration();
    return config ? config->noticesText() : QString();
}

void ZvMainWindowExt::gotoLocation(const ZvLocation*)
{}

// Reads the list as of the last refreshNotices, so it also covers the notices the window added
// itself.
ZvNoticeType ZvMainWindowExt::worstNoticeType() const
{
    return worstNoticeTypeOf(m_notices, ZvNoticeType());
}

void ZvMainWindowExt::updateWindowTitle()
{
    QString name;
    if (m_configFileManager) {
        name = m_configFileManager->hasFileName() ? m_configFileManager->filePath() : tr("Untitled");
        // Tidies the path for display, so "a//b/../c" reads "a/c".
        name = QDir::cleanPath(name);
    }
    // Qt replaces [*] with the modified mark according to setWindowModified, so it must stay in
    // the title. Passing the three values in one arg call keeps a "%1" within a path from being
    // replaced.
    setWindowTitle(tr("%1%2[*] - %3").arg(titlePrefix(), name, QGuiApplication::applicationDisplayName()));
}

// Run after each file operation: it removes a leftover "Loading" or "Saving" message, then
// refreshes notices, modified mark, actions and title.
void ZvMainWindowExt::updateUi()
{
    clearStatusMessage();
    updateActions();
    updateWindowTitle();
}

void ZvMainWindowExt::clearStatusMessage()
{
    showStatusMessage(QString());
}

void ZvMainWindowExt::gotoNotice(const ZvNotice& notice)
{
    gotoLocation(notice.location().get());
}

void ZvMainWindowExt::onConfigModifiedChanged()
{
    updateModifiedState();
}

void ZvMainWindowExt::commitEdits()
{
    // Skipped while updateModifiedState runs, so that the focus isn't moved in the middle of a
    // refresh.
    if (m_modifiedUpdateAllowed)
        refocusFocusWidget();
}

void ZvMainWindowExt::reportFailure(const QString& prefix, const ZvStatus& status)
{
    // A failure without a message is a cancelled operation and needs no box.
    if (status.isSuccess() || status.message().isEmpty())
        return;
    showCritical(prefix + status.message());
}

void ZvMainWindowExt::reportSaveResult(const ZvSaveResult& result)
{
    if (result.outcome == ZvSaveResult::Saved || result.status.message().isEmpty())
        return;
    if (result.outcome == ZvSaveResult::NotSaved) {
        reportFailure(tr("Failed to save the configuration.\n"), result.status);
    } else if (result.outcome == ZvSaveResult::SavedPostSaveFailed) {
        reportFailure(tr("Failed to save the design.norda file.\n"), result.status);
    } else {
        // Reached when only code generation failed. It is a warning because the file itself is on
        // disk; the generator's message goes into the details.
        execMessageBox({.icon = QMessageBox::Warning,
                        .title = QGuiApplication::applicationDisplayName(),
                        .text = BoxText::markup(tr("<p>File successfully saved but there were errors generating "
                                                   "the configuration code.</p>")),
                        .detailedText = result.status.message()},
                       this);
    }
}

void ZvMainWindowExt::showCritical(const QString& text)
{
    if (text.isEmpty())
        return;
    execMessageBox({.icon = QMessageBox::Critical, .title = QGuiApplication::applicationDisplayName(), .text = text},
                   this);
}

} // namespace norda::config_toolkit
