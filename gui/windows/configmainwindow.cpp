/*
 * Builds the configurator's main window around a configuration file manager. Construction does
 * little; setConfigFileManager() then connects the manager's signals and creates the notice dock,
 * the actions, the recent file slots and the undo stack. Small virtual hooks with default answers
 * let a derived window switch features such as undo or the notice list on and off. initialize()
 * records the layout that Reset View returns to, while saveWindowState() and restoreWindowState()
 * carry the last file and the recent list between runs. The manager, the notice view and the undo
 * stack may each be null, so the methods that can run without them test first.
 */
#include "gui/windows/configmainwindow.h"

#include "binding/widgets/application.h"
#include "codegen/configfilemanager.h"
#include "foundation/widgets/noticesetview.h"
#include "gui/windows/configurationbase.h"
#include "gui/windows/undostack.h"
#include "shell/colorscheme.h"
#include "shell/imageresources.h"
#include "toolkit/widgets/messageboxes.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QGuiApplication>
#include <QMenu>
#include <QSettings>
#include <QStyle>
#include <QToolBar>
#include <QWindow>

namespace norda::config_toolkit {

using varentek::lvx::shared_toolkit::execMessageBox;

namespace {

// These names are the stored format shared by saveWindowState() and restoreWindowState(); after a
// rename, values saved earlier would read back as empty.
const QString settingsGroup = QStringLiteral("ZvMainWindow");
const QString lastFileNameKey = QStringLiteral("lastFileName");
const QString recentFileListKey = QStringLiteral("recentFileList");

// The Windows message sent when the window's DPI changes.
constexpr unsigned int dpiChangedMessage = 0x02E0;

// Leaves out an empty name, a null icon or an empty shortcut: Close passes QIcon() and gets no
// icon, Reset View passes QKeySequence() and gets no shortcut. The parent owns the new action.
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
    // The cast gives null when the application object is of another class; open requests are then
    // not connected here.
    if (auto* app = qobject_cast<ZvApplication*>(QCoreApplication::instance()))
        connect(app, &ZvApplication::openFile, this, &ZvMainWindowExt::openFileRequest);
}

ZvMainWindowExt::~ZvMainWindowExt()
{
    // The stack was given a pointer to this window, so it is deleted while the window's own
    // members still exist.
    delete m_undoStack;
    m_undoStack = nullptr;
}

ZvConfigurationBase* ZvMainWindowExt::configuration() const
{
    return m_configFileManager ? m_configFileManager->configuration() : nullptr;
}

// A null manager is stored and nothing is built. Each call with a manager adds connections and
// creates a new dock and new actions, so a second call would double them and make the slots run
// twice.
void ZvMainWindowExt::setConfigFileManager(IZvConfigFileManager* manager)
{
    m_configFileManager = manager;
    if (!manager)
        return;
    connect(manager, &IZvConfigFileManager::commitEdits, this, &ZvMainWindowExt::commitEdits);
    // A manager may come without a configuration; the dock and the actions are still built, only
    // the change tracking is left out.
    if (ZvConfigurationBase* config = manager->configuration()) {
        connect(config, &ZvConfigurationBase::modifiedChanged, this, &ZvMainWindowExt::onConfigModifiedChanged);
        connect(config, &ZvConfigurationBase::configurationChanged, this,
                &ZvMainWindowExt::onConfigModifiedChanged);
        // An edit that emits both signals counts twice: the number stands for "some edits were
        // made", not for how many.
        connect(config, &ZvConfigurationBase::configurationChanged, this, [this] { ++m_changesSinceFailedSave; });
        connect(config, &ZvConfigurationBase::modifiedChanged, this, [this, config] {
            // A change back to unmodified is not an edit and leaves the count as it is.
            if (config->isModified())
                ++m_changesSinceFailedSave;
        });
    }
    createNoticeDock();
    createActions();
    setWindowModified(false);
    updateWindowTitle();
}

// Needs m_configFileManager to be set, because the undo stack is built from it without a test.
// Virtual hooks are asked here rather than in this class's constructor, where a derived window's
// override would not be reached yet.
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
    // QMainWindow::saveState() and restoreState() recognise a tool bar by its object name, so a
    // changed name would lose its saved position.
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
    // The shortcut is a sequence of three strokes pressed one after the other: Ctrl+Shift+A,
    // Ctrl+Shift+R, Ctrl+Shift+G. The next three actions use four strokes, the most a QKeySequence
    // holds. Such shortcuts work only once the action belongs to a widget, which is what the
    // addAction() calls below provide.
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

