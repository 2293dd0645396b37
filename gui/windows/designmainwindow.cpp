/*
 * Ties the file commands of a main window to a ZvDesignFileManager and shows the manager's state.
 * Actions, drops, the command line and recent files lead to calls on the manager; its signals and
 * the refresh after each call bring the notices, title, modified mark and save status back to the
 * window. Subclasses take part through hooks such as noticesToShow, contentsModified and
 * gotoLocation. The constructor builds actions, then menus, tool bar and dock, as each step uses
 * members of the earlier ones, and initialize must record the layout before a saved one is
 * restored.
 */
#include "gui/windows/designmainwindow.h"

#include "binding/lvxenv.h"
#include "binding/widgets/application.h"
#include "design/designdevices.h"
#include "design/designfilemanager.h"
#include "design/designfileuserprompts.h"
#include "design/scopedguards.h"
#include "devicedb/catalog/dccatalog.h"
#include "foundation/commandlineparser.h"
#include "foundation/records/location.h"
#include "foundation/records/noticetype.h"
#include "foundation/widgets/noticesetview.h"
#include "shell/imageresources.h"
#include "shell/shellicons.h"
#include "toolkit/widgets/externallink.h"
#include "toolkit/widgets/messageboxes.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

#include <functional>

namespace norda::config_toolkit {

using varentek::lvx::shared_toolkit::execMessageBox;
using varentek::lvx::shared_toolkit::LinkSource;
using varentek::lvx::shared_toolkit::openExternalLink;

namespace {

// The recent files are written and read under these two names. Changing either makes the window
// start with an empty list, as the stored one is no longer found.
const QString recentFilesGroup = QStringLiteral("ZvMainWindowWithDesignFileSupport");
const QString recentFilesKey = QStringLiteral("recentFiles");
constexpr int stateIconSize = 16;

// Created on first use, not at program start, because icons need a running QGuiApplication.
const QIcon& recentFileIcon()
{
    static const QIcon icon = QIcon::fromTheme(QStringLiteral("document-open-recent"));
    return icon;
}

// Also removes "." and ".." parts, so that two spellings of one path compare equal in the recent
// files. An empty name gives the current folder, which is why updateFilename asks the manager
// whether there is a file instead of testing this result.
QString absoluteForm(const QString& fileName)
{
    return QDir(fileName).absolutePath();
}

// Shows each design path as it loads; painted at once, as no event is
// handled until loading ends.
std::function<void(const QString&)> loadingReporter(QStatusBar* statusBar)
{
    // Holds the plain pointer, so the reporter must not outlive the status bar; open and newFile
    // use it only during their call to the manager.
    return [statusBar](const QString& path) {
        statusBar->showMessage(ZvMainWindowWithDesignFileSupport::tr("Loading %1...").arg(path));
        statusBar->repaint();
    };
}

} // namespace

// The manager must not be null: it is used at once. Without undoSupport the undo and redo actions
// are still created but put in no menu or tool bar.
ZvMainWindowWithDesignFileSupport::ZvMainWindowWithDesignFileSupport(ZvDesignFileManager* manager, QWidget* parent,
                                                                     bool undoSupport)
    : ZvMainWindow(parent)
    , m_manager(manager)
{
    if (undoSupport)
        m_manager->enableUndo();
    setAcceptDrops(true);

    connect(m_manager, &ZvFileManager::isFileModifiedChanged, this,
            &ZvMainWindowWithDesignFileSupport::updateModifiedState);
    connect(m_manager, &ZvFileManager::fileModified, this, &ZvMainWindowWithDesignFileSupport::backendContentsModified);
    connect(m_manager, &ZvDesignFileManager::completeRefreshRequired, this,
            [this] { completeRefresh(m_manager->fileName()); });
    connect(m_manager, &ZvFileManager::filenameChanged, this, &ZvMainWindowWithDesignFileSupport::updateFilename);
    // The hook itself returns nothing, so the lambda supplies the result.
    connect(m_manager, &ZvDesignFileManager::gotoLocation, this,
            [this](ZvLocation* location, bool notifyUserOnFailure) {
                gotoLocation(location, notifyUserOnFailure);
                return true;
            });
    connect(m_manager, &ZvDesignFileManager::saveFileAttempted, this,
            &ZvMainWindowWithDesignFileSupport::saveFileAttempted);
    // The Undo and Redo buttons go grey with the history: the status line
    // says why.
    connect(m_manager, &ZvDesignFileManager::snapshotsInvalid, this, [this] {
        statusBar()->showMessage(tr("The undo history was cleared: the design changed outside this window (saved by "
                                    "another client, or read again from its file)."));
    });

    // The order matters: the menus and the tool bar take the actions, and both the tool bar and
    // the dock add their toggles to the View menu.
    createActions();
    createMenus(undoSupport);
    createToolBars(undoSupport);
    createDockWindows();
    if (statusMessagesEnabled())
        createStatusArea();

    // Added last so that Reset View ends the menu. The result reads Notice List, separator,
    // Toolbar, separator, Reset View, because the dock's toggle is inserted before the first
    // separator.
    m_viewMenu->addSeparator();
    m_viewMenu->addAction(m_resetViewAction);
}

ZvMainWindowWithDesignFileSupport::~ZvMainWindowWithDesignFileSupport() = default;

void ZvMainWindowWithDesignFileSupport::createActions()
{
    // Only the starting state; from then on updateFilename enables and disables these actions.
    const bool hasFile = !m_manager->fileName().isEmpty();
    m_openAction = createOpenAction(this);
    connect(m_openAction, &QAction::triggered, this, &ZvMainWindowWithDesignFileSupport::open);
    m_openFolderAction = createOpenInExplorerAction(hasFile, this);
    connect(m_openFolderAction, &QAction::triggered, this, &ZvMainWindowWithDesignFileSupport::openContainingFolder);
    m_closeAction = createCloseAction(hasFile, this);
    connect(m_closeAction, &QAction::triggered, this, &ZvMainWindowWithDesignFileSupport::closeCurrentFile);
    m_saveAction = createSaveAction(hasFile, this);
    connect(m_saveAction, &QAction::triggered, this, &ZvMainWindowWithDesignFileSupport::save);

    // A fixed set of slots, taken by reference so that the array itself is filled. They stay
    // hidden until updateRecentFileActions gives them a path.
    for (QAction*& action : m_recentFileActions) {
        action = new QAction(recentFileIcon(), QString(), this);
        action->setVisible(false);
        connect(action, &QAction::triggered, this, &ZvMainWindowWithDesignFileSupport::openRecentFile);
    }

    m_undoAction = m_manager->createUndoAction(this);
    m_redoAction = m_manager->createRedoAction(this);

    m_resetViewAction = new QAction(tr("&Reset View"), this);
    m_resetViewAction->setObjectName(QStringLiteral("actionResetView"));
    m_resetViewAction->setStatusTip(tr("Reset view to default"));
    connect(m_resetViewAction, &QAction::triggered, this, &ZvMainWindowWithDesignFileSupport::resetViewToDefault);
}

void ZvMainWindowWithDesignFileSupport::createMenus(bool undoSupport)
{
    if (undoSupport) {
        m_editMenu = insertMenu(tr("&Edit"));
        m_editMenu->addAction(m_undoAction);
        m_editMenu->addAction(m_redoAction);
        m_editMenu->addSeparator();
    }

    // The settings entries come from the environment; without them the
    // menu stays empty and its entry hidden.
    m_settingsMenu = insertMenu(tr("&Settings"));
    m_settingsMenu->menuAction()->setVisible(!m_settingsMenu->isEmpty());
    ZvLvxEnv::attachSettingsMenu(m_settingsMenu, true);

    m_viewMenu = insertMenu(tr("&View"));
    m_viewMenuSeparator = m_viewMenu->addSeparator();

    insertFileAction(m_openAction);
    insertFileAction(m_closeAction);
    insertFileAction(m_saveAction);
    insertFileSeparator();
    insertFileAction(m_openFolderAction);
    // Kept as a member so that it can be hidden together with an empty list; otherwise the File
    // menu would show a stray line.
    m_recentFilesSeparator = new QAction(this);
    m_recentFilesSeparator->setSeparator(true);
    m_recentFilesSeparator->setVisible(false);
    insertFileAction(m_recentFilesSeparator);
    for (QAction* action : m_recentFileActions)
        insertFileAction(action);
}

void ZvMainWindowWithDesignFileSupport::createToolBars(bool undoSupport)
{
    m_toolBar = addToolBar(tr("&Toolbar"));
    // QMainWindow saves and restores tool bars by object name. The name is not translated, so a
    // stored layout still fits after a change of language.
    m_toolBar->setObjectName(QStringLiteral("File Toolbar"));
    m_toolBar->addAction(m_openAction);
    m_toolBar->addAction(m_saveAction);
    if (undoSupport) {
        m_toolBar->addSeparator();
        m_toolBar->addAction(m_undoAction);
        m_toolBar->addAction(m_redoAction);
    }
    // Hidden before initialize records the default layout, so Reset View hides the tool bar again
    // unless it was shown in between.
    m_toolBar->hide();
    QAction* toggle = m_toolBar->toggleViewAction();
    toggle->setText(tr("&Toolbar"));
    toggle->setStatusTip(tr("Show/hide the main application toolbar."));
    m_viewMenu->addAction(toggle);
}

void ZvMainWindowWithDesignFileSupport::createDockWindows()
{
    m_noticeDock = new QDockWidget(tr("Notice List"), this);
    // The key for the saved layout, as with the tool bar; the translated title would not do.
    m_noticeDock->setObjectName(QStringLiteral("Notice List"));
    m_noticeView = new ZvNoticeSetView(m_noticeDock);
    for (const ZvNoticeType* type : {&errorNoticeType(), &warningNoticeType(), &taskNoticeType(), &infoNoticeType()})
        m_noticeView->addFilterAction(*type);
    m_noticeDock->setWidget(m_noticeView);
    addDockWidget(Qt::BottomDockWidgetArea, m_noticeDock);

    QAction* toggle = m_noticeDock->toggleViewAction();
    toggle->setText(tr("&Notice List"));
    toggle->setStatusTip(tr("Show/hide the Notice List where persistent errors/warning/infos/etc. are displayed."));
    // Goes above the separator made in createMenus, while the tool bar's toggle was appended below
    // it.
    m_viewMenu->insertAction(m_viewMenuSeparator, toggle);

    connect(m_noticeView, &ZvNoticeSetView::gotoNotice, this, &ZvMainWindowWithDesignFileSupport::gotoNotice);
}

// The labels exist only after this has run, which happens only when status messages are enabled.
// The methods that write to them do not check, so their callers must ask statusMessagesEnabled
// first.
void ZvMainWindowWithDesignFileSupport::createStatusArea()
{
    auto* area = new QWidget(this);
    auto* layout = new QHBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_saveStatus.iconLabel = new QLabel(area);
    m_saveStatus.textLabel = new QLabel(area);
    m_saveStatus.iconLabel->setObjectName(QStringLiteral("saveStatusIcon"));
    m_saveStatus.textLabel->setObjectName(QStringLiteral("saveStatusText"));
    // The text carries the server's messages, which name files and devices.
    m_saveStatus.textLabel->setTextFormat(Qt::PlainText);
    auto* gap = new QWidget(area);
    gap->setFixedWidth(10);
    layout->addWidget(m_saveStatus.iconLabel);
    layout->addWidget(m_saveStatus.textLabel);
    layout->addWidget(gap);
    // A permanent widget is not covered by temporary messages such as "Loading...", so the save
    // status stays readable.
    statusBar()->addPermanentWidget(area, 0);
}

QMenu* ZvMainWindowWithDesignFileSupport::createPopupMenu()
{
    // Qt returns null when there are no docks or tool bars to list; Reset View is still offered
    // then.
    QMenu* menu = QMainWindow::createPopupMenu();
    if (!menu)
        menu = new QMenu(this);
    menu->addSeparator();
    menu->addAction(m_resetViewAction);
    return menu;
}

// Start-up -------------------------------------------------------------------

void ZvMainWindowWithDesignFileSupport::initialize(QApplication* app, ZvCommandLineParser* parser, bool skipRestore)
{
    // Recorded before the base class starts up, so that Reset View returns to the layout as built
    // and not to one restored from the settings. The version 0 must equal the one in
    // resetViewToDefault, or Qt refuses the state.
    m_defaultState = saveState(0);
    // Another kind of application, or none, fails the cast; the window then works without files
    // opened through the system.
    if (auto* application = qobject_cast<ZvApplication*>(app))
        connect(application, &ZvApplication::openFile, this, &ZvMainWindowWithDesignFileSupport::loadFile);
    ZvMainWindow::initialize(app, parser, skipRestore, true);
}

void ZvMainWindowWithDesignFileSupport::processCommandLine(ZvCommandLineParser* parser)
{
    // The base class runs even when there is no parser; only the design file needs one.
    ZvMainWindow::processCommandLine(parser);
    if (!parser)
        return;
    const QString designFile = parser->designFilePath();
    if (!designFile.isEmpty())
        loadFile(designFile);
}

void ZvMainWindowWithDesignFileSupport::saveWindowState()
{
    ZvMainWindow::saveWindowState();
    QSettings* store = settings();
    // Each beginGroup needs its endGroup, or later keys written through this store would land
    // inside the group.
    store->beginGroup(recentFilesGroup);
    store->setValue(recentFilesKey, m_recentFiles);
    store->endGroup();
    m_noticeView->saveSettings();
}

void ZvMainWindowWithDesignFileSupport::restoreWindowState()
{
    ZvMainWindow::restoreWindowState();
    QSettings* store = settings();
    store->beginGroup(recentFilesGroup);
    m_recentFiles = store->value(recentFilesKey).toStringList();
    // Also drops files that have been deleted or moved since the list was saved.
    updateRecentFileActions();
    store->endGroup();
    m_noticeView->restoreSettings();
}

// File operations -------------------------------------------------------------

bool ZvMainWindowWithDesignFileSupport::loadFile(const QString& fileName)
{
    statusBar()->showMessage(tr("Loading %1...").arg(absoluteForm(fileName)));
    bool opened = false;
    {
        const ZvWaitCursor wait;
        opened = m_manager->openFile(fileName);
        ZvLvxEnv::setAppDir(fileName);
        // Runs whether or not the file opened, and with the manager's own name, because the window
        // has to show the state the manager is in now, not the one asked for.
        completeRefresh(m_manager->fileName());
    }
    // Cleared after the block, once the wait cursor is out of scope.
    statusBar()->clearMessage();
    return opened;
}

void ZvMainWindowWithDesignFileSupport::open()
{
    {
        const ZvWaitCursor wait;
        // The path is not known until the user has picked one, so the message cannot be shown up
        // front as in loadFile; the manager calls the reporter instead.
        m_manager->openWithPrompt(loadingReporter(statusBar()));
        completeRefresh(m_manager->fileName());
    }
    statusBar()->clearMessage();
}

void ZvMainWindowWithDesignFileSupport::newFile()
{
    {
        const ZvWaitCursor wait;
        // Reports its path in the same way as open, since it too is settled inside the manager.
        m_manager->newFile(loadingReporter(statusBar()));
        completeRefresh(m_manager->fileName());
    }
    statusBar()->clearMessage();
}

bool ZvMainWindowWithDesignFileSupport::closeCurrentFile()
{
    statusBar()->showMessage(tr("Closing %1...").arg(m_manager->fileName()));
    bool closed = false;
    {
        const ZvWaitCursor wait;
        bool cancelled = false;
        closed = m_manager->closeFile(true, false, &cancelled);
        // After a cancelled close the design is still open and unchanged, and a refresh would
        // needlessly wipe the last save result from the status area.
        if (!cancelled)
            completeRefresh(m_manager->fileName());
    }
    statusBar()->clearMessage();
    // closeEvent and changeDevices rely on this result: false keeps the window, or the program,
    // running.
    return closed;
}

void ZvMainWindowWithDesignFileSupport::save()
{
    statusBar()->showMessage(tr("Saving %1...").arg(m_manager->fileName()));
    {
        const ZvWaitCursor wait;
        m_manager->save(true);
        // Refreshes the notices only. completeRefresh would also call clearSaveStatus and erase
        // the result that saveFileAttempted shows for this very save.
        backendContentsModified();
    }
    statusBar()->clearMessage();
}

void ZvMainWindowWithDesignFileSupport::openRecentFile()
{
    // All recent entries share this slot, so the sender tells which one was chosen. The path comes
    // from the action's data, as its text carries a number in front. Called directly there is no
    // sender, and nothing happens.
    if (auto* action = qobject_cast<QAction*>(sender()))
        loadFile(action->data().toString());
}

void ZvMainWindowWithDesignFileSupport::openContainingFolder()
{
    const QString fileName = m_manager->fileName();
    if (fileName.isEmpty())
        return;
    // Opens the folder, not the design: for /work/a.norda that is /work.
    openExternalLink(QUrl::fromLocalFile(QFileInfo(fileName).absoluteDir().absolutePath()), LinkSource::OwnText);
}

void ZvMainWindowWithDesignFileSupport::resetViewToDefault()
{
    restoreState(m_defaultState, 0);
}

void ZvMainWindowWithDesignFileSupport::closeEvent(QCloseEvent* event)
{
    // The settings are written only when the window really closes.
    if (closeCurrentFile()) {
        // Accepted before the base class is called, so that the base class has the last word on
        // the event.
        event->accept();
        ZvMainWindow::closeEvent(event);
    } else {
        // Ignoring the event makes Qt keep the window open.
        event->ignore();
    }
}

// Drag and drop -----------------------------------------------------------------

bool ZvMainWindowWithDesignFileSupport::hasLocalFirstUrl(const QMimeData* data)
{
    // A web URL would reach the manager as an empty path, which closes the
    // design and tries to create one nowhere.
    return data && data->hasUrls() && !data->urls().isEmpty() && data->urls().first().isLocalFile();
}

// Accepting here lets the drag continue over the window; without it Qt sends no move or drop
// events for this drag.
void ZvMainWindowWithDesignFileSupport::dragEnterEvent(QDragEnterEvent* event)
{
    if (hasLocalFirstUrl(event->mimeData()))
        event->acceptProposedAction();
}

// The same test as on entering, so the cursor shows the same answer throughout the drag.
void ZvMainWindowWithDesignFileSupport::dragMoveEvent(QDragMoveEvent* event)
{
    if (hasLocalFirstUrl(event->mimeData()))
        event->acceptProposedAction();
}

void ZvMainWindowWithDesignFileSupport::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
}

