#pragma once

#include "codegen/configfilevalues.h"
#include "foundation/records/notice.h"
#include "foundation/records/noticetype.h"
#include "foundation/status.h"
#include "gui/windows/mainwindow.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>

class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMenu;
class QToolBar;

namespace norda::config_toolkit {

class IZvConfigFileManager;
class ZvConfigurationBase;
class ZvLocation;
class ZvNoticeSetView;
class ZvUndoStack;

// The main window of the configurators that edit a configuration file: the
// file actions, a main tool bar, the notice dock, nine recent files, drops of
// configuration files, the title with its modified mark and the last file
// kept between runs. The derived window hands it its configuration-file
// manager and places the actions; every step is a virtual operation so that
// a derived window can replace one link.
class ZvMainWindowExt : public ZvMainWindow
{
    Q_OBJECT

public:
    static constexpr int recentFileCount = 9;

    explicit ZvMainWindowExt(QWidget* parent);

    // Connects the manager and its configuration and builds the notice dock
    // and the actions. Call once; until then the window has no file to act
    // on and every file operation does nothing.
    void setConfigFileManager(IZvConfigFileManager* manager);
    IZvConfigFileManager* configFileManager() const { return m_configFileManager; }

    void initialize(QApplication* app, ZvCommandLineParser* parser, bool skipRestore, bool startUp) override;
    void initialize(QApplication* app, ZvCommandLineParser* parser, bool skipRestore) override;
    // The start-up step: the output folder, then a fixed file ("config"), or
    // the first existing positional file, the file the application sent
    // early, the last file or a new configuration.
    void processCommandLine(ZvCommandLineParser* parser) override;
    void saveWindowState() override;
    void restoreWindowState() override;

    // What the undo stack asks of its window; declared ahead of the window's
    // own steps, which keep their order.
    virtual ZvConfigExtraStatePtr captureExtraState();
    virtual void restoreConfiguration(const QByteArray& snapshot, const ZvConfigExtraStatePtr& extra);
    virtual bool isUndoSuppressed();

    virtual bool isModified();
    virtual void showStatusMessage(const QString& text);
    virtual void enableUpdates(bool on);
    virtual void loadFromData(const QByteArray& data);
    virtual void loadFromDataWithExtra(const QByteArray& data, const ZvConfigExtraStatePtr& extra);
    virtual QByteArray configurationData();
    virtual bool dataQuery();
    virtual ZvStatus loadConfigReporting(const QString& path, bool import);
    virtual ZvStatus loadConfig(const QString& path, bool import);
    // Ends with the manager's extension (letter case aside) and names a
    // readable file.
    virtual bool isAcceptableFile(const QString& path);
    virtual ZvStatus saveConfigStatus();
    virtual ZvStatus afterSave();
    // Refreshes the notices and the modified mark; a call from inside the
    // refresh does nothing.
    virtual void updateModifiedState();
    virtual void refreshNotices();
    virtual void updateActions();
    // Asked before the configuration is replaced or closed: true when the
    // caller may go on.
    virtual bool maybeSave();
    // The notices question before a save or an export; false when the
    // notices block saving or the user declines.
    virtual bool checkNotices(bool exporting);
    // True unless the file changed on disk and the user declines to rewrite it.
    virtual bool checkFileTimestamp();
    virtual void collectNotices(ZvNotices& notices);
    virtual void addNotices(ZvNotices& notices);
    virtual QString noticesText();
    virtual QString openFileFilter();
    virtual QString importFileFilter();
    virtual QString titlePrefix();
    virtual bool recentFilesEnabled();
    virtual bool noticeListEnabled();
    virtual bool noticesBlockSaving();
    virtual bool confirmSaveWithNotices();
    virtual bool reopenLastFile();
    virtual bool undoEnabled();
    virtual bool undoPersistenceEnabled();
    virtual ZvStatus commandLineLoadFinished(const ZvStatus& status);
    virtual void gotoLocation(const ZvLocation* location);
    virtual bool canCreateNew();
    virtual bool canOpen();
    virtual bool canClose();
    virtual bool canImport();
    virtual bool canSave();
    virtual bool canSaveAs();
    virtual bool canExport();
    virtual ZvStatus newConfig();
    virtual ZvStatus openConfig();
    virtual ZvStatus closeConfig();
    virtual ZvStatus importConfig();
    virtual ZvSaveResult saveConfig();
    virtual ZvSaveResult saveConfigAs(bool exporting);
    virtual ZvStatus exportConfig();
    virtual bool pasteConfig(const QString& text);
    virtual bool pasteQuery();
    virtual void startWithNewConfig();