    // The loop variable is a reference to the pointer, so each new action is stored in the array.
    // The slots start hidden, as there is no file to show in them yet.
    for (QAction*& action : m_recentFileActions) {
        action = new QAction(this);
        action->setVisible(false);
        // This connection is looked up by name at run time: renaming openRecentFile() would still
        // compile, but the entries would stop working.
        connect(action, SIGNAL(triggered()), this, SLOT(openRecentFile()));
    }

    // undoEnabled() is asked once, here; a window that changes its answer later neither gains nor
    // loses its stack. Without undo the pointer stays null.
    if (undoEnabled())
        m_undoStack = new ZvUndoStack(this, m_configFileManager, m_configFileManager->configuration());

    if (ColorSchemeHints* hints = ColorSchemeHints::instance()) {
        connect(hints, &ColorSchemeHints::colorSchemeChanged, this, [this] {
            // An action keeps the icon it was given, so both icons are fetched again when the
            // colour scheme changes.
            m_actionExport->setIcon(exportIcon());
            m_actionImport->setIcon(importIcon());
        });
    }
}

// When the notice list is disabled, m_noticeView and m_actionNoticeList stay null, which is why
// saving and restoring the window state test the view.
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
    // The layout must be recorded before the base class initializes the window, so that Reset View
    // returns to the layout as built rather than to one changed by that call.
    m_defaultState = saveState(0);
    ZvMainWindow::initialize(app, parser, skipRestore, startUp);
}

// Forwards with startUp set to true through the virtual four-argument overload, so a derived
// override of that one also serves this call.
void ZvMainWindowExt::initialize(QApplication* app, ZvCommandLineParser* parser, bool skipRestore)
{
    initialize(app, parser, skipRestore, true);
}

void ZvMainWindowExt::restoreWindowState()
{
    ZvMainWindow::restoreWindowState();
    QSettings* store = settings();
    store->beginGroup(settingsGroup);
    // Missing keys, as on a first run, give an empty file name and an empty list.
    m_lastFileName = store->value(lastFileNameKey).toString();
    m_recentFiles = store->value(recentFileListKey).toStringList();
    store->endGroup();
    if (m_noticeView)
        m_noticeView->restoreSettings();
}

// The order matters: the group is cleared first, then the base class saves, then this window's
// values are written. Clearing after either of those steps would delete what it had just stored in
// the group.
void ZvMainWindowExt::saveWindowState()
{
    if (m_undoStack && undoPersistenceEnabled())
        m_undoStack->saveToStorage();
    QSettings* store = settings();
    store->beginGroup(settingsGroup);
    // Removing the empty key deletes everything in the current group; outside beginGroup() it
    // would delete all the settings.
    store->remove(QString());
    store->endGroup();
    ZvMainWindow::saveWindowState();
    // Without a manager, the name read by restoreWindowState() is kept and written back.
    if (m_configFileManager)
        m_lastFileName = m_configFileManager->recentFilePath();
    store->beginGroup(settingsGroup);
    store->setValue(lastFileNameKey, m_lastFileName);
    store->setValue(recentFileListKey, m_recentFiles);
    store->endGroup();
    if (m_noticeView)
        m_noticeView->saveSettings();
}

// The result is a null pointer when there is no manager. The undo stack later hands such a state
// back through restoreConfiguration().
ZvConfigExtraStatePtr ZvMainWindowExt::captureExtraState()
{
    return m_configFileManager ? m_configFileManager->currentExtraState() : ZvConfigExtraStatePtr();
}

// Goes through the virtual loader, so a derived window that replaces loadFromDataWithExtra() also
// changes how undo snapshots are loaded.
void ZvMainWindowExt::restoreConfiguration(const QByteArray& snapshot, const ZvConfigExtraStatePtr& extra)
{
    loadFromDataWithExtra(snapshot, extra);
}

