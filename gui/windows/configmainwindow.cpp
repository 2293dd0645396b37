#include "gui/windows/configmainwindow.h"

#include "binding/widgets/application.h"
#include "foundation/commandlineparser.h"
#include "codegen/configfilemanager.h"
#include "design/scopedguards.h"
#include "foundation/records/genericlocation.h"
#include "foundation/widgets/noticesetview.h"
#include "shell/colorscheme.h"
#include "shell/imageresources.h"
#include "gui/windows/configurationbase.h"
#include "gui/windows/undostack.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <QWindow>

namespace norda::config_toolkit {

namespace {

const QString settingsGroup = QStringLiteral("ZvMainWindow");
const QString lastFileNameKey = QStringLiteral("lastFileName");
const QString recentFileListKey = QStringLiteral("recentFileList");

// The Windows message sent when the window's DPI changes.
constexpr unsigned int dpiChangedMessage = 0x02E0;

ZvStatus cancelledStatus()
{
    return ZvStatus(-1, QString());
}

// A focused editor commits its value when it loses the focus; it gets the
// focus back at once.
void refocusFocusWidget()
{
    QWidget* focused = QApplication::focusWidget();
    if (!focused)
        return;
    focused->clearFocus();
    focused->setFocus(Qt::OtherFocusReason);
}

QAction* makeAction(const QString& text, const QString& objectName, const QIcon& icon, const QString& statusTip,
                    const QKeySequence& shortcut, QObject* parent)
{
    auto* action = new QAction(text, parent);
    if (!objectName.isEmpty())
        action->setObjectName(objectName);
    if (!icon.isNull())
        action->setIcon(icon);
    action->setStatusTip(statusTip);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

} // namespace

ZvMainWindowExt::ZvMainWindowExt(QWidget* parent)
    : ZvMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    if (auto* app = qobject_cast<ZvApplication*>(QCoreApplication::instance()))
        connect(app, &ZvApplication::openFile, this, &ZvMainWindowExt::openFileRequest);
}

ZvMainWindowExt::~ZvMainWindowExt()
{
    delete m_undoStack;
    m_undoStack = nullptr;
}

ZvConfigurationBase* ZvMainWindowExt::configuration() const
{
    return m_configFileManager ? m_configFileManager->configuration() : nullptr;
}

void ZvMainWindowExt::setConfigFileManager(IZvConfigFileManager* manager)
{
    m_configFileManager = manager;
    if (!manager)
        return;
    connect(manager, &IZvConfigFileManager::commitEdits, this, &ZvMainWindowExt::commitEdits);
    if (ZvConfigurationBase* config = manager->configuration()) {
        connect(config, &ZvConfigurationBase::modifiedChanged, this, &ZvMainWindowExt::onConfigModifiedChanged);
        connect(config, &ZvConfigurationBase::configurationChanged, this,
                &ZvMainWindowExt::onConfigModifiedChanged);
        connect(config, &ZvConfigurationBase::configurationChanged, this, [this] { ++m_changesSinceFailedSave; });
        connect(config, &ZvConfigurationBase::modifiedChanged, this, [this, config] {
            if (config->isModified())
                ++m_changesSinceFailedSave;
        });
    }
    createNoticeDock();
    createActions();
    setWindowModified(false);
    updateWindowTitle();
}

void ZvMainWindowExt::createActions()
{
    m_actionNew = makeAction(tr("&New"), QStringLiteral("actionNew"),
                             themedIcon(QStringLiteral("vrk-new"), QStringLiteral(":/images/new")),
                             tr("New configuration."), QKeySequence(tr("Ctrl+N")), this);
    connect(m_actionNew, &QAction::triggered, this, &ZvMainWindowExt::on_actionNewConfigTriggered);
    m_actionOpen = makeAction(tr("&Open..."), QStringLiteral("actionOpen"),
                              themedIcon(QStringLiteral("vrk-open"), QStringLiteral(":/images/open")),
                              tr("Open configuration file."), QKeySequence(tr("Ctrl+O")), this);
    connect(m_actionOpen, &QAction::triggered, this, &ZvMainWindowExt::on_actionOpenConfigTriggered);
    m_actionClose = makeAction(tr("&Close"), QStringLiteral("actionClose"), QIcon(),
                               tr("Close configuration file."), QKeySequence(tr("Ctrl+W")), this);
    connect(m_actionClose, &QAction::triggered, this, &ZvMainWindowExt::on_actionCloseConfigTriggered);
    m_actionSave = makeAction(tr("&Save"), QStringLiteral("SaveConfig"),
                              themedIcon(QStringLiteral("vrk-save"), QStringLiteral(":/images/save")),
                              tr("Save configuration."), QKeySequence(tr("Ctrl+S")), this);
    connect(m_actionSave, &QAction::triggered, this, &ZvMainWindowExt::on_actionSaveConfigTriggered);
    m_actionSaveAs = makeAction(tr("Save &As..."), QStringLiteral("SaveAsConfig"), saveAsIcon(),
                                tr("Save configuration as."), QKeySequence(QKeySequence::SaveAs), this);
    connect(m_actionSaveAs, &QAction::triggered, this, &ZvMainWindowExt::on_actionSaveAsConfigTriggered);
    m_actionImport = makeAction(tr("&Import..."), QStringLiteral("actionImport"), importIcon(),
                                tr("Import configuration file."), QKeySequence(tr("Ctrl+I")), this);
    connect(m_actionImport, &QAction::triggered, this, &ZvMainWindowExt::on_actionImportConfigTriggered);
    m_actionExport = makeAction(tr("&Export..."), QStringLiteral("actionExport"), exportIcon(),
                                tr("Export configuration file."), QKeySequence(tr("Ctrl+E")), this);
    connect(m_actionExport, &QAction::triggered, this, &ZvMainWindowExt::on_actionExportConfigTriggered);

    m_mainToolBar = addToolBar(tr("&Toolbar"));
    m_mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
    m_actionToolbar = m_mainToolBar->toggleViewAction();
    m_actionToolbar->setObjectName(QStringLiteral("toolbar"));
    m_actionToolbar->setStatusTip(tr("Show/hide the main application toolbar."));

    m_actionOpenContainingFolder = createOpenInExplorerAction(true, this);
    connect(m_actionOpenContainingFolder, &QAction::triggered, this,
            &ZvMainWindowExt::on_actionOpenContainingFolderTriggered);
    m_actionResetView = makeAction(tr("&Reset View"), QStringLiteral("actionResetView"), QIcon(),
                                   tr("Reset view to default"), QKeySequence(), this);
    connect(m_actionResetView, &QAction::triggered, this, &ZvMainWindowExt::on_actionResetViewTriggered);
    m_actionShowAppParam = makeAction(tr("Show applications parameters"), QStringLiteral("actionShowAppParam"),
                                      style()->standardIcon(QStyle::SP_FileDialogStart),
                                      tr("Show applications parameters"),
                                      QKeySequence(tr("Ctrl+Shift+A,Ctrl+Shift+R,Ctrl+Shift+G")), this);
    connect(m_actionShowAppParam, &QAction::triggered, this, &ZvMainWindowExt::on_actionShowAppArgsTriggered);
    m_actionCopyConfig = makeAction(tr("Copy current config"), QStringLiteral("actionCopyConfig"),
                                    themedIcon(QStringLiteral("vrk-copy"), QStringLiteral(":/images/copy")),
                                    tr("Copy current config to the system clipboard"),
                                    QKeySequence(tr("Ctrl+Shift+C,Ctrl+Shift+O,Ctrl+Shift+N,Ctrl+Shift+F")), this);
    connect(m_actionCopyConfig, &QAction::triggered, this, &ZvMainWindowExt::on_actionCopyConfigTriggered);
    m_actionPasteConfig = makeAction(tr("Paste"), QStringLiteral("actionPasteConfig"), pasteIcon(),
                                     tr("Paste from system clipboard"),
                                     QKeySequence(tr("Ctrl+Shift+P,Ctrl+Shift+A,Ctrl+Shift+S,Ctrl+Shift+T")), this);
    connect(m_actionPasteConfig, &QAction::triggered, this, &ZvMainWindowExt::on_actionPasteConfigTriggered);
    m_actionDebugFunction = makeAction(tr("Debug"), QStringLiteral("actionDebugFunction"),
                                       style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                       tr("call debug function"),
                                       QKeySequence(tr("Ctrl+Shift+D,Ctrl+Shift+E,Ctrl+Shift+B,Ctrl+Shift+G")), this);
    connect(m_actionDebugFunction, &QAction::triggered, this, &ZvMainWindowExt::on_actionDebugFunctionTriggered);
    // Hidden developer entries: reachable by their shortcuts alone.
    addAction(m_actionShowAppParam);
    addAction(m_actionCopyConfig);
    addAction(m_actionPasteConfig);
    addAction(m_actionDebugFunction);

    for (QAction*& action : m_recentFileActions) {
        action = new QAction(this);
        action->setVisible(false);
        connect(action, SIGNAL(triggered()), this, SLOT(openRecentFile()));
    }

    if (undoEnabled())
        m_undoStack = new ZvUndoStack(this, m_configFileManager, m_configFileManager->configuration());

    if (ColorSchemeHints* hints = ColorSchemeHints::instance()) {
        connect(hints, &ColorSchemeHints::colorSchemeChanged, this, [this] {
            m_actionExport->setIcon(exportIcon());
            m_actionImport->setIcon(importIcon());
        });
    }
}

void ZvMainWindowExt::createNoticeDock()
{
    if (!noticeListEnabled())
        return;
    auto* dock = new QDockWidget(tr("Notice List"), this);
    dock->setObjectName(tr("Notice List"));
    m_noticeView = new ZvNoticeSetView(dock);
    m_noticeView->setObjectName(tr("Notice View"));
    dock->setWidget(m_noticeView);
    addDockWidget(Qt::BottomDockWidgetArea, dock);
    m_actionNoticeList = dock->toggleViewAction();
    m_actionNoticeList->setText(tr("&Notice List"));
    m_actionNoticeList->setStatusTip(
        tr("Show/hide the Notice List where persistent errors/warning/infos/etc. are displayed."));
    connect(m_noticeView, &ZvNoticeSetView::gotoNotice, this, &ZvMainWindowExt::gotoNotice);
}

void ZvMainWindowExt::initialize(QApplication* app, ZvCommandLineParser* parser, bool skipRestore, bool startUp)
{
    m_defaultState = saveState(0);
    ZvMainWindow::initialize(app, parser, skipRestore, startUp);
}

void ZvMainWindowExt::initialize(QApplication* app, ZvCommandLineParser* parser, bool skipRestore)
{
    initialize(app, parser, skipRestore, true);
}

void ZvMainWindowExt::processCommandLine(ZvCommandLineParser* parser)
{
    const QString outputDir = QStringLiteral("output-dir");
    const QString config = QStringLiteral("config");
    if (parser && m_configFileManager && parser->isSet(outputDir))
        m_configFileManager->setOutputDir(parser->value(outputDir));
    if (parser && parser->isSet(config)) {
        if (m_configFileManager)
            m_configFileManager->setFixedFile(true);
        for (QAction* action : {m_actionNew, m_actionClose, m_actionOpen, m_actionSaveAs}) {
            if (action)
                action->setEnabled(false);
        }
        commandLineLoadFinished(loadConfigReporting(parser->absolutePathValue(config), false));
    } else {
        setAcceptDrops(true);
        QString path;
        const QStringList positional = parser ? parser->parser().positionalArguments() : QStringList();
        if (!positional.isEmpty()) {
            path = parser->absolutePath(positional.first());
            if (!QFileInfo::exists(path))
                path.clear();
        }
        if (path.isEmpty())
            path = m_pendingFile;
        m_readyToOpen = true;
        if (path.isEmpty() && reopenLastFile() && !m_lastFileName.isEmpty() && QFileInfo::exists(m_lastFileName))
            path = m_lastFileName;
        if (path.isEmpty())
            startWithNewConfig();
        else
            loadConfigReporting(path, false);
    }
    updateRecentFileActions();
    updateUi();
}

void ZvMainWindowExt::restoreWindowState()
{
    ZvMainWindow::restoreWindowState();
    QSettings* store = settings();
    store->beginGroup(settingsGroup);
    m_lastFileName = store->value(lastFileNameKey).toString();
    m_recentFiles = store->value(recentFileListKey).toStringList();
    store->endGroup();
    if (m_noticeView)
        m_noticeView->restoreSettings();
}

void ZvMainWindowExt::saveWindowState()
{
    if (m_undoStack && undoPersistenceEnabled())
        m_undoStack->saveToStorage();
    QSettings* store = settings();
    store->beginGroup(settingsGroup);
    store->remove(QString());
    store->endGroup();
    ZvMainWindow::saveWindowState();
    if (m_configFileManager)
        m_lastFileName = m_configFileManager->recentFilePath();
    store->beginGroup(settingsGroup);
    store->setValue(lastFileNameKey, m_lastFileName);
    store->setValue(recentFileListKey, m_recentFiles);
    store->endGroup();
    if (m_noticeView)
        m_noticeView->saveSettings();
}

ZvConfigExtraStatePtr ZvMainWindowExt::captureExtraState()
{
    return m_configFileManager ? m_configFileManager->currentExtraState() : ZvConfigExtraStatePtr();
}

void ZvMainWindowExt::restoreConfiguration(const QByteArray& snapshot, const ZvConfigExtraStatePtr& extra)
{
    loadFromDataWithExtra(snapshot, extra);
}

bool ZvMainWindowExt::isUndoSuppressed()
{
    return false;
}

bool ZvMainWindowExt::isModified()
{
    return m_configFileManager && m_configFileManager->isModified();
}

void ZvMainWindowExt::showStatusMessage(const QString& text)
{
    if (!statusMessagesEnabled())
        return;
    statusBar()->showMessage(text);
    statusBar()->repaint();
}

void ZvMainWindowExt::enableUpdates(bool on)
{
    setUpdatesEnabled(on);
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

ZvStatus ZvMainWindowExt::loadConfigReporting(const QString& path, bool import)
{
    const ZvStatus status = loadConfig(path, import);
    updateUi();
    reportFailure(tr("Failed to %1 the configuration.\n").arg(import ? tr("import") : tr("open")), status);
    return status;
}

ZvStatus ZvMainWindowExt::loadConfig(const QString& path, bool import)
{
    const ZvWaitCursor waitCursor;
    const ZvTimedStep timedStep(0, QStringLiteral("loadConfig: %1").arg(path));
    if (path.isEmpty() || !m_configFileManager)
        return cancelledStatus();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    showStatusMessage(tr("Loading %1...", "General status in status bar").arg(absolute));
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

bool ZvMainWindowExt::isAcceptableFile(const QString& path)
{
    if (!m_configFileManager)
        return false;
    QString extension = m_configFileManager->fileExtension();
    if (!extension.startsWith(QLatin1Char('.')))
        extension.prepend(QLatin1Char('.'));
    if (!path.endsWith(extension, Qt::CaseInsensitive))
        return false;
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

ZvStatus ZvMainWindowExt::saveConfigStatus()
{
    return saveConfig().status;
}

ZvStatus ZvMainWindowExt::afterSave()
{
    return successStatus();
}

void ZvMainWindowExt::updateModifiedState()
{
    if (!m_modifiedUpdateAllowed)
        return;
    m_modifiedUpdateAllowed = false;
    refreshNotices();
    setWindowModified(isModified());
    m_modifiedUpdateAllowed = true;
}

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
    if (!m_configFileManager || !m_actionClose)
        return;
    const bool loaded = m_configFileManager->isConfigLoaded();
    const bool fixed = m_configFileManager->isFixedFile();
    m_actionClose->setEnabled(loaded && !fixed);
    m_actionSave->setEnabled(loaded);
    m_actionSaveAs->setEnabled(loaded && !fixed);
    m_actionExport->setEnabled(loaded);
    m_actionImport->setEnabled(loaded);
    m_actionOpenContainingFolder->setEnabled(m_configFileManager->hasFileName());
}

bool ZvMainWindowExt::maybeSave()
{
    if (!m_configFileManager)
        return true;
    const QString title = QGuiApplication::applicationDisplayName();
    bool askAboutChanges = true;
    if (m_codeGenerationFailed) {
        const auto answer = QMessageBox::question(
            this, title, tr("Code generation failed on the last save.\nDo you want to retry code generation?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoButton);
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
        const auto answer = QMessageBox::question(
            this, title, tr("The configuration has been modified.\nDo you want to save your changes?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return false;
        if (answer == QMessageBox::No)
            return true;
    }
    if (!checkNotices(false) || !checkFileTimestamp())
        return false;
    const ZvSaveResult result = saveConfig();
    updateUi();
    if (result.outcome != ZvSaveResult::Saved) {
        reportSaveResult(result);
        return false;
    }
    return true;
}

bool ZvMainWindowExt::checkNotices(bool exporting)
{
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
        QMessageBox::critical(this, title, message, QMessageBox::Ok);
        return false;
    }
    message += tr("\nDo you want to %1 the configuration?").arg(exporting ? tr("export") : tr("save"));
    return QMessageBox::warning(this, title, message, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool ZvMainWindowExt::checkFileTimestamp()
{
    if (!m_configFileManager || !m_configFileManager->isFileTimestampChanged())
        return true;
    return QMessageBox::question(this, QGuiApplication::applicationDisplayName(),
                                 tr("Date/time of file '%1' changed. Rewrite anyway?")
                                     .arg(m_configFileManager->filePath()),
                                 QMessageBox::Ok | QMessageBox::Cancel)
        == QMessageBox::Ok;
}

void ZvMainWindowExt::collectNotices(ZvNotices& notices)
{
    if (m_configFileManager && m_configFileManager->isConfigLoaded()) {
        if (ZvConfigurationBase* config = configuration())
            config->getNotices(notices);
        addLastSavedWithNotice(notices);
    }
    emit onNoticesUpdated(notices);
}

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

QString ZvMainWindowExt::noticesText()
{
    ZvConfigurationBase* config = configuration();
    return config ? config->noticesText() : QString();
}

QString ZvMainWindowExt::openFileFilter()
{
    const QString extension = m_configFileManager ? m_configFileManager->fileExtension() : QString();
    return tr("Configurator files (*%1);;All files (*.*)").arg(extension);
}

QString ZvMainWindowExt::importFileFilter()
{
    return openFileFilter();
}

QString ZvMainWindowExt::titlePrefix()
{
    return {};
}

bool ZvMainWindowExt::recentFilesEnabled()
{
    return true;
}

bool ZvMainWindowExt::noticeListEnabled()
{
    return true;
}

bool ZvMainWindowExt::noticesBlockSaving()
{
    return false;
}

bool ZvMainWindowExt::confirmSaveWithNotices()
{
    return true;
}

bool ZvMainWindowExt::reopenLastFile()
{
    return false;
}

bool ZvMainWindowExt::undoEnabled()
{
    return true;
}

bool ZvMainWindowExt::undoPersistenceEnabled()
{
    return false;
}

ZvStatus ZvMainWindowExt::commandLineLoadFinished(const ZvStatus& status)
{
    if (!status.isSuccess())
        QCoreApplication::exit(1);
    return successStatus();
}

void ZvMainWindowExt::gotoLocation(const ZvLocation*)
{}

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

bool ZvMainWindowExt::canImport()
{
    return m_configFileManager && m_configFileManager->isConfigLoaded();
}

bool ZvMainWindowExt::canSave()
{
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

ZvSaveResult ZvMainWindowExt::saveConfig()
{
    if (!m_configFileManager)
        return ZvSaveResult::cancelled();
    if (!m_configFileManager->hasFileName())
        return saveConfigAs(false);
    showStatusMessage(tr("Saving %1...").arg(m_configFileManager->filePath()));
    onSaveStarted();
    const ZvSaveResult result = m_configFileManager->save();
    m_codeGenerationFailed = result.outcome == ZvSaveResult::SavedCodeGenerationFailed;
    m_changesSinceFailedSave = 0;
    onSaveFinished();
    if (result.outcome != ZvSaveResult::Saved)
        return result;
    const ZvStatus after = afterSave();
    if (!after.isSuccess())
        return {ZvSaveResult::SavedPostSaveFailed, after};
    if (ZvConfigurationBase* config = configuration())
        config->setModified(false);
    addRecentFile(m_configFileManager->recentFilePath());
    return result;
}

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
    if (!path.endsWith(extension, Qt::CaseInsensitive))
        path += m_configFileManager->fileExtension();
    showStatusMessage(tr("%1 %2...").arg(verb, path));
    onSaveStarted();
    ZvSaveResult result;
    if (exporting) {
        const ZvStatus status = m_configFileManager->exportFile(path);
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
        addRecentFile(m_configFileManager->recentFilePath());
    }
    return result;
}

ZvStatus ZvMainWindowExt::exportConfig()
{
    return saveConfigAs(true).status;
}

bool ZvMainWindowExt::pasteConfig(const QString& text)
{
    ZvConfigurationBase* config = configuration();
    if (!config || !text.startsWith(QLatin1String("<?xml")))
        return false;
    config->setLoading(true);
    showStatusMessage(tr("Paste config"));
    loadFromData(text.toUtf8());
    config->setLoading(false);
    config->setModified(true);
    emit config->configurationChanged(tr("Paste config"), -850);
    clearStatusMessage();
    return true;
}

bool ZvMainWindowExt::pasteQuery()
{
    return false;
}

void ZvMainWindowExt::startWithNewConfig()
{
    if (m_configFileManager)
        m_configFileManager->newFile();
}

ZvNoticeType ZvMainWindowExt::worstNoticeType() const
{
    return worstNoticeTypeOf(m_notices, ZvNoticeType());
}

void ZvMainWindowExt::addRecentFile(const QString& path)
{
    if (!recentFilesEnabled() || path.isEmpty())
        return;
    m_recentFiles.removeAll(path);
    m_recentFiles.prepend(path);
    while (m_recentFiles.size() > recentFileCount)
        m_recentFiles.removeLast();
    updateRecentFileActions();
}

void ZvMainWindowExt::removeRecentFile(const QString& path)
{
    if (!recentFilesEnabled())
        return;
    m_recentFiles.removeAll(path);
    updateRecentFileActions();
}

void ZvMainWindowExt::updateRecentFileActions()
{
    if (!recentFilesEnabled())
        return;
    const bool fixed = m_configFileManager && m_configFileManager->isFixedFile();
    const int shown = fixed ? 0 : int(std::min<qsizetype>(m_recentFiles.size(), recentFileCount));
    for (int i = 0; i < recentFileCount; ++i) {
        QAction* action = m_recentFileActions[i];
        if (!action)
            continue;
        if (i < shown) {
            const QString& path = m_recentFiles[i];
            action->setText(tr("&%1 %2").arg(QString::number(i + 1), path));
            action->setData(path);
            action->setStatusTip(tr("Open %1.").arg(path));
            action->setVisible(true);
        } else {
            action->setVisible(false);
        }
    }
    if (m_recentFilesSeparator)
        m_recentFilesSeparator->setVisible(shown > 0);
}

void ZvMainWindowExt::updateWindowTitle()
{
    QString name;
    if (m_configFileManager) {
        name = m_configFileManager->hasFileName() ? m_configFileManager->filePath() : tr("Untitled");
        name = QDir::cleanPath(name);
    }
    setWindowTitle(tr("%1%2[*] - %3").arg(titlePrefix(), name, QGuiApplication::applicationDisplayName()));
}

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

bool ZvMainWindowExt::openFileRequest(const QString& path)
{
    if (!m_readyToOpen) {
        m_pendingFile = path;
        return true;
    }
    if (!canOpen())
        return false;
    return loadConfigReporting(path, false).isSuccess();
}

void ZvMainWindowExt::openFileWithPrompt(const QString& path, bool import)
{
    if (path.isEmpty())
        return;
    if (import ? canImport() : canOpen())
        loadConfigReporting(path, import);
}

void ZvMainWindowExt::handleDpiChanged()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (QWindow* window = windowHandle())
        emit window->screenChanged(window->screen());
}

QIcon ZvMainWindowExt::importIcon()
{
    return schemeFollowingIcon(QStringLiteral("vrk-import"), QStringLiteral("import"));
}

QIcon ZvMainWindowExt::exportIcon()
{
    return schemeFollowingIcon(QStringLiteral("vrk-export"), QStringLiteral("export"));
}

QIcon ZvMainWindowExt::pasteIcon()
{
    static const QIcon icon = themedIcon(QStringLiteral("vrk-paste"), QStringLiteral(":/images/paste"));
    return icon;
}

QIcon ZvMainWindowExt::saveAsIcon()
{
    static const QIcon icon = themedIcon(QStringLiteral("document-save-as"), QString());
    return icon;
}

QString ZvMainWindowExt::fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString ZvMainWindowExt::designFileFilter()
{
    return tr("Design files (*.norda)");
}

void ZvMainWindowExt::on_actionResetViewTriggered()
{
    restoreState(m_defaultState, 0);
}

void ZvMainWindowExt::on_actionShowAppArgsTriggered() const
{
    QMessageBox box(QMessageBox::Information, QGuiApplication::applicationDisplayName(),
                    QStringLiteral("Program starts with command line:\n%1")
                        .arg(QCoreApplication::arguments().join(QLatin1Char('\n'))),
                    QMessageBox::Ok, const_cast<ZvMainWindowExt*>(this));
    box.exec();
}

void ZvMainWindowExt::on_actionCopyConfigTriggered() const
{}

void ZvMainWindowExt::on_actionPasteConfigTriggered()
{}

void ZvMainWindowExt::on_actionDebugFunctionTriggered()
{}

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
    reportFailure(tr("Failed to export the configuration.\n"), exportConfig());
    updateUi();
}

void ZvMainWindowExt::on_actionOpenContainingFolderTriggered()
{
    if (!m_configFileManager || !m_configFileManager->hasFileName())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(m_configFileManager->filePath()).absolutePath()));
}

void ZvMainWindowExt::on_linkActivated(const QString& link)
{
    if (link == QLatin1String("#open"))
        on_actionOpenConfigTriggered();
    else if (link == QLatin1String("#new"))
        on_actionNewConfigTriggered();
}

void ZvMainWindowExt::onSaveStarted()
{}

void ZvMainWindowExt::onSaveFinished()
{}

void ZvMainWindowExt::openRecentFile()
{
    if (auto* action = qobject_cast<QAction*>(sender()))
        openFileWithPrompt(action->data().toString(), false);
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
    if (m_modifiedUpdateAllowed)
        refocusFocusWidget();
}

void ZvMainWindowExt::closeEvent(QCloseEvent* event)
{
    if (!maybeSave()) {
        event->ignore();
        return;
    }
    event->accept();
    ZvMainWindow::closeEvent(event);
    closeConfig();
}

QString ZvMainWindowExt::acceptedDropPath(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!data || !m_actionOpen || !m_actionOpen->isEnabled()) {
        event->ignore();
        return {};
    }
    const auto accept = [event](const QString& path) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return path;
    };
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && isAcceptableFile(url.toLocalFile()))
            return accept(url.toLocalFile());
    }
    // A drop whose URLs are all refused may still name a file in its text.
    if (data->hasText() && isAcceptableFile(data->text()))
        return accept(data->text());
    event->ignore();
    return {};
}

