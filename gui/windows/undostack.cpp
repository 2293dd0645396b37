/*
 * Keeps the undo history as snapshots of the whole configuration on top of QUndoStack, whose
 * commands here only carry state. Change notifications go to an open transaction or to
 * recordChange, which ignores them, clears the history, folds them into the top step or pushes a
 * new one. Every index move ends in onIndexChanged, which hands the target state to the host.
 * m_busy is set around the stack's own pushes, clears and restores, so that what they trigger is
 * neither recorded nor restored again. Once loadFromStorage has switched storage on, the history
 * can also be saved to a file.
 */
#include "gui/windows/undostack.h"

#include "codegen/configfilemanager.h"
#include "design/scopedguards.h"
#include "design/undobudget.h"
#include "design/undotexts.h"
#include "gui/windows/configmainwindow.h"
#include "gui/windows/configurationbase.h"
#include "gui/windows/undostorage.h"
#include "gui/windows/undotransaction.h"
#include "queryapi/wholefilewrite.h"
#include "shell/iconcomposition.h"
#include "shell/imageresources.h"
#include "toolkit/logcategories.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace norda::config_toolkit {

namespace {

// Set by the constructor, so a later stack takes the place of an earlier one. The destructor
// resets it only while it still points to the stack being destroyed.
ZvUndoStack *currentUndoStack = nullptr;

// Change ids the stack gives a meaning; all others are the configuration's.
constexpr int ignoredId = -1;
// Makes recordChange reset the history instead of adding a step.
constexpr int clearingId = -400;
// Makes absorb take the new description unconditionally while the step keeps its change id.
constexpr int describingId = -520;
// Makes absorb overwrite the top step's state instead of comparing it.
constexpr int replacingId = -530;
constexpr int openFileId = -810;
constexpr int newFileId = -840;
// Its large magnitude makes it yield in absorb: a step recorded with it takes over the id of a
// later -810 change that leaves the state as it is.
constexpr int modifiedStateId = -9000;

// Kept by the caller in a function-local static: built once.
QIcon onceBuiltIcon(const QString &themeName, const QString &resource)
{
    return themedIcon(themeName, resource);
}

} // namespace

ZvUndoCommand::ZvUndoCommand(ZvUndoStack *stack)
    : m_stack(stack)
{}

ZvUndoCommand::ZvUndoCommand(ZvUndoStack *stack, const QString &text, QByteArray snapshot,
                             ZvConfigExtraStatePtr extraState, int changeId, ZvNoticeType notices)
    : QUndoCommand(text)
    , m_changeId(changeId)
    , m_snapshot(std::move(snapshot))
    , m_extraState(std::move(extraState))
    , m_notices(std::move(notices))
    , m_stack(stack)
{}

bool ZvUndoCommand::absorb(const QString &description, const QByteArray &snapshot, int changeId,
                           const ZvNoticeType &notices, const ZvConfigExtraStatePtr &extraState)
{
    // Without the replacing id, both the bytes and the extra state must match; a difference in
    // either makes the change a step of its own.
    if (changeId == replacingId) {
        m_snapshot = snapshot;
        m_extraState = extraState;
    } else if (m_snapshot != snapshot || !m_stack->fileManager()->isSameExtraState(m_extraState, extraState)) {
        return false;
    }
    // Reached only when the change is folded in, so a rejected change leaves the step's notices
    // alone.
    m_notices = notices;
    if (changeId == describingId) {
        setText(description);
        return true;
    }
    // A text fills an empty one in any case. Otherwise the id nearer to zero wins, provided both
    // have the same sign and both texts are empty or both are not: -810 takes over from -820,
    // while -3 does not take over from 5. Id 0 never wins this way.
    const QString current = text();
    const bool fillsEmpty = current.isEmpty() && !description.isEmpty();
    const bool moreSignificant = current.isEmpty() == description.isEmpty() && changeId != 0
                                 && std::abs(changeId) < std::abs(m_changeId)
                                 && (changeId < 0) == (m_changeId < 0);
    if (fillsEmpty || moreSignificant) {
        setText(description);
        // The replacing id says how the change is applied, so the step keeps its own id for its
        // icon and for later comparisons.
        if (changeId != replacingId)
            m_changeId = changeId;
    }
    return true;
}

