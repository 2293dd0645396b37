/*
 * Checks the rules by which a file manager opens, creates, saves and closes a design, using
 * scripted answers in place of dialogs and real files. The prompts and the recording manager write
 * to one shared call list, so a test can compare the exact order of questions and document
 * operations. Tests set the answers and results first, often clear the list, then make one call
 * and check the list, the file name, the modified state and the signals. Modification is driven
 * through the undo stack, whose clean state decides whether a save question is needed.
 */
#include "design/filemanager.h"
#include "design/filemanageruserprompts.h"
#include "foundation/designdata.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace norda::config_toolkit {
namespace {

class ScriptedFilePrompts : public IZvFileManagerUserPrompts
{
public:
    // The flag is logged as a digit, so "save?1" means that the question was asked with discarding
    // allowed.
    int promptUserShouldSaveModifiedFiles(bool allowDiscard) override
    {
        calls.append(QStringLiteral("save?%1").arg(allowDiscard));
        return saveAnswer;
    }
    // pathToOpen is empty unless a test sets it, which acts as a cancelled file dialog.
    QString promptForDesignFileToOpen() override
    {
        calls.append(QStringLiteral("open?"));
        return pathToOpen;
    }

    int saveAnswer = QMessageBox::No;
    QString pathToOpen;
    QStringList calls;
};

// Records the document operations and answers as told.
class RecordingFileManager : public ZvFileManager
{
public:
    // The manager gets a fresh undo stack, while the prompts are kept in a member as well so that
    // the overrides can write to the same call list.
    explicit RecordingFileManager(ScriptedFilePrompts *prompts, bool reportsOwnModifications = false)
        : ZvFileManager(prompts, new QUndoStack, nullptr, reportsOwnModifications)
        , prompts(prompts)
    {}

    // Logs just the file name, so the expected lists don't depend on the random temporary folder.
    bool loadFile(const QString &path) override
    {
        prompts->calls.append("load " + QFileInfo(path).fileName());
        return loadResult;
    }
    // A given path is kept, while an empty one, as for a new file, is replaced by newPath. The log
    // shows the path as it was passed in, so a new file appears as "data " with nothing after the
    // space.
    std::unique_ptr<ZvOpenNewFileData> newDesignData(const QString &path) override
    {
        prompts->calls.append("data " + QFileInfo(path).fileName());
        return std::make_unique<ZvDesignData>(dataResult, path.isEmpty() ? newPath : path, QStringList{"A"},
                                              QStringList{});
    }
    // Success is signalled by the path of the created file and failure by an empty string.
    QString createFile(std::unique_ptr<ZvOpenNewFileData> data) override
    {
        prompts->calls.append("create " + QFileInfo(data->path).fileName());
        return createResult ? data->path : QString();
    }
    bool closeDesign() override
    {
        prompts->calls.append("unload");
        return unloadResult;
    }
    // Both flags are logged as digits: "saveFile 1 1" is a forced save with code generation.
    bool saveFile(bool generateCode, bool force) override
    {
        prompts->calls.append(QStringLiteral("saveFile %1 %2").arg(generateCode).arg(force));
        return saveResult;
    }

    // An empty command changes no data but takes the undo stack off its clean index.
    void modify() { undoStack()->push(new QUndoCommand); }

    ScriptedFilePrompts *prompts;
    bool loadResult = true;
    int dataResult = ZvOpenNewFileData::accepted;
    QString newPath;
    bool createResult = true;
    bool unloadResult = true;
    bool saveResult = true;
};

class FileManagerBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        existing = folder.filePath("existing.norda");
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir folder;
    QString existing;
    // Has to stand before the manager, whose initialiser uses it.
    ScriptedFilePrompts *prompts = new ScriptedFilePrompts;
    RecordingFileManager manager{prompts};
};