void ZvMainWindowExt::dragEnterEvent(QDragEnterEvent* event)
{
    acceptedDropPath(event);
}

void ZvMainWindowExt::dragMoveEvent(QDragMoveEvent* event)
{
    acceptedDropPath(event);
}

void ZvMainWindowExt::dropEvent(QDropEvent* event)
{
    const QString path = acceptedDropPath(event);
    if (!path.isEmpty())
        openFileWithPrompt(QFileInfo(path).absoluteFilePath(), false);
}

bool ZvMainWindowExt::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    const bool handled = QWidget::nativeEvent(eventType, message, result);
    // Only the Windows platform hands over messages of this shape.
    if (eventType == "windows_generic_MSG" && message) {
        struct WindowsMessage
        {
            void* window;
            unsigned int message;
        };
        if (static_cast<const WindowsMessage*>(message)->message == dpiChangedMessage)
            handleDpiChanged();
    }
    return handled;
}

QMenu* ZvMainWindowExt::createPopupMenu()
{
    QMenu* menu = QMainWindow::createPopupMenu();
    if (!menu)
        menu = new QMenu(this);
    else
        menu->addSeparator();
    if (m_actionResetView)
        menu->addAction(m_actionResetView);
    return menu;
}

void ZvMainWindowExt::createEditMenu()
{
    m_editMenu = insertMenu(tr("&Edit"));
}

void ZvMainWindowExt::insertRecentFileSection()
{
    m_recentFilesSeparator = insertFileSeparator();
    for (QAction* action : m_recentFileActions) {
        if (action)
            insertFileAction(action);
    }
}

void ZvMainWindowExt::setRecentFileActionsEnabled(bool enabled)
{
    for (QAction* action : m_recentFileActions) {
        if (action)
            action->setEnabled(enabled);
    }
}

void ZvMainWindowExt::restoreUndoStack()
{
    if (m_undoStack && undoPersistenceEnabled() && m_configFileManager && !m_configFileManager->isFixedFile())
        m_undoStack->loadFromStorage();
}

void ZvMainWindowExt::reportFailure(const QString& prefix, const ZvStatus& status)
{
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
        QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                        tr("<p>File successfully saved but there were errors generating the configuration code.</p>"),
                        QMessageBox::Ok, this);
        box.setDetailedText(result.status.message());
        box.exec();
    }
}

void ZvMainWindowExt::showCritical(const QString& text)
{
    if (text.isEmpty())
        return;
    QMessageBox::critical(this, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok);
}

} // namespace norda::config_toolkit