bool ZvUndoCommand::write(QDataStream &out) const
{
    // The extra state is not part of the record; a step read back has none.
    return writeUndoStorageRecord(out, {text(), m_snapshot, m_changeId, m_notices.level()});
}

bool ZvUndoCommand::read(QDataStream &in)
{
    ZvUndoStorageRecord record;
    // The fields are filled even when the record is rejected, so the result must be checked before
    // the step is used.
    const bool accepted = readUndoStorageRecord(in, record);
    setText(record.text);
    m_snapshot = record.snapshot;
    m_changeId = record.changeId;
    m_notices = ZvUndoStack::noticeLevelStyle(record.noticeLevel);
    return accepted;
}

QIcon ZvUndoCommand::icon(ZvUndoDirection direction, const ZvNoticeType &notices) const
{
    return composeIcon(changeIcon(direction, m_changeId), QIcon(), notices.icon());
}

QIcon ZvUndoCommand::changeIcon(ZvUndoDirection direction, int changeId)
{
    // The static icons are built at their first request and then reused. An id without a case,
    // such as -9000, shows the plain undo or redo icon.
    switch (changeId) {
    case -850: {
        static const QIcon icon = onceBuiltIcon(QStringLiteral("vrk-paste"), QStringLiteral(":/images/paste"));
        return icon;
    }
    case -840: {
        static const QIcon icon = onceBuiltIcon(QStringLiteral("vrk-new"), QStringLiteral(":/images/new"));
        return icon;
    }
    case -830:
    case -820: {
        static const QIcon icon = onceBuiltIcon(QStringLiteral("vrk-save"), QStringLiteral(":/images/save"));
        return icon;
    }
    case -810: {
        static const QIcon icon = onceBuiltIcon(QStringLiteral("vrk-open"), QStringLiteral(":/images/open"));
        return icon;
    }
    case -800:
        // Follows the colour scheme, so it is built at every call.
        return schemeFollowingIcon(QStringLiteral("vrk-import"), QStringLiteral("import"));
    default:
        return direction == ZvUndoDirection::Redo ? redoIcon() : undoIcon();
    }
}

ZvUndoStack::ZvUndoStack(ZvMainWindowExt *host, IZvConfigFileManager *fileManager, ZvConfigurationBase *configuration)
    : QUndoStack(nullptr)
    , m_host(host)
    , m_fileManager(fileManager)
    , m_configuration(configuration)
    , m_undoMenu(this, ZvUndoDirection::Undo)
    , m_redoMenu(this, ZvUndoDirection::Redo)
{
    currentUndoStack = this;
    // Qt accepts an undo limit only while the stack is empty, so this comes before any push.
    setUndoLimit(undoLimit);
    if (m_configuration) {
        connect(m_configuration, &ZvConfigurationBase::modifiedChanged, this, &ZvUndoStack::onConfigModifiedChanged);
        connect(m_configuration, &ZvConfigurationBase::configurationChanged, this,
                &ZvUndoStack::onConfigurationChanged);
    }
    if (m_fileManager)
        connect(m_fileManager, &IZvConfigFileManager::configFileChanged, this, &ZvUndoStack::onConfigFileChanged);
    // Kept so that the destructor can cut exactly this connection.
    m_indexConnection = connect(this, &QUndoStack::indexChanged, this, &ZvUndoStack::onIndexChanged);
    {
        // Nothing to restore yet: the base state is still empty.
        ZvScopedFlag busy(m_busy);
        clear();
    }
    // setUp leaves the action's text and enabled state to refresh, so refreshMenus has to follow.
    m_undoMenu.setUp();
    m_redoMenu.setUp();
    refreshMenus();
}