bool ZvMainWindowExt::isUndoSuppressed()
{
    return false;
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

// Asked both when saving and when restoring the stack, so an override should give the same answer
// each time; a false at either point breaks the round trip.
bool ZvMainWindowExt::undoPersistenceEnabled()
{
    return false;
}

void ZvMainWindowExt::handleDpiChanged()
{
    // Running pending events can call other handlers, so the window handle is fetched only
    // afterwards. It is null while the window has no native window, and nothing is emitted then.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (QWindow* window = windowHandle())
        emit window->screenChanged(window->screen());
}

// Asks for the icon on each call, unlike the paste and save-as icons, because the colour scheme
// handler in createActions() relies on getting a fresh one.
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
    // Built on the first call and shared from then on, so a later theme change does not rebuild
    // it.
    static const QIcon icon = themedIcon(QStringLiteral("vrk-paste"), QStringLiteral(":/images/paste"));
    return icon;
}

QIcon ZvMainWindowExt::saveAsIcon()
{
    static const QIcon icon = themedIcon(QStringLiteral("document-save-as"), QString());
    return icon;
}

void ZvMainWindowExt::on_actionResetViewTriggered()
{
    // The version 0 must match the one given to saveState() in initialize(), or restoreState()
    // rejects the data. Before initialize() has run the state is empty and the layout stays as it
    // is.
    restoreState(m_defaultState, 0);
}

void ZvMainWindowExt::on_actionShowAppArgsTriggered() const
{
    // Lists the arguments one per line, the program's own name first. The cast is needed because
    // the slot is const while the message box takes a non-const parent.
    execMessageBox({.icon = QMessageBox::Information, .title = QGuiApplication::applicationDisplayName(),
                    .text = QStringLiteral("Program starts with command line:\n%1")
                                .arg(QCoreApplication::arguments().join(QLatin1Char('\n')))},
                   const_cast<ZvMainWindowExt*>(this));
}

// This and the next two slots do nothing by default. Their actions are connected all the same, and
// the calls are virtual, so a derived window only has to override the slot.
void ZvMainWindowExt::on_actionCopyConfigTriggered() const
{}

void ZvMainWindowExt::on_actionPasteConfigTriggered()
{}

void ZvMainWindowExt::on_actionDebugFunctionTriggered()
{}

void ZvMainWindowExt::closeEvent(QCloseEvent* event)
{
    // When maybeSave() returns false the event is ignored, the window stays open and the
    // configuration is left alone.
    if (!maybeSave()) {
        event->ignore();
        return;
    }
    event->accept();
    ZvMainWindow::closeEvent(event);
    // Comes last, so the configuration is closed only after the base class has dealt with the
    // event.
    closeConfig();
}

bool ZvMainWindowExt::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    // The return value is the base's alone: a DPI message is acted on below but not marked as
    // handled for that reason.
    const bool handled = QWidget::nativeEvent(eventType, message, result);
    // Only the Windows platform hands over messages of this shape.
    if (eventType == "windows_generic_MSG" && message) {
        // Mirrors just the first two fields of the Windows MSG structure, the window handle and
        // the message number. Their order and types must stay as they are, since the raw pointer
        // is read through this layout.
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
    // QMainWindow returns null when it has no tool bar or dock to list; a new menu then takes its
    // place and needs no separator. The caller owns the menu returned.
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

// Call after setConfigFileManager(): before it the array holds null pointers and only the
// separator would be inserted. The entries go in by slot order, hidden ones included.
void ZvMainWindowExt::insertRecentFileSection()
{
    m_recentFilesSeparator = insertFileSeparator();
    for (QAction* action : m_recentFileActions) {
        if (action)
            insertFileAction(action);
    }
}

// Changes only whether the entries can be clicked; which of them are visible is left untouched.
void ZvMainWindowExt::setRecentFileActionsEnabled(bool enabled)
{
    for (QAction* action : m_recentFileActions) {
        if (action)
            action->setEnabled(enabled);
    }
}

// Loads a stored history only if there is a stack, persistence is on and the manager is not tied
// to a fixed file; otherwise the stack stays as it is.
void ZvMainWindowExt::restoreUndoStack()
{
    if (m_undoStack && undoPersistenceEnabled() && m_configFileManager && !m_configFileManager->isFixedFile())
        m_undoStack->loadFromStorage();
}

} // namespace norda::config_toolkit