TEST_F(FileManagerBase, CloseFileFollowsTheAnswerToTheSaveQuestion)
{
    struct Case
    {
        const char *name;
        bool modified;
        bool force;
        int answer;
        bool saveResult;
        bool expectedResult;
        bool expectedCancelled;
        QStringList expectedCalls;
    };
    // The first two cases answer Yes on purpose: were the question asked after all, "save?1" and a
    // save would show up in the calls.
    const Case cases[] = {
        {"unmodified closes without asking", false, false, QMessageBox::Yes, true, true, false, {"unload"}},
        {"forced closes without asking", true, true, QMessageBox::Yes, true, true, false, {"unload"}},
        {"yes saves, then closes", true, false, QMessageBox::Yes, true, true, false,
         {"save?1", "saveFile 1 1", "unload"}},
        {"yes with a failing save stays open", true, false, QMessageBox::Yes, false, false, false,
         {"save?1", "saveFile 1 1"}},
        {"cancel stays open", true, false, QMessageBox::Cancel, true, false, true, {"save?1"}},
        {"no discards", true, false, QMessageBox::No, true, true, false, {"save?1", "unload"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own manager, as a case that stays open would otherwise pass its name
        // and modification on to the next.
        ScriptedFilePrompts *casePrompts = new ScriptedFilePrompts;
        RecordingFileManager caseManager(casePrompts);
        caseManager.setFileName(existing);
        if (c.modified) {
            caseManager.modify();
        }
        casePrompts->saveAnswer = c.answer;
        caseManager.saveResult = c.saveResult;
        casePrompts->calls.clear();
        // Starts as true, so a false afterwards proves that closeFile() writes the value even when
        // nothing was cancelled.
        bool cancelled = true;
        EXPECT_EQ(caseManager.closeFile(true, c.force, &cancelled), c.expectedResult);
        EXPECT_EQ(cancelled, c.expectedCancelled);
        EXPECT_EQ(casePrompts->calls, c.expectedCalls);
        EXPECT_EQ(caseManager.fileName().isEmpty(), c.expectedResult);
        // Only a refused close keeps the modification. With a failing save, modified is true and
        // the result false, so the design stays modified; with No, the result is true and the
        // change is gone.
        EXPECT_EQ(caseManager.isModified(), c.modified && !c.expectedResult);
    }
}

TEST_F(FileManagerBase, CloseFileWithoutAnOpenFileDoesNothing)
{
    // Closing with nothing open counts as success, but it must not announce a name change that
    // didn't happen.
    QSignalSpy names(&manager, &ZvFileManager::filenameChanged);
    EXPECT_TRUE(manager.closeFile(true, false));
    EXPECT_TRUE(prompts->calls.isEmpty());
    EXPECT_EQ(names.count(), 0);
}

TEST_F(FileManagerBase, OpenFileLoadsExistingFilesAndCreatesMissingOnes)
{
    struct Case
    {
        const char *name;
        QString path;
        int dataResult;
        bool createResult;
        bool expected;
        QStringList expectedCalls;
    };
    const QString missing = folder.filePath("missing.norda");
    // The missing path goes through two steps: data is asked for first, and result 0 ends the
    // attempt before createFile() is reached.
    const Case cases[] = {
        {"existing loads", existing, 1, true, true, {"load existing.norda"}},
        {"missing creates", missing, 1, true, true, {"data missing.norda", "create missing.norda"}},
        {"missing, data declined", missing, 0, true, false, {"data missing.norda"}},
        {"missing, create fails", missing, 1, false, false, {"data missing.norda", "create missing.norda"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFilePrompts *casePrompts = new ScriptedFilePrompts;
        RecordingFileManager caseManager(casePrompts);
        caseManager.dataResult = c.dataResult;
        caseManager.createResult = c.createResult;
        QSignalSpy names(&caseManager, &ZvFileManager::filenameChanged);
        EXPECT_EQ(caseManager.openFile(c.path), c.expected);
        EXPECT_EQ(casePrompts->calls, c.expectedCalls);
        EXPECT_EQ(caseManager.fileName(), c.expected ? c.path : QString());
        // No file was open before, so a failed attempt has nothing to close and announces no name.
        EXPECT_EQ(names.count(), c.expected ? 1 : 0);
        if (c.expected) {
            // A successful open makes the design's folder the current directory. Canonical paths
            // are compared because the temporary folder may be reached through a symbolic link.
            EXPECT_EQ(QDir::current().canonicalPath(), QDir(folder.path()).canonicalPath());
        }
    }
}

TEST_F(FileManagerBase, AFailedOpenAfterAClosedFileLeavesNoneOpen)
{
    ASSERT_TRUE(manager.openFile(existing));
    manager.dataResult = 0;
    // Attached after the first open, so the single signal counted is the one for the closed file,
    // with an empty name. The old design isn't brought back when the new one is declined.
    QSignalSpy names(&manager, &ZvFileManager::filenameChanged);
    EXPECT_FALSE(manager.openFile(folder.filePath("other.norda")));
    EXPECT_TRUE(manager.fileName().isEmpty());
    ASSERT_EQ(names.count(), 1);
    EXPECT_EQ(names.at(0).at(0).toString(), QString());
}

TEST_F(FileManagerBase, NewFileHandsThePathOutBeforeTheSaveQuestion)
{
    manager.setFileName(existing);
    manager.modify();
    manager.newPath = folder.filePath("new.norda");
    prompts->calls.clear();
    QStringList order;
    EXPECT_TRUE(manager.newFile([&](const QString &path) { prompts->calls.append("callback " + QFileInfo(path).fileName()); }));
    // The data and the callback come before the save question, so the callback runs while the old
    // design is still open. The default answer No then discards the change, and the new file is
    // created only after the unload.
    EXPECT_EQ(prompts->calls,
              QStringList({"data ", "callback new.norda", "save?1", "unload", "create new.norda"}));
    EXPECT_EQ(manager.fileName(), manager.newPath);
    EXPECT_FALSE(manager.isModified());
}

TEST_F(FileManagerBase, OpenWithPromptOpensTheChosenPathOnly)
{
    QStringList seen;
    // Without a chosen path the call returns false and the callback isn't run.
    EXPECT_FALSE(manager.openWithPrompt([&](const QString &path) { seen.append(path); }));
    EXPECT_TRUE(seen.isEmpty());
    prompts->pathToOpen = existing;
    EXPECT_TRUE(manager.openWithPrompt([&](const QString &path) { seen.append(path); }));
    EXPECT_EQ(seen, QStringList{existing});
    EXPECT_EQ(manager.fileName(), existing);
}

TEST_F(FileManagerBase, SaveMarksTheStackCleanOnlyWhenSaved)
{
    manager.modify();
    manager.saveResult = false;
    EXPECT_FALSE(manager.save(false));
    EXPECT_TRUE(manager.isModified());
    manager.saveResult = true;
    // Attached after the failed save, so the one change counted is the switch to unmodified by the
    // successful save.
    QSignalSpy modifiedChanged(&manager, &ZvFileManager::isFileModifiedChanged);
    EXPECT_TRUE(manager.save(false));
    EXPECT_FALSE(manager.isModified());
    EXPECT_EQ(modifiedChanged.count(), 1);
}

TEST_F(FileManagerBase, ClearingTheStackNeverReportsAModification)
{
    QSignalSpy modified(&manager, &ZvFileManager::fileModified);
    manager.modify();
    EXPECT_EQ(modified.count(), 1);
    // Clearing also alters the stack, yet only a push may count as a modification, so the count
    // stays at 1.
    manager.clearUndoStack();
    EXPECT_EQ(modified.count(), 1);
    manager.modify();
    EXPECT_EQ(modified.count(), 2);

    ScriptedFilePrompts *ownPrompts = new ScriptedFilePrompts;
    // With reportsOwnModifications set, a push on the stack no longer emits fileModified.
    RecordingFileManager own(ownPrompts, true);
    QSignalSpy ownModified(&own, &ZvFileManager::fileModified);
    own.modify();
    EXPECT_EQ(ownModified.count(), 0);
}

TEST_F(FileManagerBase, UndoIsOffUntilEnabledAndActionsCarryTheirTexts)
{
    EXPECT_FALSE(manager.isUndoEnabled());
    manager.enableUndo();
    EXPECT_TRUE(manager.isUndoEnabled());
    // The created actions are handed to the caller, so the test has to delete them.
    std::unique_ptr<QAction> undo(manager.createUndoAction());
    std::unique_ptr<QAction> redo(manager.createRedoAction());
    EXPECT_EQ(undo->text(), "&Undo");
    EXPECT_EQ(undo->statusTip(), "Undo action.");
    EXPECT_EQ(redo->statusTip(), "Redo action.");
    EXPECT_FALSE(undo->icon().isNull());
    EXPECT_EQ(undo->shortcuts(), QKeySequence::keyBindings(QKeySequence::Undo));
    // The action follows the stack: disabled while there is nothing to undo, enabled by the first
    // push.
    EXPECT_FALSE(undo->isEnabled());
    manager.modify();
    EXPECT_TRUE(undo->isEnabled());
}

TEST_F(FileManagerBase, SetFileNameAnnouncesEveryCallAndKeepsTheFolderForAnEmptyName)
{
    QSignalSpy names(&manager, &ZvFileManager::filenameChanged);
    manager.setFileName(existing);
    // Setting the same name again still emits the signal, so listeners can't take it as proof of a
    // different file.
    manager.setFileName(existing);
    EXPECT_EQ(names.count(), 2);
    const QString before = QDir::currentPath();
    // An empty name has no folder to change to, so the current directory must stay where the last
    // design put it.
    manager.setFileName(QString());
    EXPECT_EQ(QDir::currentPath(), before);
}

} // namespace
} // namespace norda::config_toolkit
