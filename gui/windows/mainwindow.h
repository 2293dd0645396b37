#pragma once

#include <QList>
#include <QMainWindow>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

class QAction;
class QApplication;
class QMenu;
class QSettings;

namespace norda::config_toolkit {

class ZvCommandLineParser;

// The base main window of the graphical configurators: a File menu ending
// in Exit, a Help menu with the help documents found beside the program and
// an About entry, a status bar that falls back to "Ready", geometry and dock
// layout kept between runs, and a start-up step that hands the command line
// to the derived window once the event loop runs. Derived windows add their
// menus and file entries through the insertion helpers.
class ZvMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit ZvMainWindow(QWidget* parent);
    ~ZvMainWindow() override;

    // Connects quitting, restores the layout unless `skipRestore` and, when
    // `startUp`, queues the start-up step. `parser` is only passed on to
    // processCommandLine and must live until that step has run.
    virtual void initialize(QApplication* app, ZvCommandLineParser* parser, bool skipRestore, bool startUp);
    virtual void initialize(QApplication* app, ZvCommandLineParser* parser, bool skipRestore);
    // The start-up step's hook for derived windows; nothing here.
    virtual void processCommandLine(ZvCommandLineParser* parser);
    virtual void saveWindowState();
    virtual void restoreWindowState();
    // The shell's settings store.
    virtual QSettings* settings();

    // Action factories for derived windows: new, unconnected actions.
    static QAction* createNewAction(QObject* parent);
    static QAction* createOpenAction(QObject* parent);
    static QAction* createSaveAction(bool enabled, QObject* parent);
    static QAction* createCloseAction(bool enabled, QObject* parent);
    static QAction* createOpenInExplorerAction(bool enabled, QObject* parent);

    static void showAboutBox(QWidget* parent, const QStringList& logFiles);
    // The about box's body: the title, version and copyright, then the links
    // to the log files (empty without logs).
    static QString aboutText();
    static QString logsText(const QStringList& logFiles);
    // The title name, read once per process (see titleNameFrom).
    static QString unsafeApplicationName();

    // The log files the about box lists.
    QStringList& logFiles() { return m_logFiles; }

protected slots:
    // Marks the application as closing (property "isClosing").
    virtual void aboutToQuit();
    void viewHelp();

private slots:
    void about();

protected:
    void closeEvent(QCloseEvent* event) override;

    // Upper bound of the size chosen when no usable geometry is stored.
    void setDefaultSize(const std::optional<QSize>& size) { m_defaultSize = size; }

    QMenu* insertMenu(const QString& title);
    void insertFileAction(QAction* action);
    QAction* insertFileSeparator();
    void insertFileSubmenu(QMenu* menu);
    void insertHelpAction(QAction* action);

    QMenu* fileMenu() const { return m_fileMenu; }
    QMenu* helpMenu() const { return m_helpMenu; }
    QAction* exitAction() const { return m_exitAction; }
    const QList<QAction*>& helpActions() const { return m_helpActions; }
    QAction* aboutAction() const { return m_aboutAction; }
    bool statusMessagesEnabled() const { return m_statusMessagesEnabled; }

private:
    void createActions();
    void createMenus();
    void connectReadyMessage();
    void showReadyWhenIdle();
    void runStartUpStep(ZvCommandLineParser* parser);

    QStringList m_logFiles;
    std::optional<QSize> m_defaultSize;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QAction* m_exitAction = nullptr;
    QList<QAction*> m_helpActions;
    QAction* m_aboutAction = nullptr;
    QAction* m_menuInsertPoint = nullptr;
    QAction* m_fileInsertPoint = nullptr;
    QAction* m_helpInsertPoint = nullptr;
    bool m_statusMessagesEnabled = true;
};

} // namespace norda::config_toolkit
