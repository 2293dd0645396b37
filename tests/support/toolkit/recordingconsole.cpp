/*
 * Keeps console writes in a list behind a mutex, so that worker threads can write while the test
 * reads. Readers get copies, which later writes and clear() do not change.
 */
#include "recordingconsole.h"

#include <QMutexLocker>
#include <QStringList>
#include <QThread>

namespace lvxtest {

using varentek::lvx::shared_toolkit::ConsoleFlags;
using varentek::lvx::shared_toolkit::ConsoleMessageType;
using varentek::lvx::shared_toolkit::ConsoleOutputKind;

void RecordingStatusConsole::writeText(const QString &text, ConsoleMessageType type, ConsoleFlags flags,
                                 ConsoleOutputKind)
{
    QMutexLocker lock(&m_mutex);
    // The thread is only a pointer to compare with; the record does not keep it alive. The output
    // kind is not recorded.
    m_records.append({text, type, flags, QThread::currentThread()});
}

QList<ConsoleRecord> RecordingStatusConsole::records() const
{
    QMutexLocker lock(&m_mutex);
    return m_records;
}

QStringList RecordingStatusConsole::lines() const
{
    QStringList result;
    // records() takes the lock itself, so this loop must not hold it. The text is filled in last,
    // so a "%1" inside it stays as written; type 2 with "done" gives "2:done".
    for (const ConsoleRecord &record : records())
        result << QStringLiteral("%1:%2").arg(static_cast<int>(record.type)).arg(record.text);
    return result;
}

void RecordingStatusConsole::clear()
{
    QMutexLocker lock(&m_mutex);
    m_records.clear();
}

} // namespace lvxtest
