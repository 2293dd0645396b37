/*
 * Builds the frame shared by the configurator's windows: File and Help menus, the idle status
 * text, the saved placement and the About box. The constructor creates the actions before the
 * menus that hold them, and derived windows add their own entries at the insertion points kept
 * here. After construction, initialize() restores the window state at once and queues the start-up
 * step, which hands the parser to processCommandLine() when the event loop turns. Closing the
 * window writes the state to the settings group from which the next start reads it.
 */
#include "gui/windows/mainwindow.h"

#include "design/widgets/designwidgetservices.h"
#include "gui/windows/aboutcontent.h"
#include "gui/windows/helpdocuments.h"
#include "gui/windows/windowplacement.h"
#include "queryapi/nativepath.h"
#include "shell/shellicons.h"
#include "shell/windowsettings.h"
#include "toolkit/logcategories.h"
#include "toolkit/widgets/messageboxes.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

namespace norda::config_toolkit {

using varentek::lvx::shared_toolkit::BoxText;
using varentek::lvx::shared_toolkit::execAboutBox;

namespace {

// Saving and restoring share these names. After renaming one, values stored earlier are no longer
// found and the window starts with its default placement or layout.
const QString windowSettingsGroup = QStringLiteral("ZvMainWindow");
const QString geometryKey = QStringLiteral("geometry");
const QString windowStateKey = QStringLiteral("windowState");

QAction* createAction(const QString& text, const QString& shortcut, const QString& statusTip, const QIcon& icon,
                      QObject* parent)
{
    auto* action = new QAction(icon, text, parent);
    if (!shortcut.isEmpty())
        action->setShortcut(QKeySequence(shortcut));
    action->setStatusTip(statusTip);
    return action;
}

// Gives an invalid variant when no application object exists or the property was never set;
// toString() turns that into an empty string.
QVariant applicationProperty(const char* name)
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app ? app->property(name) : QVariant();
}

} // namespace

ZvMainWindow::ZvMainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    // Design management's prompts show their dialogs, and saving commits an
    // open editor, in every window of the configurator.
    installDesignWidgetServices();
    // Qt replaces "[*]" with the modified mark while the window is flagged as modified, so the
    // placeholder has to stay in the title.
    setWindowTitle(tr("Untitled[*] - %1").arg(QGuiApplication::applicationDisplayName()));
    createActions();
    createMenus();
    connectReadyMessage();
    setUnifiedTitleAndToolBarOnMac(true);
}

ZvMainWindow::~ZvMainWindow() = default;

void ZvMainWindow::createActions()
{
    m_exitAction = createAction(tr("E&xit"), tr("Alt+F4"), tr("Exit the application."), shellIcon(ShellIcon::Exit),
                                this);
    // Exit closes the window instead of quitting the application directly, so closeEvent() still
    // runs and saves the window state.
    connect(m_exitAction, &QAction::triggered, this, &QWidget::close);

    // Beside a program whose folder is named in bytes that are no text, no
    // document could be named: the text would name another folder's.
    const std::optional<QString> programFolder = varentek::lvx::lvxqueryapi::applicationFolder().text();
    const QString programName = QFileInfo(varentek::lvx::lvxqueryapi::applicationFile().shown()).fileName();
    const QList<ZvHelpDocument> documents =
        programFolder ? helpDocuments(QDir(*programFolder), programName) : QList<ZvHelpDocument>();
    for (const ZvHelpDocument& document : documents) {
        QAction* action = createAction(document.actionText, document.takesF1 ? tr("F1") : QString(),
                                       tr("Show the help documentation."), shellIcon(ShellIcon::Help), this);
        const QUrl url = QUrl::fromLocalFile(document.filePath);
        // The action is the connection's context and a child of the window, so the captured window
        // pointer is not used once the window is gone. The URL is captured by value because it
        // ends with the loop pass.
        connect(action, &QAction::triggered, action, [this, url] { openHelpDocument(this, url); });
        m_helpActions << action;
    }

    const QString name = unsafeApplicationName();
    m_aboutAction = createAction(tr("&About %1").arg(name), QString(), tr("Show the %1 About box.").arg(name),
                                 windowIcon(), this);
    connect(m_aboutAction, &QAction::triggered, this, &ZvMainWindow::about);
}

