#pragma once

#include "codegen/configfilevalues.h"
#include "design/undobudget.h"
#include "foundation/records/noticetype.h"
#include "foundation/status.h"
#include "gui/windows/undohistorymenu.h"

#include <QByteArray>
#include <QIcon>
#include <QMetaType>
#include <QString>
#include <QUndoCommand>
#include <QUndoStack>

class QDataStream;
class QMenu;
class QToolBar;

namespace norda::config_toolkit {

class IZvConfigFileManager;
class ZvConfigurationBase;
class ZvMainWindowExt;
class ZvUndoStack;
struct ZvUndoStorage;

// One step of the snapshot history: the whole configuration after the
// change. Undo and redo do nothing; the stack restores states itself.
class ZvUndoCommand : public QUndoCommand
{
public:
    explicit ZvUndoCommand(ZvUndoStack *stack);
    ZvUndoCommand(ZvUndoStack *stack, const QString &text, QByteArray snapshot, ZvConfigExtraStatePtr extraState,
                  int changeId, ZvNoticeType notices);

    int id() const override { return 0; }

    // Folds a change that leaves this step's state as it is (or, with id
    // -530, replaces the state) into this step: the notices follow, and the
    // more significant description wins. False when the change is a new step.
    bool absorb(const QString &description, const QByteArray &snapshot, int changeId, const ZvNoticeType &notices,
                const ZvConfigExtraStatePtr &extraState);

    bool write(QDataStream &out) const;
    bool read(QDataStream &in);

    // The change's icon with a badge for the notices of the state it leads to.
    QIcon icon(ZvUndoDirection direction, const ZvNoticeType &notices) const;
    static QIcon changeIcon(ZvUndoDirection direction, int changeId);

    int changeId() const { return m_changeId; }
    const QByteArray &snapshot() const { return m_snapshot; }
    const ZvConfigExtraStatePtr &extraState() const { return m_extraState; }
    const ZvNoticeType &notices() const { return m_notices; }

private:
    friend class ZvUndoStack;

    int m_changeId = -1;
    QByteArray m_snapshot;
    ZvConfigExtraStatePtr m_extraState;
    ZvNoticeType m_notices;
    ZvUndoStack *m_stack;
};

// The undo history of the configuration main window. Every step is a
// snapshot of the configuration taken after a change; undoing or redoing
// hands the target state's snapshot back to the window. The stack listens to
// the configuration's change notifications and decides whether a change is
// a new step, folds into the top one or clears the history.
class ZvUndoStack : public QUndoStack
{
    Q_OBJECT

public:
    // An upper bound: the undo byte budget may keep fewer.
    static constexpr int undoLimit = 100;
    static constexpr int historyMenuSize = 20;

    ZvUndoStack(ZvMainWindowExt *host, IZvConfigFileManager *fileManager, ZvConfigurationBase *configuration);
    ~ZvUndoStack() override;

    // The most recently constructed stack; null once a stack is destroyed.
    static ZvUndoStack *instance();

    // Snapshots the configuration and records it.
    void commitChange(const QString &description, int changeId);
    void recordChange(const QString &description, const QByteArray &snapshot, int changeId);
    // Empties the history; the current configuration becomes the base state.
    void resetHistory();
    // Empty when the manager cannot give one.
    QByteArray takeSnapshot() const;
    // Moves to state `index`, showing `message` while the state is restored.
    void goToIndex(int index, const QString &message);
    void refreshMenus();
    // Either may be null.
    void addToToolBarAndMenu(QToolBar *toolBar, QMenu *menu);

    // Both do nothing until loadFromStorage has switched storage on for good.
    bool saveToStorage();
    bool loadFromStorage();
    bool writeStorage(QDataStream &out);
    bool readStorage(QDataStream &in);

    ZvUndoCommand *commandAt(int position) const;
    ZvUndoCommand *topCommand() const;
    // State 0 is the base, state i the one after command i - 1.
    QByteArray snapshotAt(int state) const;
    ZvConfigExtraStatePtr extraStateAt(int state) const;
    ZvNoticeType noticesAt(int state) const;
    static const ZvNoticeType &noticeLevelStyle(int level);

    ZvMainWindowExt *host() const { return m_host; }
    IZvConfigFileManager *fileManager() const { return m_fileManager; }
    bool isStorageEnabled() const { return m_storageEnabled; }
    // What the snapshots may hold: the undo byte budget unless set smaller
    // (tests do, so that a history past it is small).
    void setByteBudget(qint64 bytes) { m_byteBudget = bytes; }
    qint64 byteBudget() const { return m_byteBudget; }
    ZvUndoHistoryMenu &undoHistory() { return m_undoMenu; }
    ZvUndoHistoryMenu &redoHistory() { return m_redoMenu; }

signals:
    void newUndoCommandCreated(norda::config_toolkit::ZvUndoCommand *new_command);
    void undoStackIndexChanging(int oldIdx, int newIdx);

private slots:
    void onIndexChanged(int idx);
    void onConfigFileChanged(const QString &description, int id);
    void onConfigurationChanged(const QString &description, int id);
    void onConfigModifiedChanged();

private:
    // Whether a read history may replace this one: not when it was recorded
    // on another configuration file or its current state cannot be restored.
    ZvStatus checkRestorable(const ZvUndoStorage &storage) const;
    // Drops the oldest steps while the snapshots hold more than the undo
    // byte budget; the current state and one step to undo always stay.
    void keepWithinBudget();

    ZvMainWindowExt *m_host;
    IZvConfigFileManager *m_fileManager;
    ZvConfigurationBase *m_configuration;
    QByteArray m_baseSnapshot;
    qint64 m_byteBudget = undoHistoryByteBudget;
    ZvConfigExtraStatePtr m_baseExtraState;
    ZvNoticeType m_baseNotices;
    bool m_busy = false;
    bool m_storageEnabled = false;
    ZvUndoHistoryMenu m_undoMenu;
    ZvUndoHistoryMenu m_redoMenu;
    int m_lastIndex = 0;
    QMetaObject::Connection m_indexConnection;
};

} // namespace norda::config_toolkit

Q_DECLARE_METATYPE(norda::config_toolkit::ZvUndoCommand *)
