#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QtGlobal>

namespace lvxtest {

// One message that went through Qt's message handler.
struct RecordedMessage
{
    QString category;
    QtMsgType level;
    QString text;

    friend bool operator==(const RecordedMessage &, const RecordedMessage &) = default;
};

// Takes over Qt's message handler while it lives and keeps every message
// (category, level, text) instead of printing it; the handler before it is
// back afterwards. Recorders nest: the innermost one records. Messages from
// any thread are recorded.
class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    QList<RecordedMessage> messages() const;
    // The messages of one category, in order.
    QList<RecordedMessage> messages(const QString &category) const;
    void clear();

private:
    static void handle(QtMsgType level, const QMessageLogContext &context, const QString &text);

    mutable QMutex m_mutex;
    QList<RecordedMessage> m_messages;
    QtMessageHandler m_previousHandler = nullptr;
    MessageRecorder *m_previousRecorder = nullptr;
};

} // namespace lvxtest