void ZvMainWindow::createMenus()
{
    m_fileMenu = menuBar()->addMenu(tr("&File"));
    // insertMenu() places each menu before this separator, so menus keep the order of their
    // insertion: adding Edit and then View gives File, Edit, View, Help.
    m_menuInsertPoint = menuBar()->addSeparator();
    m_helpMenu = menuBar()->addMenu(tr("&Help"));

    // Inserted file entries go above this separator, which keeps Exit last.
    m_fileInsertPoint = m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_exitAction);

    m_helpMenu->addActions(m_helpActions);
    m_helpInsertPoint = m_helpMenu->addSeparator();
    m_helpMenu->addAction(m_aboutAction);
}

void ZvMainWindow::connectReadyMessage()
{
    // The flag is tested here and again in the slot, so an initialize() call with startUp false
    // silences a connection made earlier.
    if (m_statusMessagesEnabled)
        connect(statusBar(), &QStatusBar::messageChanged, this, &ZvMainWindow::showReadyWhenIdle);
}

void ZvMainWindow::showReadyWhenIdle()
{
    // Showing "Ready" changes the message again, which then finds it set.
    if (m_statusMessagesEnabled && statusBar()->currentMessage().isEmpty())
        statusBar()->showMessage(tr("Ready"));
}

// With startUp false the window is only connected and restored; no start-up step is queued.
// Otherwise the parser is kept as a bare pointer until the timer fires, so it must live beyond
// this call.
void ZvMainWindow::initialize(QApplication* app, ZvCommandLineParser* parser, bool skipRestore, bool startUp)
{
    m_statusMessagesEnabled = startUp;
    connect(app, &QCoreApplication::aboutToQuit, this, &ZvMainWindow::aboutToQuit);
    if (!skipRestore)
        restoreWindowState();
    if (m_statusMessagesEnabled) {
        // The window is the timer's context: a window closed and deleted
        // before the event loop turns must not be reached by its step.
        QTimer::singleShot(0, this, [this, parser] { runStartUpStep(parser); });
    }
}

// Derived windows override this form; it always asks for the start-up step.
void ZvMainWindow::initialize(QApplication* app, ZvCommandLineParser* parser, bool skipRestore)
{
    initialize(app, parser, skipRestore, true);
}

void ZvMainWindow::runStartUpStep(ZvCommandLineParser* parser)
{
    // Let the window paint before the derived window's command-line work.
    const QPointer<ZvMainWindow> alive(this);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Events handled just above can delete the window, which sets the guarded pointer to null.
    // Going on would then use a destroyed object.
    if (!alive)
        return;
    statusBar()->showMessage(applicationText("Initializing application..."));
    processCommandLine(parser);
    // Emptying the message emits messageChanged, which lets showReadyWhenIdle() put "Ready" in its
    // place.
    statusBar()->clearMessage();
}

void ZvMainWindow::processCommandLine(ZvCommandLineParser*) {}

void ZvMainWindow::saveWindowState()
{
    QSettings* store = settings();
    // Each beginGroup() needs its endGroup(); a group left open would prefix every later key used
    // through this store.
    store->beginGroup(windowSettingsGroup);
    store->setValue(geometryKey, saveGeometry());
    // The 0 is a layout version. restoreState() rejects data whose version differs from the one it
    // is given, so both calls must change together.
    store->setValue(windowStateKey, saveState(0));
    store->endGroup();
}

void ZvMainWindow::restoreWindowState()
{
    QSettings* store = settings();
    qCDebug(varentek::lvx::shared_toolkit::loggingCategoryLocal()).noquote()
        << "settingsFileName=" + QDir::fromNativeSeparators(store->fileName());

    store->beginGroup(windowSettingsGroup);
    const QByteArray geometry = store->value(geometryKey, QByteArray()).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    QScreen* screen = this->screen();
    // The default placement is used when nothing was saved or when the restored window misses its
    // screen entirely. For example, a window at x 2500 does not meet a screen spanning 0 to 1919,
    // whereas a partial overlap is enough to keep the restored position.
    if (geometry.isEmpty() || !this->geometry().intersects(screen->geometry())) {
        const QRect available = screen->availableGeometry();
        // Resizing comes first because the centred position is computed from the new size().
        resize(firstRunWindowSize(available, m_defaultSize));
        move(centredWindowPosition(available, size()));
    }
    // The first run stores the current layout before restoring it.
    if (!store->contains(windowStateKey))
        store->setValue(windowStateKey, saveState(0));
    restoreState(store->value(windowStateKey).toByteArray(), 0);
    store->endGroup();
}

QSettings* ZvMainWindow::settings()
{
    // The qualified name reaches the namespace's function; a bare settings() would call this
    // method again without end.
    return norda::config_toolkit::settings();
}

void ZvMainWindow::aboutToQuit()
{
    // The mark is set on the application object, so code that holds no window can read it too.
    qApp->setProperty("isClosing", true);
}

