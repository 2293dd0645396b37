#include "design/undobudget.h"

#include "design/scopedguards.h"
#include "toolkit/logcategories.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSignalBlocker>
#include <QUndoStack>

namespace norda::config_toolkit {

namespace {

// Main thread only, as the stacks themselves.
bool removingOldestSteps = false;

QString mebibytes(qint64 bytes)
{
    return QString::number(double(bytes) / double(1024 * 1024), 'f', 1);
}

} // namespace

qint64 heldSnapshotBytes(const QList<QByteArray> &snapshots)
{
    QHash<const char *, qsizetype> buffers;
    for (const QByteArray &snapshot : snapshots)
        buffers.insert(snapshot.constData(), snapshot.size());
    qint64 total = 0;
    for (const qsizetype size : std::as_const(buffers))
        total += size;
    return total;
}

int oldestSnapshotsPastBudget(const QList<QByteArray> &snapshots, qint64 budget, int droppable)
{
    // How many snapshots hold each buffer: a dropped one frees its bytes only
    // when it was the last to hold them.
    QHash<const char *, int> holders;
    qint64 total = 0;
    for (const QByteArray &snapshot : snapshots) {
        if (holders[snapshot.constData()]++ == 0)
            total += snapshot.size();
    }
    int dropped = 0;
    while (total > budget && dropped < droppable) {
        const QByteArray &oldest = snapshots.at(dropped++);
        if (--holders[oldest.constData()] == 0)
            total -= oldest.size();
    }
    return dropped;
}

QByteArray sharedWhenEqual(QByteArray snapshot, const QByteArray &previous)
{
    return snapshot == previous ? previous : snapshot;
}

bool isRemovingOldestUndoSteps()
{
    return removingOldestSteps;
}

void removeOldestUndoSteps(QUndoStack &stack, int count)
{
    const int index = stack.index();
    // Inside a macro the stack can neither undo nor move its index.
    if (count <= 0 || count > index || !stack.canUndo())
        return;
    const int cleanIndex = stack.cleanIndex();
    {
        const ZvScopedFlag walking(removingOldestSteps);
        // The walk passes through states the document never takes: nobody
        // hears of them.
        const QSignalBlocker quiet(&stack);
        for (int i = 0; i < count; ++i)
            const_cast<QUndoCommand *>(stack.command(i))->setObsolete(true);
        // Down to 0 deletes the obsolete commands; the kept ones are walked
        // back up to where they stood.
        stack.setIndex(0);
        if (cleanIndex >= count) {
            stack.setIndex(cleanIndex - count);
            stack.setClean();
        } else {
            // The saved state went with the dropped steps, or there was none.
            stack.resetClean();
        }
        stack.setIndex(index - count);
    }
    emit stack.indexChanged(stack.index());
}

void logUndoStepsDropped(const QString &history, qint64 budget, int dropped, int keptSteps, const QList<QByteArray> &keptSnapshots)
{
    qCInfo(varentek::lvx::shared_toolkit::loggingCategoryLocal).noquote()
        << QStringLiteral("Undo history of the %1 past its budget of %2 MiB: %3 oldest step(s) dropped, "
                          "%4 kept in %5 MiB")
               .arg(history, mebibytes(budget), QString::number(dropped), QString::number(keptSteps),
                    mebibytes(heldSnapshotBytes(keptSnapshots)));
}

} // namespace norda::config_toolkit
