/*
 * Runs the life of one design file, from creating or opening through saving to closing, and ties
 * it to an undo stack. The stack also records whether the design is modified: a save marks it
 * clean, and opening or closing empties it. Reading, writing and closing the design itself go
 * through loadFile, createFile, saveFile and closeDesign. An open design is closed before another
 * takes its place, and the file name is set only after the new one has loaded, so an empty name
 * means no design is open.
 */
#include "design/filemanager.h"

#include "design/filemanageruserprompts.h"
#include "design/keyboardfocus.h"
#include "design/scopedguards.h"
#include "design/undotexts.h"
#include "foundation/designdata.h"
#include "queryapi/filehelpers.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QThread>
#include <QUndoStack>

namespace norda::config_toolkit {
namespace {

// QUndoStack takes a limit of 0 as unlimited, so 1 is the smallest it can keep. isUndoEnabled
// therefore tests for more than 1.
constexpr int disabledUndoLimit = 1;
// An upper bound: the undo byte budget of the design commands may keep fewer.
constexpr int enabledUndoLimit = 500;

} // namespace

ZvFileManager::ZvFileManager(IZvFileManagerUserPrompts *prompts, QUndoStack *undoStack, QObject *parent,
                             bool reportsOwnModifications)
    : QObject(parent)
    , m_prompts(prompts)
    , m_undoStack(undoStack)
    , m_reportsOwnModifications(reportsOwnModifications)
{
    // Prompts and stack become children of the manager, which deletes them with itself; the caller
    // must not delete them.
    m_prompts->setParent(this);
    m_undoStack->setParent(this);
    m_undoStack->setUndoLimit(disabledUndoLimit);
    connect(m_undoStack, &QUndoStack::cleanChanged, this, &ZvFileManager::isFileModifiedChanged);
    // Without reports of its own, the manager takes each move of the undo index as a modification.
    if (!m_reportsOwnModifications)
        connect(m_undoStack, &QUndoStack::indexChanged, this, &ZvFileManager::fileModified);
}

ZvFileManager::~ZvFileManager() = default;

QAction *ZvFileManager::createUndoAction(QObject *parent)
{
    QAction *action = m_undoStack->createUndoAction(parent, undoTitle());
    action->setIcon(undoIcon());
    action->setShortcuts(QKeySequence::Undo);
    action->setStatusTip(undoActionTip());
    return action;
}

// The action has no parent, so the caller must take ownership of it.
QAction *ZvFileManager::createUndoAction()
{
    return createUndoAction(nullptr);
}

QAction *ZvFileManager::createRedoAction(QObject *parent)
{
    QAction *action = m_undoStack->createRedoAction(parent, redoTitle());
    action->setIcon(redoIcon());
    action->setShortcuts(QKeySequence::Redo);
    action->setStatusTip(redoActionTip());
    return action;
}

QAction *ZvFileManager::createRedoAction()
{
    return createRedoAction(nullptr);
}

// True means that no design is open afterwards, also when none was before. The cancelled flag is
// set only by the user's Cancel; a failed save or a refused closeDesign returns false with it
// unset. An answer other than Yes or Cancel closes without saving.
bool ZvFileManager::closeFile(bool allowDiscard, bool force, bool *cancelled)
{
    if (cancelled)
        *cancelled = false;
    if (m_fileName.isEmpty())
        return true;
    // Comes before the check for modifications, so that an edit it brings to an end is still
    // counted.
    settleKeyboardFocus();
    if (!force && isModified()) {
        const int answer = m_prompts->promptUserShouldSaveModifiedFiles(allowDiscard);
        if (answer == ZvPromptButton::Yes) {
            const ZvScopedFlag closing(m_savingToClose);
            if (!save(true))
                return false;
        } else if (answer == ZvPromptButton::Cancel) {
            if (cancelled)
                *cancelled = true;
            return false;
        }
    }
    if (!closeDesign())
        return false;
    clearUndoStack();
    setFileName(QString());
    return true;
}

bool ZvFileManager::openFile(const QString &filename)
{
    // Kept now because closeFile empties m_fileName.
    const QString previous = m_fileName;
    // The name as typed, unless Qt would take it for a resource path.
    QString path = varentek::lvx::lvxqueryapi::userFilePath(filename);
    const bool closed = closeFile(true, false);
    // Gives a server that is ending its session on the same design a moment
    // before it is joined again.
    if (path == previous)
        QThread::msleep(10);
    if (!closed)
        return false;

    bool opened = false;
    if (QFileInfo::exists(path)) {
        opened = loadFile(path);
    } else {
        std::unique_ptr<ZvOpenNewFileData> data = newDesignData(path);
        if (data && data->result == ZvOpenNewFileData::accepted) {
            // createFile decides the final path, and an empty one means failure. By then the
            // former design is already closed, so a failure leaves none open.
            path = createFile(std::move(data));
            opened = !path.isEmpty();
        }
    }
    if (opened) {
        clearUndoStack();
        setFileName(path);
    }
    return opened;
}

bool ZvFileManager::newFile(const std::function<void(const QString &)> &callback)
{
    // The data are asked for before the current design is closed, so declining here leaves it
    // open.
    std::unique_ptr<ZvOpenNewFileData> data = newDesignData(QString());
    if (!data || data->result != ZvOpenNewFileData::accepted)
        return false;
    callback(data->path);
    if (!closeFile(true, false))
        return false;
    const QString path = createFile(std::move(data));
    if (path.isEmpty())
        return false;
    clearUndoStack();
    setFileName(path);
    return true;
}

bool ZvFileManager::openWithPrompt(const std::function<void(const QString &)> &callback)
{
    const QString path = m_prompts->promptForDesignFileToOpen();
    if (path.isEmpty())
        return false;
    callback(path);
    return openFile(path);
}

bool ZvFileManager::save(bool force)
{
    settleKeyboardFocus();
    const bool saved = saveFile(true, force);
    if (saved)
        m_undoStack->setClean();
    return saved;
}

// Also makes the design's folder the current directory of the process, so /work/a.x gives /work.
// Closing passes an empty name and leaves the directory unchanged.
void ZvFileManager::setFileName(const QString &name)
{
    m_fileName = name;
    if (!name.isEmpty()) {
        QDir folder(name);
        folder.cdUp();
        QDir::setCurrent(folder.path());
    }
    emit filenameChanged(m_fileName);
}

// QUndoStack::clear emits indexChanged, so the signal is disconnected meanwhile; otherwise opening
// or closing a design would be announced as a modification.
void ZvFileManager::clearUndoStack()
{
    if (!m_reportsOwnModifications)
        disconnect(m_undoStack, &QUndoStack::indexChanged, this, &ZvFileManager::fileModified);
    m_undoStack->clear();
    if (!m_reportsOwnModifications)
        connect(m_undoStack, &QUndoStack::indexChanged, this, &ZvFileManager::fileModified);
}

bool ZvFileManager::isModified() const
{
    return !m_undoStack->isClean();
}

bool ZvFileManager::isUndoEnabled() const
{
    return m_undoStack->undoLimit() > disabledUndoLimit;
}

// QUndoStack accepts a new limit only while it is empty, so this must be called before the first
// command is pushed.
void ZvFileManager::enableUndo()
{
    m_undoStack->setUndoLimit(enabledUndoLimit);
}

} // namespace norda::config_toolkit