void ZvMainWindowWithDesignFileSupport::dropEvent(QDropEvent* event)
{
    if (!hasLocalFirstUrl(event->mimeData()))
        return;
    // Only the first of several files is loaded, the one that was tested. The drop is accepted
    // only if that design really opened, so the source learns of a failure.
    if (loadFile(event->mimeData()->urls().first().toLocalFile()))
        event->acceptProposedAction();
}

// Hooks and refreshes ------------------------------------------------------------

ZvNotices ZvMainWindowWithDesignFileSupport::noticesToShow(const ZvNotices& notices)
{
    // The default passes everything on. An override changes both the Notice List and what
    // contentsModified receives, as both get their notices through currentNotices.
    return notices;
}

// For changes of the whole design, such as opening or closing. The name is unused here but
// available to overrides; an override that skips this version loses the refresh of notices, log
// files and save status.
void ZvMainWindowWithDesignFileSupport::completeRefresh(const QString&)
{
    backendContentsModified();
    logFiles() = m_manager->logFiles();
    // The last save result belongs to the state before the refresh, so it is dropped. Without
    // status messages there are no labels to clear.
    if (statusMessagesEnabled())
        clearSaveStatus();
}

// Does nothing by default; a subclass that can show locations overrides it. Both notices and the
// manager's own requests arrive here.
void ZvMainWindowWithDesignFileSupport::gotoLocation(const ZvLocation*, bool) {}