ZvUndoStack::~ZvUndoStack()
{
    // The base class destructor clears the stack and may signal an index change, which must not
    // reach onIndexChanged once the members are gone.
    disconnect(m_indexConnection);
    ZvUndoTransaction::abandonOpen();
    if (currentUndoStack == this)
        currentUndoStack = nullptr;
}

ZvUndoStack *ZvUndoStack::instance()
{
    return currentUndoStack;
}

void ZvUndoStack::onConfigurationChanged(const QString &description, int id)
{
    // While a transaction is open, changes are merged into it and do not become steps one by one.
    if (ZvUndoTransaction *transaction = ZvUndoTransaction::openTransaction())
        transaction->mergeInto(description, id);
    else
        commitChange(description, id);
}

void ZvUndoStack::onConfigModifiedChanged()
{
    // The empty text lets a later change that leaves the state the same supply the description.
    onConfigurationChanged(QString(), modifiedStateId);
}

void ZvUndoStack::onConfigFileChanged(const QString &description, int id)
{
    // Without storage, opening or creating a file starts a fresh history. With storage these two
    // are recorded like any other change and can be undone.
    if (!m_storageEnabled && (id == openFileId || id == newFileId))
        resetHistory();
    else
        onConfigurationChanged(description, id);
}

void ZvUndoStack::commitChange(const QString &description, int changeId)
{
    recordChange(description, takeSnapshot(), changeId);
}

QByteArray ZvUndoStack::takeSnapshot() const
{
    if (!m_fileManager)
        return {};
    // A runtime_error on the way becomes an empty snapshot, which recordChange ignores; other
    // exceptions pass through.
    try {
        return m_fileManager->snapshot().value();
    } catch (const std::runtime_error &) {
        return {};
    }
}

void ZvUndoStack::recordChange(const QString &description, const QByteArray &snapshot, int changeId)
{
    // m_busy covers the notifications that a restore itself causes; recording them would turn an
    // undo into a new step.
    if (m_host->isUndoSuppressed() || (m_configuration && m_configuration->isLoading()) || changeId == ignoredId
        || m_busy)
        return;
    // Checked after the guards above, so a suppressed or loading window keeps its history even
    // when a clearing change arrives.
    if (changeId == clearingId || !m_fileManager->isUndoAvailable()) {
        resetHistory();
        return;
    }
    if (snapshot.isEmpty())
        return;
    ZvNoticeType notices = m_host->worstNoticeType();
    // A state with only information notices counts as one without notices.
    if (notices == infoNoticeType())
        notices = ZvNoticeType();
    const ZvConfigExtraStatePtr extra = m_host->captureExtraState();
    ZvUndoCommand *top = topCommand();
    // At the base there is no step to fold into, so a change that leaves the base state as it is
    // gets dropped together with its description.
    if (index() == 0 && snapshot == m_baseSnapshot && m_fileManager->isSameExtraState(m_baseExtraState, extra)) {
        refreshMenus();
        return;
    }
    // The top step is the one just before the index, not the last in the list. Folding into it
    // therefore keeps the steps that can still be redone, while a push deletes them.
    if (top && top->absorb(description, snapshot, changeId, notices, extra)) {
        // A replaced state may be larger than the one it replaces.
        keepWithinBudget();
        refreshMenus();
        return;
    }
    // The push moves the index; with the flag set, onIndexChanged only refreshes the menus and
    // does not restore the state just recorded.
    ZvScopedFlag busy(m_busy);
    const ZvUndoCommand *first = nullptr;
    QByteArray firstSnapshot;
    ZvConfigExtraStatePtr firstExtra;
    ZvNoticeType firstNotices;
    // The oldest step's state is copied now because the push may delete that command. At index 0
    // the push discards all commands as redo steps and the base stays valid, so nothing is
    // remembered.
    if (count() > 0 && index() > 0) {
        first = commandAt(0);
        firstSnapshot = first->snapshot();
        firstExtra = first->extraState();
        firstNotices = first->notices();
    }
    // A state equal to the one before (only the extra state changed) holds
    // no second copy.
    auto *command = new ZvUndoCommand(this, description, sharedWhenEqual(snapshot, snapshotAt(index())), extra,
                                      changeId, notices);
    push(command);
    // Example: with 100 steps, all applied, the push makes 101 and Qt deletes command 0. Its state
    // 1 becomes state 0, and the count is 100 again.
    if (first && commandAt(0) != first) {
        // The undo limit dropped the oldest step: the state after it is the
        // new base.
        m_baseSnapshot = firstSnapshot;
        m_baseExtraState = firstExtra;
        m_baseNotices = firstNotices;
    }
    keepWithinBudget();
    // The budget leaves at least one step to undo, which is this one, so the pointer is still
    // valid.
    emit newUndoCommandCreated(command);
}

