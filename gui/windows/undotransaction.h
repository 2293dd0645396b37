#pragma once

#include <QString>

namespace norda::config_toolkit {

// Turns the configuration changes made during its lifetime into one undo
// step, with the most significant description and change id among them.
// Only the outermost transaction is open; an inner one hands its
// description and id to the open one when it ends.
class ZvUndoTransaction
{
public:
    ZvUndoTransaction(QString description, int changeId, bool open = true);
    ~ZvUndoTransaction();
    ZvUndoTransaction(const ZvUndoTransaction &) = delete;
    ZvUndoTransaction &operator=(const ZvUndoTransaction &) = delete;

    static bool isOpen();
    // The open transaction; null when none is.
    static ZvUndoTransaction *openTransaction();

    void mergeInto(const QString &description, int changeId);
    // Records the step (open transaction) or merges into the open one.
    void finish();

    const QString &description() const { return m_description; }
    int changeId() const { return m_changeId; }

private:
    friend class ZvUndoStack;
    // The stack's destruction abandons the open transaction.
    static void abandonOpen();

    int m_changeId;
    QString m_description;
};

} // namespace norda::config_toolkit