// Called on each backend change with the filtered notices and the modified state, even while the
// Notice List is suspended.
void ZvMainWindowWithDesignFileSupport::contentsModified(const ZvNotices&, bool) {}

void ZvMainWindowWithDesignFileSupport::gotoNotice(const ZvNotice& notice)
{
    // The location still belongs to the notice, so an override should use the pointer only during
    // the call.
    gotoLocation(notice.location().get(), true);
}

// Maps link names in the window's texts to commands. Other links are ignored, so a new one needs a
// branch here.
void ZvMainWindowWithDesignFileSupport::linkActivated(const QString& link)
{
    if (link == QLatin1String("#open"))
        open();
    else if (link == QLatin1String("#new"))
        newFile();
    else if (link == QLatin1String("#help"))
        viewHelp();
}

ZvNotices ZvMainWindowWithDesignFileSupport::currentNotices()
{
    return noticesToShow(m_manager->notices());
}

void ZvMainWindowWithDesignFileSupport::backendContentsModified()
{
    const ZvWaitCursor wait;
    const ZvNotices notices = currentNotices();
    // While suspended, only the filling of the list is put off. The flag remembers that it is due,
    // however many changes arrive meanwhile.
    if (m_noticeRefreshSuspended == 0) {
        m_noticeView->fill(notices);
        m_noticeRefreshPending = false;
    } else {
        m_noticeRefreshPending = true;
    }
    contentsModified(notices, m_manager->isModified());
}