// Triggers the first help action, the one that carries F1, so both ways share one handler. Without
// help documents nothing happens.
void ZvMainWindow::viewHelp()
{
    if (!m_helpActions.isEmpty())
        m_helpActions.first()->trigger();
}

void ZvMainWindow::about()
{
    showAboutBox(this, m_logFiles);
}

void ZvMainWindow::closeEvent(QCloseEvent* event)
{
    // This is a virtual call, so a derived window's own saveWindowState() runs here.
    saveWindowState();
    QMainWindow::closeEvent(event);
}

QMenu* ZvMainWindow::insertMenu(const QString& title)
{
    // The menu bar does not take ownership of an inserted menu; the window, as parent, deletes it.
    auto* menu = new QMenu(title, this);
    menuBar()->insertMenu(m_menuInsertPoint, menu);
    return menu;
}

void ZvMainWindow::insertFileAction(QAction* action)
{
    m_fileMenu->insertAction(m_fileInsertPoint, action);
}

// The separator is returned so that the caller can keep it, for instance to hide it together with
// the entries it sets apart.
QAction* ZvMainWindow::insertFileSeparator()
{
    return m_fileMenu->insertSeparator(m_fileInsertPoint);
}

void ZvMainWindow::insertFileSubmenu(QMenu* menu)
{
    m_fileMenu->insertMenu(m_fileInsertPoint, menu);
}

void ZvMainWindow::insertHelpAction(QAction* action)
{
    m_helpMenu->insertAction(m_helpInsertPoint, action);
}

// This and the following factories only create the action, owned by the given parent. The caller
// still has to connect it and insert it into a menu.
QAction* ZvMainWindow::createNewAction(QObject* parent)
{
    return createAction(tr("&New..."), tr("Ctrl+N"), tr("Create a new design file."), shellIcon(ShellIcon::New),
                        parent);
}

QAction* ZvMainWindow::createOpenAction(QObject* parent)
{
    return createAction(tr("&Open..."), tr("Ctrl+O"), tr("Open an existing design file."),
                        shellIcon(ShellIcon::Open), parent);
}

QAction* ZvMainWindow::createSaveAction(bool enabled, QObject* parent)
{
    QAction* action = createAction(tr("&Save"), tr("Ctrl+S"), tr("Save file."), shellIcon(ShellIcon::Save), parent);
    action->setEnabled(enabled);
    return action;
}

QAction* ZvMainWindow::createCloseAction(bool enabled, QObject* parent)
{
    QAction* action = createAction(tr("&Close"), tr("Ctrl+W"), tr("Close the open design file."), QIcon(), parent);
    action->setEnabled(enabled);
    return action;
}

QAction* ZvMainWindow::createOpenInExplorerAction(bool enabled, QObject* parent)
{
    QAction* action = createAction(tr("Open in S&ystem Explorer"), QString(),
                                   tr("Opens the containing folder in the system explorer for the currently open "
                                      "file."),
                                   QIcon(), parent);
    action->setEnabled(enabled);
    return action;
}

void ZvMainWindow::showAboutBox(QWidget* parent, const QStringList& logFiles)
{
    // Both parts are the system's own markup, the log paths in them escaped.
    execAboutBox(parent, applicationText("About"), BoxText::markup(aboutText() + logsText(logFiles)));
}

QString ZvMainWindow::aboutText()
{
    const QString years = aboutYears(applicationProperty("startingYear"), applicationProperty("reviseYear"));
    return varentek::lvx::shared_toolkit::aboutText(unsafeApplicationName(), years);
}

QString ZvMainWindow::logsText(const QStringList& logFiles)
{
    // Without log files the About box gets no "Log(s)" label at all.
    if (logFiles.isEmpty())
        return {};
    QString links;
    for (const QString& path : logFiles) {
        // The text is the path as written.
        links += BoxText::markup(applicationText("<p>%1<p/>"), {BoxText::link(QUrl::fromLocalFile(path), path)})
                     .text();
    }
    // The finished links go in with a single arg() call, which does not scan inserted text again,
    // so a path containing "%1" stays intact.
    return applicationText("<p>Log(s): %1</p>").arg(links);
}

QString ZvMainWindow::unsafeApplicationName()
{
    // The property is read only on the first call, which already happens while the first window
    // creates its actions, so setting it later has no effect. Each call then passes the kept name
    // through titleNameFrom() with the current application name and keeps the result.
    static QString kept = applicationProperty("unsafeApplicationName").toString();
    kept = titleNameFrom(kept, QCoreApplication::applicationName());
    return kept;
}

} // namespace norda::config_toolkit
