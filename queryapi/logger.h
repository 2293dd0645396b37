#pragma once

#include "queryapi/logginglevels.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class Sink;

// The query library's own diagnostic log, written to the file named by
// LVX_QUERY_API_LOG_FILE (silent without it). A message is begun with a level
// and a verbosity, filled with text and ended; only on ending is it filtered
// and written. One logger serves one thread at a time.
class Logger
{
public:
    // Opens a message. Each record takes the next process-wide sequence number.
    struct Begin
    {
        Begin(LoggingLevels level, int verbosity);

        int sequence;
        LoggingLevels level;
        int verbosity;
    };

    // Control values for endMessage().
    enum Control : int {
        LineBreak = 0,
        EndOfMessage = 1,
    };

    Logger();
    virtual ~Logger();

    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    Logger &operator<<(const Begin &begin);
    Logger &operator<<(const QString &text);
    // 8-bit text in the local encoding.
    Logger &operator<<(const char *text);
    Logger &operator<<(const QByteArray &text);
    Logger &operator<<(Control control);

    void beginMessage(LoggingLevels level, int verbosity);
    // LineBreak adds a line to the open message, EndOfMessage writes it.
    void endMessage(int control = EndOfMessage);

    // Begin, text and end in one call.
    void writeMessage(LoggingLevels level, int verbosity, const QString &text);

    // Whether a log file is open.
    bool isActive() const { return !m_sinks.isEmpty(); }
    int maxVerbosity() const { return m_maxVerbosity; }

private:
    void finishMessage();

    QList<std::shared_ptr<Sink>> m_sinks;
    int m_messageVerbosity = -1;
    int m_maxVerbosity = -1;
    int m_messageLevel = 0;
    QList<int> m_writtenLevels;
    QString m_message;
};

} // namespace varentek::lvx::lvxqueryapi