void ZvMainWindowWithDesignFileSupport::suspendNoticeRefresh()
{
    // A counter, not a flag, so that calls may be nested; each needs its own resumeNoticeRefresh.
    ++m_noticeRefreshSuspended;
}

void ZvMainWindowWithDesignFileSupport::resumeNoticeRefresh()
{
    // Two suspensions need two resumes: the first takes 2 to 1 and shows nothing, the second
    // reaches 0 and fills the list once. A resume too many stays at 0 instead of going negative
    // and upsetting later pairs.
    m_noticeRefreshSuspended = qMax(0, m_noticeRefreshSuspended - 1);
    if (m_noticeRefreshSuspended == 0 && m_noticeRefreshPending) {
        // Asks for the notices again, because those of the postponed change may be out of date.
        m_noticeView->fill(currentNotices());
        m_noticeRefreshPending = false;
    }
}

void ZvMainWindowWithDesignFileSupport::updateModifiedState()
{
    const bool modified = m_manager->isModified();
    // Qt shows the mark where the title has "[*]", which updateFilename puts there for an open
    // design.
    setWindowModified(modified);
    if (statusMessagesEnabled())
        showModifiedState(modified);
}

void ZvMainWindowWithDesignFileSupport::updateFilename(const QString& fileName)
{
    const QString absolute = absoluteForm(fileName);
    const bool hasFile = !m_manager->fileName().isEmpty();
    if (!hasFile) {
        setWindowTitle(QGuiApplication::applicationDisplayName());
    } else {
        // The "[*]" is Qt's place for the modified mark: an unsaved /work/a.norda reads
        // "/work/a.norda* - " and the application name on platforms that use an asterisk.
        setWindowTitle(tr("%1[*] - %2").arg(absolute, QGuiApplication::applicationDisplayName()));
        // Removing before prepending moves a known path to the front instead of listing it twice:
        // opening b in [a, b, c] gives [b, a, c].
        m_recentFiles.removeAll(absolute);
        m_recentFiles.prepend(absolute);
        updateRecentFileActions();
    }
    setWindowFilePath(absolute);
    m_saveAction->setEnabled(hasFile);
    m_openFolderAction->setEnabled(hasFile);
    m_closeAction->setEnabled(hasFile);
}

