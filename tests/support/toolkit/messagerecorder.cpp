/*
 * Collects Qt's log messages in the innermost living recorder. Qt's handler is a plain function
 * without an object, so handle() finds its recorder through a global atomic pointer. Each recorder
 * saves the pointer and handler it replaces, so recorders must be destroyed in the reverse order
 * of their construction.
 */
#include "messagerecorder.h"

#include <QMutexLocker>

#include <atomic>

namespace lvxtest {

namespace {

std::atomic<MessageRecorder *> activeRecorder{nullptr};

} // namespace

MessageRecorder::MessageRecorder()
    : m_previousRecorder(activeRecorder.exchange(this))
{
    // The pointer is already set here, so the first message handled finds this recorder.
    m_previousHandler = qInstallMessageHandler(&MessageRecorder::handle);
}

MessageRecorder::~MessageRecorder()
{
    qInstallMessageHandler(m_previousHandler);
    activeRecorder.store(m_previousRecorder);
}

QList<RecordedMessage> MessageRecorder::messages() const
{
    QMutexLocker lock(&m_mutex);
    return m_messages;
}

QList<RecordedMessage> MessageRecorder::messages(const QString &category) const
{
    QList<RecordedMessage> result;
    // messages() locks and returns a copy. Holding the lock here as well would deadlock, as QMutex
    // is not recursive.
    for (const RecordedMessage &message : messages()) {
        if (message.category == category)
            result.append(message);
    }
    return result;
}

void MessageRecorder::clear()
{
    QMutexLocker lock(&m_mutex);
    m_messages.clear();
}

void MessageRecorder::handle(QtMsgType level, const QMessageLogContext &context, const QString &text)
{
    MessageRecorder *recorder = activeRecorder.load();
    if (!recorder)
        return;
    QMutexLocker lock(&recorder->m_mutex);
    recorder->m_messages.append({QString::fromUtf8(context.category ? context.category : ""), level, text});
}

} // namespace lvxtest