    // The most severe shown notice's type; the empty type (level -1) without
    // notices.
    ZvNoticeType worstNoticeType() const;
    const ZvNotices& notices() const { return m_notices; }

    void addRecentFile(const QString& path);
    void removeRecentFile(const QString& path);
    void updateRecentFileActions();
    void updateWindowTitle();
    void updateUi();
    void clearStatusMessage();
    const QStringList& recentFiles() const { return m_recentFiles; }
    QString lastFileName() const { return m_lastFileName; }

    // The application's request to open a file: remembered until the start-up
    // step has run, opened at once afterwards.
    bool openFileRequest(const QString& path);
    void openFileWithPrompt(const QString& path, bool import);

    // The Windows DPI-change message's work: pending events run, then the
    // window handle reports its screen again so that widgets rescale.
    void handleDpiChanged();

    static QIcon importIcon();
    static QIcon exportIcon();
    static QIcon pasteIcon();
    static QIcon saveAsIcon();
    static QString fileNameOf(const QString& path);
    static QString designFileFilter();

signals:
    void onNoticesUpdated(ZvNotices& notices) const;

protected slots:
    void on_actionResetViewTriggered();
    void on_actionShowAppArgsTriggered() const;
    virtual void on_actionCopyConfigTriggered() const;
    virtual void on_actionPasteConfigTriggered();
    virtual void on_actionDebugFunctionTriggered();
    void on_actionNewConfigTriggered();
    void on_actionOpenConfigTriggered();
    void on_actionCloseConfigTriggered();
    void on_actionImportConfigTriggered();
    void on_actionSaveConfigTriggered();
    void on_actionSaveAsConfigTriggered();
    void on_actionExportConfigTriggered();
    virtual void on_actionOpenContainingFolderTriggered();
    virtual void on_linkActivated(const QString& link);
    virtual void onSaveStarted();
    virtual void onSaveFinished();

private slots:
    void openRecentFile();
    virtual void gotoNotice(const norda::config_toolkit::ZvNotice& notice);

protected slots:
    virtual void onConfigModifiedChanged();
    void commitEdits();

protected:
    // Deleted by its owner as a ZvMainWindow or QWidget, never on its own.
    ~ZvMainWindowExt() override;

    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    QMenu* createPopupMenu() override;

    void createEditMenu();
    void insertRecentFileSection();
    void setRecentFileActionsEnabled(bool enabled);
    void restoreUndoStack();
    void reportFailure(const QString& prefix, const ZvStatus& status);
    void reportSaveResult(const ZvSaveResult& result);
    void showCritical(const QString& text);

    // The path the drop carries when the window takes it; the event is
    // accepted or ignored accordingly.
    QString acceptedDropPath(QDropEvent* event);
    ZvStatus openWithDialog(bool import);
    void addLastSavedWithNotice(ZvNotices& notices);

    ZvConfigurationBase* configuration() const;

    IZvConfigFileManager* m_configFileManager = nullptr;
    QString m_lastFileName;
    bool m_codeGenerationFailed = false;
    // Edits since the save that set m_codeGenerationFailed: with any, "No" to
    // the retry question still asks about the unsaved changes.
    int m_changesSinceFailedSave = 0;
    QAction* m_actionNew = nullptr;
    QAction* m_actionOpen = nullptr;
    QAction* m_actionClose = nullptr;
    QAction* m_actionSave = nullptr;
    QAction* m_actionSaveAs = nullptr;
    QAction* m_actionImport = nullptr;
    QAction* m_actionExport = nullptr;
    QAction* m_actionOpenContainingFolder = nullptr;
    QAction* m_actionToolbar = nullptr;
    QAction* m_actionNoticeList = nullptr;
    QAction* m_actionResetView = nullptr;
    QAction* m_actionShowAppParam = nullptr;
    QAction* m_actionCopyConfig = nullptr;
    QAction* m_actionPasteConfig = nullptr;
    QAction* m_actionDebugFunction = nullptr;
    QToolBar* m_mainToolBar = nullptr;
    ZvNoticeSetView* m_noticeView = nullptr;
    // Created and wired by the snapshot undo stack; null until then.
    ZvUndoStack* m_undoStack = nullptr;
    QMenu* m_editMenu = nullptr;
    ZvNotices m_notices;
    bool m_modifiedUpdateAllowed = true;
    std::array<QAction*, recentFileCount> m_recentFileActions{};
    QAction* m_recentFilesSeparator = nullptr;
    QStringList m_recentFiles;
    bool m_readyToOpen = false;
    QString m_pendingFile;
    QByteArray m_defaultState;

private:
    void createActions();
    void createNoticeDock();
};

} // namespace norda::config_toolkit