void ZvMainWindowWithDesignFileSupport::updateRecentFileActions()
{
    // Missing files go first, so that the numbers below have no gaps. This alters the list itself,
    // so they are also gone from the settings at the next save.
    m_recentFiles.removeIf([](const QString& path) { return !QFile::exists(path); });
    for (int i = 0; i < int(m_recentFileActions.size()); ++i) {
        QAction* action = m_recentFileActions[size_t(i)];
        // Paths beyond the number of slots are not shown but remain in the list, and move up when
        // earlier ones disappear.
        if (i < m_recentFiles.size()) {
            const QString& entry = m_recentFiles[i];
            // The digit after "&" is the keyboard shortcut within the menu; counting starts at 0,
            // so the latest file reads "0 /work/a.norda".
            action->setText(tr("&%1 %2").arg(QString::number(i), entry));
            action->setStatusTip(entry);
            // openRecentFile reads the path from here.
            action->setData(entry);
            action->setVisible(true);
        } else {
            action->setVisible(false);
        }
    }
    m_recentFilesSeparator->setVisible(!m_recentFiles.isEmpty());
}

// Save status ------------------------------------------------------------------------

void ZvMainWindowWithDesignFileSupport::clearSaveStatus()
{
    // lastSaveOk needs no reset, as it is read only while hasSaveResult is true.
    m_saveStatus.hasSaveResult = false;
    m_saveStatus.lastSaveText.reset();
    m_saveStatus.iconLabel->setPixmap(QPixmap());
    m_saveStatus.textLabel->setText(QString());
}

