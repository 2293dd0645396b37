#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QUndoStack;

namespace norda::config_toolkit {

// What the snapshots of one undo history may hold. Past it the oldest steps
// go, however many more the count limit would allow.
inline constexpr qint64 undoHistoryByteBudget = qint64(64) * 1024 * 1024;

// The bytes of these snapshots; a buffer that several share counts once.
qint64 heldSnapshotBytes(const QList<QByteArray> &snapshots);

// How many of the first (oldest) snapshots have to go so that the rest hold
// at most `budget` bytes; never more than `droppable`.
int oldestSnapshotsPastBudget(const QList<QByteArray> &snapshots, qint64 budget, int droppable);

// `snapshot`, or `previous` when their bytes are equal: equal neighbours in
// a history then hold one buffer.
QByteArray sharedWhenEqual(QByteArray snapshot, const QByteArray &previous);

// Deletes the `count` oldest commands of `stack`, none at or above its index,
// and leaves everything else as it was: the document, the clean state and
// the commands kept. Only the index moves down by `count`, announced once by
// indexChanged. Qt deletes a command only on its way through undo or redo,
// so the stack is walked: commands must do nothing while
// isRemovingOldestUndoSteps() holds.
void removeOldestUndoSteps(QUndoStack &stack, int count);
bool isRemovingOldestUndoSteps();

// Logs on "LOCAL" that `history` went past its `budget`, and what it keeps.
void logUndoStepsDropped(const QString &history, qint64 budget, int dropped, int keptSteps, const QList<QByteArray> &keptSnapshots);

} // namespace norda::config_toolkit
