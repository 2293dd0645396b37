#pragma once

#include "foundation/records/location.h"
#include "foundation/records/notice.h"
#include "gui/windows/mainwindow.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class QCloseEvent;
class QDockWidget;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QLabel;
class QMimeData;
class QToolBar;

namespace norda::config_toolkit {

class ZvDesignFileManager;
class ZvNoticeSetView;

// The main window of a configurator that edits one design: file actions
// and recent files, the notice list, the save status and the title follow
// the design-file manager, which does the design work. Derived windows
// supply the contents through the virtual hooks.
class ZvMainWindowWithDesignFileSupport : public ZvMainWindow
{
    Q_OBJECT

public:
    // The manager must outlive the window.
    ZvMainWindowWithDesignFileSupport(ZvDesignFileManager* manager, QWidget* parent, bool undoSupport);
    ~ZvMainWindowWithDesignFileSupport() override;

    using ZvMainWindow::initialize;
    void initialize(QApplication* app, ZvCommandLineParser* parser, bool skipRestore) override;
    void processCommandLine(ZvCommandLineParser* parser) override;
    void saveWindowState() override;
    void restoreWindowState() override;

    virtual ZvNotices noticesToShow(const ZvNotices& notices);
    virtual void completeRefresh(const QString& fileName);

    // The recent designs, most recent first.
    const QStringList& recentFiles() const { return m_recentFiles; }

protected slots:
    bool loadFile(const QString& fileName);
    virtual void gotoLocation(const norda::config_toolkit::ZvLocation* location, bool notifyUserOnFailure);
    virtual void contentsModified(const ZvNotices& notices, bool isModified);
    virtual void save();
    virtual void linkActivated(const QString& link);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    QMenu* createPopupMenu() override;

    void suspendNoticeRefresh();
    void resumeNoticeRefresh();
    // Replaces the design's devices; see the implementation for the refusal.
    void changeDevices(const QStringList& partNumbers);

    ZvDesignFileManager* manager() const { return m_manager; }
    ZvNoticeSetView* noticeView() const { return m_noticeView; }
    int noticeRefreshSuspended() const { return m_noticeRefreshSuspended; }

private slots:
    void resetViewToDefault();
    bool closeCurrentFile();
    void openRecentFile();
    void newFile();
    void open();
    void openContainingFolder();
    void backendContentsModified();
    void updateModifiedState();
    void updateFilename(const QString& fileName);
    void gotoNotice(const norda::config_toolkit::ZvNotice& notice);
    void saveFileAttempted(bool saveSucceeded, const std::optional<QString>& saveErrorMessage, bool codeGenAttempted,
                           const std::optional<bool>& codeGenSucceeded,
                           const std::optional<QString>& codeGenErrorMessage);

private:
    // The icon and text at the right end of the status bar.
    struct SaveStatus
    {
        QLabel* iconLabel = nullptr;
        QLabel* textLabel = nullptr;
        bool lastSaveOk = false;
        bool hasSaveResult = false;
        std::optional<QString> lastSaveText;
    };

    void createActions();
    void createMenus(bool undoSupport);
    void createToolBars(bool undoSupport);
    void createDockWindows();
    void createStatusArea();
    void updateRecentFileActions();
    void clearSaveStatus();
    void showSaveResult(bool ok, const QString& text);
    void showModifiedState(bool modified);
    // The notices of the open design as this window shows them.
    ZvNotices currentNotices();
    // The first URL of a drag, when it names a local file.
    static bool hasLocalFirstUrl(const QMimeData* data);

    ZvDesignFileManager* m_manager;
    QStringList m_recentFiles;
    QToolBar* m_toolBar = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_openFolderAction = nullptr;
    QAction* m_closeAction = nullptr;
    QAction* m_saveAction = nullptr;
    QAction* m_recentFilesSeparator = nullptr;
    std::array<QAction*, 10> m_recentFileActions{};
    QMenu* m_editMenu = nullptr;
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;
    SaveStatus m_saveStatus;
    ZvNoticeSetView* m_noticeView = nullptr;
    QMenu* m_settingsMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QAction* m_resetViewAction = nullptr;
    QByteArray m_defaultState;
    QAction* m_viewMenuSeparator = nullptr;
    QDockWidget* m_noticeDock = nullptr;
    int m_noticeRefreshSuspended = 0;
    bool m_noticeRefreshPending = false;
};

} // namespace norda::config_toolkit