void ZvMainWindowWithDesignFileSupport::showSaveResult(bool ok, const QString& text)
{
    m_saveStatus.iconLabel->setPixmap(QPixmap());
    m_saveStatus.textLabel->setText(QString());
    const QIcon& icon = shellIcon(ok ? ShellIcon::PreferredState : ShellIcon::ConstrainedState);
    m_saveStatus.iconLabel->setPixmap(icon.pixmap(stateIconSize, stateIconSize));
    m_saveStatus.textLabel->setText(text);
    // Stored as well as shown, so that showModifiedState can bring the result back after "Changes
    // are not saved" has taken its place.
    m_saveStatus.lastSaveOk = ok;
    m_saveStatus.hasSaveResult = true;
    m_saveStatus.lastSaveText = text;
}

void ZvMainWindowWithDesignFileSupport::showModifiedState(bool modified)
{
    // Covers the last save result without erasing it. After "File saved", an edit shows "Changes
    // are not saved"; once the manager reports the design as unmodified again, "File saved"
    // returns.
    if (modified) {
        m_saveStatus.iconLabel->setPixmap(shellIcon(ShellIcon::ValidState).pixmap(stateIconSize, stateIconSize));
        m_saveStatus.textLabel->setText(tr("Changes are not saved"));
        return;
    }
    if (m_saveStatus.hasSaveResult) {
        const QIcon& icon =
            shellIcon(m_saveStatus.lastSaveOk ? ShellIcon::PreferredState : ShellIcon::ConstrainedState);
        m_saveStatus.iconLabel->setPixmap(icon.pixmap(stateIconSize, stateIconSize));
    } else {
        m_saveStatus.iconLabel->setPixmap(QPixmap());
    }
    // After clearSaveStatus there is no text, so the label becomes empty.
    m_saveStatus.textLabel->setText(m_saveStatus.lastSaveText.value_or(QString()));
}