void ZvUndoStack::keepWithinBudget()
{
    // The base state first, then the state after each command: dropping the
    // k oldest commands drops the first k states.
    QList<QByteArray> snapshots{m_baseSnapshot};
    snapshots.reserve(count() + 1);
    for (int i = 0; i < count(); ++i)
        snapshots.append(commandAt(i)->snapshot());
    // At least one step stays to undo, and the current state stays.
    const int dropped = oldestSnapshotsPastBudget(snapshots, m_byteBudget, index() - 1);
    if (dropped == 0)
        return;
    ZvScopedFlag busy(m_busy);
    // The state after the last dropped step is the new base.
    const ZvUndoCommand *newBase = commandAt(dropped - 1);
    // With three steps dropped, command 2 holds state 3, which becomes state 0. It is copied
    // before the removal takes that command off the stack.
    m_baseSnapshot = newBase->snapshot();
    m_baseExtraState = newBase->extraState();
    m_baseNotices = newBase->notices();
    removeOldestUndoSteps(*this, dropped);
    logUndoStepsDropped(QStringLiteral("configuration"), m_byteBudget, dropped, count(), snapshots.mid(dropped));
}

void ZvUndoStack::resetHistory()
{
    // A reset asked for in the middle of a push or a restore is ignored, as the stack must not be
    // emptied under the running operation.
    if (m_busy)
        return;
    ZvScopedFlag busy(m_busy);
    clear();
    m_baseSnapshot = takeSnapshot();
    m_baseExtraState = m_host->captureExtraState();
    m_baseNotices = m_host->worstNoticeType();
}

void ZvUndoStack::onIndexChanged(int idx)
{
    // Sent before the restore, so listeners still find the old configuration. A move from 5 to 3
    // sends (5, 3); the last index is kept up to date for busy moves too, so that the next pair is
    // right.
    emit undoStackIndexChanging(m_lastIndex, idx);
    m_lastIndex = idx;
    if (m_busy) {
        refreshMenus();
        return;
    }
    ZvScopedFlag busy(m_busy);
    // Runs with the busy flag set, so the change notifications it causes do not come back as new
    // steps.
    m_host->restoreConfiguration(snapshotAt(idx), extraStateAt(idx));
    if (m_storageEnabled) {
        // A state read from storage takes the form the reloaded
        // configuration serialises to; bytes that did not change keep their
        // buffer, which an equal neighbour may share.
        QByteArray fresh = takeSnapshot();
        if (idx == 0)
            m_baseSnapshot = sharedWhenEqual(std::move(fresh), m_baseSnapshot);
        else if (ZvUndoCommand *command = commandAt(idx - 1))
            command->m_snapshot = sharedWhenEqual(std::move(fresh), command->m_snapshot);
    }
    refreshMenus();
}

