#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QUndoStack;

namespace norda::config_toolkit {

class IZvFileManagerUserPrompts;
class ZvOpenNewFileData;

// Keeps one document open: its file name, undo history and prompts, and the
// order of the steps every document manager shares (close with the save
// question, open or create, save). The document's own work is left to the
// derived class. Undo is off (limit 1) until enableUndo.
class ZvFileManager : public QObject
{
    Q_OBJECT

public:
    // Takes over the prompts and the undo stack as children. With
    // reportsOwnModifications the derived class emits fileModified itself.
    ZvFileManager(IZvFileManagerUserPrompts *prompts, QUndoStack *undoStack, QObject *parent,
                  bool reportsOwnModifications);
    ~ZvFileManager() override;

    ZvFileManager(const ZvFileManager &) = delete;
    ZvFileManager &operator=(const ZvFileManager &) = delete;

    virtual QAction *createUndoAction(QObject *parent);
    virtual QAction *createUndoAction();
    virtual QAction *createRedoAction(QObject *parent);
    virtual QAction *createRedoAction();
    virtual bool loadFile(const QString &path) = 0;
    // Always a record; its result is ZvOpenNewFileData::accepted when a
    // document is to be created.
    virtual std::unique_ptr<ZvOpenNewFileData> newDesignData(const QString &path) = 0;
    // The created file's path, empty on failure.
    virtual QString createFile(std::unique_ptr<ZvOpenNewFileData> data) = 0;
    // Closes the document without saving it.
    virtual bool closeDesign() = 0;
    virtual bool saveFile(bool generateCode, bool force) = 0;

    // True when no file is open afterwards.
    bool closeFile(bool allowDiscard, bool force, bool *cancelled = nullptr);
    bool newFile(const std::function<void(const QString &)> &callback);
    bool openWithPrompt(const std::function<void(const QString &)> &callback);
    bool save(bool force);
    void setFileName(const QString &name);
    // Empties the history without a fileModified notification.
    void clearUndoStack();
    bool isModified() const;
    bool isUndoEnabled() const;
    void enableUndo();
    QString fileName() const { return m_fileName; }
    QUndoStack *undoStack() const { return m_undoStack; }

public slots:
    // Closes the open file, then opens the path, or creates a document there
    // when nothing exists at it.
    bool openFile(const QString &filename);

signals:
    void isFileModifiedChanged();
    void fileModified();
    void filenameChanged(const QString &fileName);

protected:
    IZvFileManagerUserPrompts *m_prompts;
    QUndoStack *m_undoStack;
    QString m_fileName;
    bool m_reportsOwnModifications;
    // While the close saves: a refused save keeps the document open, and
    // its refusal names the way out.
    bool m_savingToClose = false;
};

} // namespace norda::config_toolkit