void ZvMainWindowWithDesignFileSupport::saveFileAttempted(bool saveSucceeded,
                                                          const std::optional<QString>& saveErrorMessage,
                                                          bool codeGenAttempted,
                                                          const std::optional<bool>& codeGenSucceeded,
                                                          const std::optional<QString>& codeGenErrorMessage)
{
    if (!statusMessagesEnabled())
        return;
    // No value counts as a failure, but that matters only if code generation was attempted: saved,
    // attempted and no value gives "source code generation failed", while saved and not attempted
    // is a plain success.
    const bool codeGenOk = codeGenSucceeded.value_or(false);
    const bool ok = saveSucceeded && (!codeGenAttempted || codeGenOk);
    QString text;
    // A failed save outranks everything else: the outcome of code generation is then not
    // mentioned.
    if (!saveSucceeded) {
        text = tr("Save failed");
        if (saveErrorMessage)
            text += QStringLiteral(" - ") + *saveErrorMessage;
    } else if (!codeGenAttempted) {
        text = tr("File saved");
    } else if (codeGenOk) {
        text = tr("File saved, source code generated");
    } else {
        text = tr("File saved, source code generation failed");
        if (codeGenErrorMessage)
            text += QStringLiteral(" - ") + *codeGenErrorMessage;
    }
    showSaveResult(ok, text);
}