void ZvUndoStack::goToIndex(int index, const QString &message)
{
    // setIndex restores the state before it returns, so the message has to be shown first. If the
    // stack already stands at that index, nothing is restored.
    m_host->showStatusMessage(message);
    setIndex(index);
    m_host->clearStatusMessage();
}

void ZvUndoStack::refreshMenus()
{
    m_undoMenu.refresh();
    m_redoMenu.refresh();
}

void ZvUndoStack::addToToolBarAndMenu(QToolBar *toolBar, QMenu *menu)
{
    m_undoMenu.placeIn(toolBar, menu);
    m_redoMenu.placeIn(toolBar, menu);
}

ZvUndoCommand *ZvUndoStack::commandAt(int position) const
{
    // The cast holds only as long as nothing but ZvUndoCommand is pushed. Qt returns null for a
    // position out of range, and so does this.
    return static_cast<ZvUndoCommand *>(const_cast<QUndoCommand *>(command(position)));
}

ZvUndoCommand *ZvUndoStack::topCommand() const
{
    return index() > 0 ? commandAt(index() - 1) : nullptr;
}

QByteArray ZvUndoStack::snapshotAt(int state) const
{
    // The base state has no command and is kept in members. A state out of range finds no command
    // and gives an empty array.
    if (state == 0)
        return m_baseSnapshot;
    const ZvUndoCommand *command = commandAt(state - 1);
    return command ? command->snapshot() : QByteArray();
}

ZvConfigExtraStatePtr ZvUndoStack::extraStateAt(int state) const
{
    if (state == 0)
        return m_baseExtraState;
    const ZvUndoCommand *command = commandAt(state - 1);
    // Null stands both for a state without extra state and for a state that does not exist.
    return command ? command->extraState() : ZvConfigExtraStatePtr();
}

ZvNoticeType ZvUndoStack::noticesAt(int state) const
{
    if (state == 0)
        return m_baseNotices;
    const ZvUndoCommand *command = commandAt(state - 1);
    return command ? command->notices() : ZvNoticeType();
}

const ZvNoticeType &ZvUndoStack::noticeLevelStyle(int level)
{
    return noticeTypeOfLevel(level);
}

