// The window's file operations: new, open, import, close, save, save as,
// export and paste, with the checks that come before them.
#include "gui/windows/configmainwindow.h"

#include "codegen/configfilemanager.h"
#include "design/scopedguards.h"
#include "gui/windows/configurationbase.h"
#include "toolkit/widgets/externallink.h"
#include "toolkit/widgets/messageboxes.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

namespace norda::config_toolkit {

using varentek::lvx::shared_toolkit::execMessageBox;
using varentek::lvx::shared_toolkit::LinkSource;
using varentek::lvx::shared_toolkit::openExternalLink;

namespace {

// The empty message is what matters: reportFailure stays silent on it, so a cancelled dialog
// raises no error box.
ZvStatus cancelledStatus()
{
    return ZvStatus(-1, QString());
}

} // namespace

void ZvMainWindowExt::enableUpdates(bool on)
{
    setUpdatesEnabled(on);
    // Paints at once instead of waiting for the event loop, so the new content shows before any
    // further blocking work.
    if (on)
        repaint();
}

void ZvMainWindowExt::loadFromData(const QByteArray& data)
{
    if (!m_configFileManager)
        return;
    setUpdatesEnabled(false);
    m_configFileManager->loadFromData(data);
    enableUpdates(true);
}

// The extra state is applied on top of the loaded data, so the data must come first; without extra
// state this is a plain loadFromData.
void ZvMainWindowExt::loadFromDataWithExtra(const QByteArray& data, const ZvConfigExtraStatePtr& extra)
{
    if (!extra) {
        loadFromData(data);
        return;
    }
    if (!m_configFileManager)
        return;
    setUpdatesEnabled(false);
    loadFromData(data);
    m_configFileManager->applyExtraData(extra);
    // The extra state may change the notices and the modified mark, so both are worked out again.
    updateModifiedState();
    enableUpdates(true);
}

QByteArray ZvMainWindowExt::configurationData()
{
    return m_configFileManager ? m_configFileManager->configurationData() : QByteArray();
}

bool ZvMainWindowExt::dataQuery()
{
    return false;
}

// The window is updated before the box opens, so title, actions and status bar already show the
// outcome behind it. Callers needn't report the status again.
ZvStatus ZvMainWindowExt::loadConfigReporting(const QString& path, bool import)
{
    const ZvStatus status = loadConfig(path, import);
    updateUi();
    reportFailure(tr("Failed to %1 the configuration.\n").arg(import ? tr("import") : tr("open")), status);
    return status;
}

ZvStatus ZvMainWindowExt::loadConfig(const QString& path, bool import)
{
    // Both guards end with this function, so the wait cursor is gone by the time
    // loadConfigReporting shows a box.
    const ZvWaitCursor waitCursor;
    const ZvTimedStep timedStep(0, QStringLiteral("loadConfig: %1").arg(path));
    // Leaves before the recent list is touched, so an empty path or a lacking manager drops no
    // entry.
    if (path.isEmpty() || !m_configFileManager)
        return cancelledStatus();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    showStatusMessage(tr("Loading %1...", "General status in status bar").arg(absolute));
    // No return may be placed between this and enableUpdates(true), or the window would stay
    // frozen.
    setUpdatesEnabled(false);
    const ZvStatus status = import ? m_configFileManager->importFile(absolute)
                                   : m_configFileManager->openFile(absolute);
    enableUpdates(true);
    if (!status.isSuccess())
        removeRecentFile(absolute);
    else
        addRecentFile(m_configFileManager->recentFilePath());
    return status;
}

ZvStatus ZvMainWindowExt::saveConfigStatus()
{
    return saveConfig().status;
}

ZvStatus ZvMainWindowExt::afterSave()
{
    return successStatus();
}

// True lets the caller replace or close the configuration; false keeps it. Up to two questions
// come first: whether to retry a failed code generation, then whether to save changes.
bool ZvMainWindowExt::maybeSave()
{
    if (!m_configFileManager)
        return true;
    const QString title = QGuiApplication::applicationDisplayName();
    bool askAboutChanges = true;
    // Yes saves at once without the second question, even if nothing is modified, since saving is
    // what runs code generation again. No with zero later changes goes on; No with, say, two later
    // changes falls through to the question about changes.
    if (m_codeGenerationFailed) {
        const auto answer = execMessageBox(
            {.icon = QMessageBox::Question,
             .title = title,
             .text = tr("Code generation failed on the last save.\nDo you want to retry code generation?"),
             .buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
            this);
        if (answer == QMessageBox::Cancel)
            return false;
        if (answer == QMessageBox::No) {
            // Edits made since the failed save are unsaved all the same.
            if (m_changesSinceFailedSave == 0)
                return true;
        } else {
            askAboutChanges = false;
        }
    }
    if (askAboutChanges) {
        if (!isModified())
            return true;
        const auto answer = execMessageBox(
            {.icon = QMessageBox::Question,
             .title = title,
             .text = tr("The configuration has been modified.\nDo you want to save your changes?"),
             .buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
            this);
        if (answer == QMessageBox::Cancel)
            return false;
        // Discards the edits by letting the caller go on; the modified state is not reset here.
        if (answer == QMessageBox::No)
            return true;
    }
    // Either check may show its own box, and a refusal there stops the caller's action too. The
    // notice check runs first and commits an edit still open in the focused editor.
    if (!checkNotices(false) || !checkFileTimestamp())
        return false;
    const ZvSaveResult result = saveConfig();
    updateUi();
    // Stricter than whether the file was written: a save whose code generation or afterSave step
    // failed also returns false, so the configuration stays open for another try.
    if (result.outcome != ZvSaveResult::Saved) {
        reportSaveResult(result);
        return false;
    }
    return true;
}

bool ZvMainWindowExt::checkFileTimestamp()
{
    // True without asking when there is nothing to compare or the file is unchanged since the
    // manager last noted its time.
    if (!m_configFileManager || !m_configFileManager->isFileTimestampChanged())
        return true;
    return execMessageBox({.icon = QMessageBox::Question,
                           .title = QGuiApplication::applicationDisplayName(),
                           .text = tr("Date/time of file '%1' changed. Rewrite anyway?")
                                       .arg(m_configFileManager->filePath()),
                           .buttons = QMessageBox::Ok | QMessageBox::Cancel},
                          this)
           == QMessageBox::Ok;
}

QString ZvMainWindowExt::openFileFilter()
{
    const QString extension = m_configFileManager ? m_configFileManager->fileExtension() : QString();
    // The extension goes straight after the star, so ".abc" gives "*.abc"; without a manager the
    // pattern is a bare "*".
    return tr("Configurator files (*%1);;All files (*.*)").arg(extension);
}

QString ZvMainWindowExt::importFileFilter()
{
    return openFileFilter();
}

bool ZvMainWindowExt::canCreateNew()
{
    return maybeSave();
}

bool ZvMainWindowExt::canOpen()
{
    return maybeSave();
}

bool ZvMainWindowExt::canClose()
{
    return maybeSave();
}

// There is no maybeSave here, unlike the other checks for loading, because an import needs a
// configuration that is already loaded.
bool ZvMainWindowExt::canImport()
{
    return m_configFileManager && m_configFileManager->isConfigLoaded();
}

bool ZvMainWindowExt::canSave()
{
    // The timestamp question comes first, so a user who declines to overwrite isn't asked about
    // notices. canSaveAs leaves it out, as the target is chosen afterwards.
    return m_configFileManager && checkFileTimestamp() && checkNotices(false);
}

bool ZvMainWindowExt::canSaveAs()
{
    return m_configFileManager && checkNotices(false);
}

bool ZvMainWindowExt::canExport()
{
    return m_configFileManager && checkNotices(true);
}

ZvStatus ZvMainWindowExt::newConfig()
{
    if (!m_configFileManager)
        return cancelledStatus();
    // The failure belonged to the configuration being replaced; left set, the next maybeSave would
    // offer to retry code generation for it.
    m_codeGenerationFailed = false;
    m_configFileManager->newFile();
    return successStatus();
}

ZvStatus ZvMainWindowExt::openConfig()
{
    m_codeGenerationFailed = false;
    return openWithDialog(false);
}

ZvStatus ZvMainWindowExt::closeConfig()
{
    if (!m_configFileManager)
        return cancelledStatus();
    m_codeGenerationFailed = false;
    m_configFileManager->closeFile();
    return successStatus();
}

ZvStatus ZvMainWindowExt::importConfig()
{
    return openWithDialog(true);
}

// Reports a load failure itself and returns a cancelled status when the dialog is dismissed.
ZvStatus ZvMainWindowExt::openWithDialog(bool import)
{
    if (!m_configFileManager)
        return cancelledStatus();
    const QString filter = import ? importFileFilter() : openFileFilter();
    const QString title = tr("%1 Configuration File").arg(import ? tr("Import") : tr("Open"));
    const QString path = QFileDialog::getOpenFileName(this, title, m_configFileManager->dialogDirectory(), filter);
    if (path.isEmpty())
        return cancelledStatus();
    return loadConfigReporting(path, import);
}

// Hands over to the save-as dialog when there is no file name yet. The modified flag is cleared
// and the recent list updated only after the manager's save and afterSave have both succeeded.
ZvSaveResult ZvMainWindowExt::saveConfig()
{
    if (!m_configFileManager)
        return ZvSaveResult::cancelled();
    if (!m_configFileManager->hasFileName())
        return saveConfigAs(false);
    showStatusMessage(tr("Saving %1...").arg(m_configFileManager->filePath()));
    // Paired with onSaveFinished, which must run whatever the outcome, so it comes before the
    // first return on failure.
    onSaveStarted();
    const ZvSaveResult result = m_configFileManager->save();
    m_codeGenerationFailed = result.outcome == ZvSaveResult::SavedCodeGenerationFailed;
    // Counts edits from this attempt on; maybeSave reads it to tell whether declining a retry
    // would lose anything.
    m_changesSinceFailedSave = 0;
    onSaveFinished();
    if (result.outcome != ZvSaveResult::Saved)
        return result;
    const ZvStatus after = afterSave();
    // The file is written but the modified flag stays as it was, and the outcome tells
    // reportSaveResult which message to use.
    if (!after.isSuccess())
        return {ZvSaveResult::SavedPostSaveFailed, after};
    if (ZvConfigurationBase* config = configuration())
        config->setModified(false);
    addRecentFile(m_configFileManager->recentFilePath());
    return result;
}

// Serves both save as and export. An export leaves alone the modified flag, the code-generation
// flag and afterSave, because the user's own file has not been saved by it.
ZvSaveResult ZvMainWindowExt::saveConfigAs(bool exporting)
{
    if (!m_configFileManager)
        return ZvSaveResult::cancelled();
    const QString verb = exporting ? tr("Export") : tr("Save");
    const QString filter = tr("Configurator files (*%1);;All files (*.*)").arg(m_configFileManager->fileExtension());
    QString path = QFileDialog::getSaveFileName(this, tr("%1 Configuration File").arg(verb),
                                                m_configFileManager->dialogDirectory(), filter);
    if (path.isEmpty())
        return ZvSaveResult::cancelled();
    QString extension = m_configFileManager->fileExtension();
    if (!extension.startsWith(QLatin1Char('.')))
        extension.prepend(QLatin1Char('.'));
    // The comparison ignores case, so with ".abc" the name "x" becomes "x.abc" while "x.ABC" is
    // kept.
    if (!path.endsWith(extension, Qt::CaseInsensitive))
        path += m_configFileManager->fileExtension();
    showStatusMessage(tr("%1 %2...").arg(verb, path));
    onSaveStarted();
    ZvSaveResult result;
    if (exporting) {
        const ZvStatus status = m_configFileManager->exportFile(path);
        // An export yields a plain status, turned into an outcome here so that the steps below can
        // treat both cases alike.
        result = {status.isSuccess() ? ZvSaveResult::Saved : ZvSaveResult::NotSaved, status};
    } else {
        result = m_configFileManager->saveAs(path);
        m_codeGenerationFailed = result.outcome == ZvSaveResult::SavedCodeGenerationFailed;
        m_changesSinceFailedSave = 0;
    }
    onSaveFinished();
    if (result.outcome == ZvSaveResult::Saved) {
        if (!exporting) {
            const ZvStatus after = afterSave();
            if (!after.isSuccess())
                return {ZvSaveResult::SavedPostSaveFailed, after};
            if (ZvConfigurationBase* config = configuration())
                config->setModified(false);
        }
        // The path comes from the manager, not from the dialog.
        addRecentFile(m_configFileManager->recentFilePath());
    }
    return result;
}

ZvStatus ZvMainWindowExt::exportConfig()
{
    return saveConfigAs(true).status;
}

// False means the text was not taken. The XML declaration must be the very first characters and in
// lower case; a leading blank or line break is enough to refuse.
bool ZvMainWindowExt::pasteConfig(const QString& text)
{
    ZvConfigurationBase* config = configuration();
    if (!config || !text.startsWith(QLatin1String("<?xml")))
        return false;
    // Lets listeners tell the changes made by the load from the user's edits through isLoading.
    config->setLoading(true);
    showStatusMessage(tr("Paste config"));
    loadFromData(text.toUtf8());
    config->setLoading(false);
    // Comes after the load because a paste is an unsaved edit, and ZvConfigurationBase::load ends
    // by clearing the modified flag. The signal follows with loading already off, so it counts as
    // an ordinary change.
    config->setModified(true);
    emit config->configurationChanged(tr("Paste config"), -850);
    clearStatusMessage();
    return true;
}

bool ZvMainWindowExt::pasteQuery()
{
    return false;
}

// Asks and reports nothing, as it runs at start-up when there is nothing to lose;
// processCommandLine updates the window afterwards.
void ZvMainWindowExt::startWithNewConfig()
{
    if (m_configFileManager)
        m_configFileManager->newFile();
}

QString ZvMainWindowExt::fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString ZvMainWindowExt::designFileFilter()
{
    return tr("Design files (*.norda)");
}

void ZvMainWindowExt::on_actionNewConfigTriggered()
{
    if (!canCreateNew())
        return;
    reportFailure(tr("Failed to create new configuration.\n"), newConfig());
    updateUi();
}

void ZvMainWindowExt::on_actionOpenConfigTriggered()
{
    if (!canOpen())
        return;
    // The status is dropped because openWithDialog has already reported a failure.
    openConfig();
    updateUi();
}

void ZvMainWindowExt::on_actionCloseConfigTriggered()
{
    if (!canClose())
        return;
    reportFailure(tr("Failed to close the configuration.\n"), closeConfig());
    updateUi();
}

void ZvMainWindowExt::on_actionImportConfigTriggered()
{
    if (!canImport())
        return;
    importConfig();
    updateUi();
}

void ZvMainWindowExt::on_actionSaveConfigTriggered()
{
    if (!m_configFileManager)
        return;
    // Branches off before canSave, so that the notices are checked once, by canSaveAs, and no
    // timestamp is compared for a file that has no name.
    if (!m_configFileManager->hasFileName()) {
        on_actionSaveAsConfigTriggered();
        return;
    }
    if (!canSave())
        return;
    reportSaveResult(saveConfig());
    updateUi();
}

void ZvMainWindowExt::on_actionSaveAsConfigTriggered()
{
    if (!canSaveAs())
        return;
    reportSaveResult(saveConfigAs(false));
    updateUi();
}

void ZvMainWindowExt::on_actionExportConfigTriggered()
{
    if (!canExport())
        return;
    // Goes through reportFailure for the export wording; reportSaveResult would speak of saving.
    reportFailure(tr("Failed to export the configuration.\n"), exportConfig());
    updateUi();
}

void ZvMainWindowExt::on_actionOpenContainingFolderTriggered()
{
    if (!m_configFileManager || !m_configFileManager->hasFileName())
        return;
    openExternalLink(QUrl::fromLocalFile(QFileInfo(m_configFileManager->filePath()).absolutePath()),
                     LinkSource::OwnText);
}

// The fragments take the same route as the menu actions, prompts included. Any other link is
// ignored.
void ZvMainWindowExt::on_linkActivated(const QString& link)
{
    if (link == QLatin1String("#open"))
        on_actionOpenConfigTriggered();
    else if (link == QLatin1String("#new"))
        on_actionNewConfigTriggered();
}

// Called after the target is known and just before the manager writes; does nothing by default.
void ZvMainWindowExt::onSaveStarted()
{}

void ZvMainWindowExt::onSaveFinished()
{}

} // namespace norda::config_toolkit