// Device change ---------------------------------------------------------------------

void ZvMainWindowWithDesignFileSupport::changeDevices(const QStringList& partNumbers)
{
    // Compares the wanted devices with those of the design before asking the server for anything,
    // so choosing the same devices again has no effect and shows no message.
    const ZvResultOrError<QStringList> devices = currentDevicesOfDesign(*m_manager);
    if (!devices.hasValue()) {
        // A lost connection has been announced on the fatal path already.
        if (!m_manager->connectionLost())
            m_manager->prompts()->showError(devices.status().message());
        return;
    }
    QStringList current;
    // Module components count as their module; duplicates stay counted.
    for (const QString& partNumber : devices.value()) {
        // An empty prefix means the part is not a module component and stands for itself.
        const QString module = devicedb::ZvDcCatalog::modulePrefix(partNumber);
        current.append(module.isEmpty() ? partNumber : module);
    }
    // Counted, letter case aside: [A, A] against [A, B] is a change.
    if (sameDevices(current, partNumbers))
        return;
    if (m_manager->fileName().isEmpty())
        return;

    const ZvStatus status = m_manager->setSelectedDevices(nullptr, partNumbers);
    // One device on either side is enough for the singular: going from [A] to [B, C] reads "The
    // device has been changed".
    const bool single = current.size() < 2 || partNumbers.size() < 2;
    const QString noun = single ? tr("device") : tr("devices");
    const QString title = QGuiApplication::applicationDisplayName();
    if (!status.isSuccess()) {
        QString hint;
        // Depends on the wording of the server's message. If that differs, only the hint is left
        // out; the error itself is shown all the same.
        if (status.message().contains(QLatin1String("Device not found"))) {
            hint = partNumbers.size() < 2
                       ? tr("Please select a device that is supported by this software package.\n")
                       : tr("Please select devices that are supported by this software package.\n");
        }
        // The hint is empty or ends with a line break, so "Application will now exit." starts on a
        // line of its own either way.
        execMessageBox({.icon = QMessageBox::Critical, .title = title,
                        .text = tr("Error encountered changing %1:\n%2\n%3Application will now exit.")
                                    .arg(noun, status.message(), hint)},
                       this);
        // The server refused the change and the design is intact: the user
        // still gets the save question, and Cancel keeps the window.
        if (closeCurrentFile())
            QCoreApplication::exit(1);
        // exit only asks the event loop to end, so control still comes back here; returning keeps
        // the success message below from appearing.
        return;
    }
    const QString verb = single ? tr("has") : tr("have");
    // The old devices are named as compared above, so a module appears under its own name, not by
    // its component.
    execMessageBox({.icon = QMessageBox::Information, .title = title,
                    .text = tr("The %1 %2 been changed from %3 to %4.\nSelect Edit/Undo to revert this change.")
                                .arg(noun, verb, current.join(QLatin1Char(',')), partNumbers.join(QLatin1Char(',')))},
                   this);
}

} // namespace norda::config_toolkit