bool ZvUndoStack::saveToStorage()
{
    // Storage that is switched off counts as success, so a caller sees false only when saving was
    // due and did not work.
    if (!m_storageEnabled)
        return true;
    const QString path = undoStorageFilePath();
    if (path.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written whole: a crash or a full disk leaves the previous history.
    QByteArray bytes;
    {
        // Serialised into memory first, so a failure here returns before the file is touched.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QDataStream out(&buffer);
        if (!writeStorage(out) || out.status() != QDataStream::Ok)
            return false;
    }
    // Snapshots hold the whole configuration, so only the owner may read or write the file.
    QFile::Permissions privateFile = QFile::ReadOwner | QFile::WriteOwner;
    const varentek::lvx::lvxqueryapi::WholeFileResult result =
        varentek::lvx::lvxqueryapi::writeWholeFile(path, bytes, {privateFile, std::nullopt, {}});
    if (!result.ok())
        qCWarning(varentek::lvx::shared_toolkit::loggingCategoryLocal) << result.describe(path);
    return result.ok();
}

bool ZvUndoStack::writeStorage(QDataStream &out)
{
    ZvUndoStorage storage;
    storage.configuratorIdentifier = undoConfiguratorIdentifier();
    storage.storageType = undoStorageType();
    storage.written = QDateTime::currentDateTime();
    // Stored along with all steps, including those still to be redone, so that loading can return
    // to the middle of the history.
    storage.index = index();
    storage.baseSnapshot = m_baseSnapshot;
    storage.baseNoticeLevel = m_baseNotices.level();
    storage.configFilePath = m_fileManager->configFilePath();
    for (int i = 0; i < count(); ++i) {
        const ZvUndoCommand *command = commandAt(i);
        storage.records.append({command->text(), command->snapshot(), command->changeId(), command->notices().level()});
    }
    return writeUndoStorage(out, storage);
}

bool ZvUndoStack::loadFromStorage()
{
    // Switched on before anything can fail, so a first run without a file can still save its
    // history later.
    m_storageEnabled = true;
    // readStorage pushes onto what is there, so the stack must be empty. This also captures the
    // extra state that the loaded base will keep.
    resetHistory();
    QFile file(undoStorageFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    const bool read = readStorage(in);
    file.close();
    if (!read || in.status() != QDataStream::Ok) {
        // Drops whatever was already pushed and takes the current configuration as the base.
        resetHistory();
        return false;
    }
    return true;
}

ZvStatus ZvUndoStack::checkRestorable(const ZvUndoStorage &storage) const
{
    // The paths are compared as plain text, so the same file under another spelling counts as a
    // different one.
    if (storage.configFilePath != m_fileManager->configFilePath())
        return failureStatus(
            QStringLiteral("It was recorded on another configuration file (%1).").arg(storage.configFilePath));
    // Commands read back have no extra state; the base keeps the current one.
    const bool atBase = storage.index == 0;
    // Index 4 means four applied steps, so the current state is in record 3; index 0 means the
    // base.
    const QByteArray &snapshot = atBase ? storage.baseSnapshot : storage.records.at(storage.index - 1).snapshot;
    if (!m_fileManager->isStateRestorable(snapshot, atBase ? m_baseExtraState : ZvConfigExtraStatePtr()))
        return failureStatus(QStringLiteral("Its current state cannot be restored."));
    return successStatus();
}

bool ZvUndoStack::readStorage(QDataStream &in)
{
    // The whole file is checked before the stack takes any of it.
    ZvResultOrError<ZvUndoStorage> read = readUndoStorage(in, undoStorageType(), undoLimit);
    if (!read.hasValue()) {
        qCWarning(varentek::lvx::shared_toolkit::loggingCategoryLocal)
            << "UndoStack not loaded:" << read.status().message();
        return false;
    }
    ZvUndoStorage storage = std::move(read).value();
    if (const ZvStatus restorable = checkRestorable(storage); !restorable.isSuccess()) {
        qCWarning(varentek::lvx::shared_toolkit::loggingCategoryLocal)
            << "UndoStack not loaded:" << restorable.message();
        return false;
    }
    {
        // Each push signals an index change; without the flag every loaded state would be restored
        // in turn.
        ZvScopedFlag busy(m_busy);
        m_baseSnapshot = storage.baseSnapshot;
        m_baseNotices = noticeLevelStyle(storage.baseNoticeLevel);
        // The file holds every state whole: equal neighbours share one
        // buffer again, as when they were recorded.
        QByteArray previous = m_baseSnapshot;
        for (const ZvUndoStorageRecord &record : std::as_const(storage.records)) {
            previous = sharedWhenEqual(record.snapshot, previous);
            // The extra state stays null, since the file does not hold it.
            push(new ZvUndoCommand(this, record.text, previous, {}, record.changeId,
                                   noticeLevelStyle(record.noticeLevel)));
        }
    }
    // The stack stands at its last step after the pushes; at that index a
    // setIndex would not signal, so the state is restored directly.
    if (storage.index == count())
        onIndexChanged(storage.index);
    else
        setIndex(storage.index);
    // Done only once the index is in place, because the number of steps that may be dropped is
    // worked out from it.
    keepWithinBudget();
    qCDebug(varentek::lvx::shared_toolkit::loggingCategoryLocal)
        << "UndoStack loaded. DateTime:" << storage.written.toString(Qt::TextDate)
        << " ConfiguratorIdentifier:" << storage.configuratorIdentifier << " Type:" << storage.storageType
        << " Version:" << storage.version << " count:" << storage.records.size() << " index:" << storage.index;
    return true;
}

} // namespace norda::config_toolkit
