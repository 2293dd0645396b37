/*
 * Collects one message at a time in member state and writes it to the sinks when it ends. The
 * stream operators, beginMessage() and writeMessage() all feed the same level, verbosity and text
 * members, so a message must be begun, filled and ended before the next one starts. Filtering
 * waits for finishMessage(), which resets that state whether or not anything was written.
 */
#include "queryapi/logger.h"

#include "queryapi/logsink.h"

#include <QDebug>
#include <QtGlobal>

#include <atomic>

namespace varentek::lvx::lvxqueryapi {

namespace {

std::atomic<int> messageCounter{0};

// The width of "WARNING", the longest severity name; with the 3 characters of " : " it makes the
// indent of 10, so continuation lines align with the first line's text.
constexpr int levelNameWidth = 7;
constexpr int continuationIndent = 10;

} // namespace

Logger::Begin::Begin(LoggingLevels level, int verbosity)
    : sequence(messageCounter.fetch_add(1) + 1)
    , level(level)
    , verbosity(verbosity)
{
}

Logger::Logger()
    : m_writtenLevels{1, 4, 5, 2, 3}
{
    const QString path = qEnvironmentVariable("LVX_QUERY_API_LOG_FILE");
    if (path.isEmpty())
        return;

    auto sink = std::make_shared<Sink>(path);
    if (!sink->isOpen())
        return;
    m_sinks.append(sink);
    // Stays at -1 when no log file could be opened.
    m_maxVerbosity = 0;

    const QString level = qEnvironmentVariable("LVX_QUERY_API_LOG_LEVEL");
    if (!level.isEmpty())
        m_maxVerbosity = level.toInt(); // not a number: 0

    writeMessage(LoggingLevels::INFO, 0, QString(83, QLatin1Char('=')));
    writeMessage(LoggingLevels::INFO, 0,
                 QStringLiteral("Logging started, file='%1', level = %2")
                     .arg(path, QString::number(m_maxVerbosity))); // one pass: a "%1" in the path stays
}

Logger::~Logger() = default;

Logger &Logger::operator<<(const Begin &begin)
{
    // Verbosity -1 with level 0 is the idle state that finishMessage() restores; anything else
    // means a message is still open.
    if (m_messageVerbosity != -1 || m_messageLevel != 0)
        qDebug().noquote() << QStringLiteral("Did not end previous message, current message ")
                                  + QString::number(begin.sequence);
    m_messageLevel = static_cast<int>(begin.level);
    m_messageVerbosity = begin.verbosity;
    return *this;
}

Logger &Logger::operator<<(const QString &text)
{
    m_message += text;
    return *this;
}

Logger &Logger::operator<<(const char *text)
{
    m_message += QString::fromLocal8Bit(text);
    return *this;
}

Logger &Logger::operator<<(const QByteArray &text)
{
    m_message += QString::fromLocal8Bit(text);
    return *this;
}

Logger &Logger::operator<<(Control control)
{
    endMessage(control);
    return *this;
}

void Logger::beginMessage(LoggingLevels level, int verbosity)
{
    *this << Begin(level, verbosity);
}

void Logger::endMessage(int control)
{
    // Any other value is ignored and leaves the message open.
    if (control == LineBreak)
        m_message += QLatin1Char('\n');
    else if (control == EndOfMessage)
        finishMessage();
}

void Logger::writeMessage(LoggingLevels level, int verbosity, const QString &text)
{
    *this << Begin(level, verbosity) << text << EndOfMessage;
}

void Logger::finishMessage()
{
    const bool levelWritten = m_writtenLevels.contains(m_messageLevel);
    // Verbosity holds back DEBUG messages only: at a maximum of 2, a DEBUG message of verbosity 3
    // is dropped while an INFO one of 3 is written.
    const bool verbosityWritten = m_messageLevel != static_cast<int>(LoggingLevels::DEBUG)
                                  || m_messageVerbosity <= m_maxVerbosity;
    if (!m_sinks.isEmpty() && levelWritten && verbosityWritten) {
        const QString name = levelName(m_messageLevel).leftJustified(levelNameWidth, QLatin1Char(' '));
        const QStringList lines = m_message.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString text = i == 0 ? name + QStringLiteral(" : ") + lines[i] + QLatin1Char('\n')
                                        : QString(continuationIndent, QLatin1Char(' ')) + lines[i]
                                              + QLatin1Char('\n');
            for (const std::shared_ptr<Sink> &sink : std::as_const(m_sinks))
                sink->write(text);
        }
    }
    m_message.clear();
    m_messageVerbosity = -1;
    m_messageLevel = 0;
}

} // namespace varentek::lvx::lvxqueryapi
