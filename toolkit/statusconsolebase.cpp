/*
 * Turns texts and error lists into coloured, labelled and counted messages on a view that a
 * subclass draws, and mirrors them to a transcript and an optional log file. The print calls go
 * through message, which adds the framing and passes the text to writeText. That one splits and
 * classifies where needed; each split line returns to it through writeClassifiedLine with a
 * settled type, and writeOutput then counts, draws and logs it. m_classifyLines selects the
 * splitting rules. m_mutex guards the transcript and the log file only, not the counters or the
 * view calls.
 */
#include "toolkit/statusconsolebase.h"

#include "queryapi/logginglevels.h"
#include "queryapi/queryapierror.h"
#include "toolkit/consoleclassification.h"
#include "toolkit/lvxenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStringList>
#include <QTextStream>

namespace varentek::lvx::shared_toolkit {

using lvxqueryapi::levelName;
using lvxqueryapi::LoggingLevels;
using lvxqueryapi::QueryAPIError;
using lvxqueryapi::QueryAPIErrorList;

namespace {

const QChar lineFeed = QLatin1Char('\n');

// "WARNING:" or "ERROR:" in front of a text that does not already carry that
// label; nothing for other types or an empty text.
QString consoleLevelPrefix(ConsoleMessageType type, const QString &text)
{
    if (text.isEmpty())
        return {};
    // Only the same label suppresses a new one: a warning whose text already carries the ERROR
    // label still gets "WARNING:" in front.
    const std::optional<LoggingLevels> carried = prefixLevel(text);
    if (type == ConsoleMessageType::Warning && carried != LoggingLevels::WARNING)
        return levelName(LoggingLevels::WARNING) + QLatin1Char(':');
    if (type == ConsoleMessageType::Error && carried != LoggingLevels::ERROR)
        return levelName(LoggingLevels::ERROR) + QLatin1Char(':');
    return {};
}

// A quoted line of tool output loses its quotes and escapes before it is shown.
QString unquotedLine(const QString &line)
{
    QString text = line.trimmed();
    // A line that is a single quote character both starts and ends with it, and becomes empty.
    if (text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.size() >= 2 ? text.mid(1, text.size() - 2) : QString();
    // This also runs on lines without outer quotes, so a backslash before a quote is dropped there
    // too.
    text.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    return text + lineFeed;
}

// Names the same file: the same absolute path, or the same existing file.
bool isSameFile(const QString &first, const QString &second)
{
    const QFileInfo a(first);
    const QFileInfo b(second);
    if (a.absoluteFilePath() == b.absoluteFilePath())
        return true;
    // The canonical path is empty for a file that does not exist; without the check, two different
    // missing files would count as the same one.
    const QString canonical = a.canonicalFilePath();
    return !canonical.isEmpty() && canonical == b.canonicalFilePath();
}

} // namespace

StatusConsoleBase::StatusConsoleBase() = default;

StatusConsoleBase::~StatusConsoleBase()
{
    QMutexLocker lock(&m_mutex);
    closeLogFileLocked();
}

bool StatusConsoleBase::isErrorText(const QString &text) const
{
    // The namespace is needed: a plain isErrorText would find this member again and recurse
    // without end. The same holds for the three functions below.
    return shared_toolkit::isErrorText(text);
}

bool StatusConsoleBase::isWarningText(const QString &text) const
{
    return shared_toolkit::isWarningText(text);
}

bool StatusConsoleBase::isSuccessText(const QString &text) const
{
    return shared_toolkit::isSuccessText(text);
}

QString StatusConsoleBase::stripNoise(const QString &text) const
{
    return shared_toolkit::stripNoise(text);
}

void StatusConsoleBase::writeText(const QString &text, ConsoleMessageType type, ConsoleFlags flags,
                                  ConsoleOutputKind kind)
{
    // With line classification off, error output stays one block: it gets no label and is counted
    // as ErrorOutput, not as Error.
    if (type == ConsoleMessageType::ErrorOutput && m_classifyLines) {
        const QStringList lines = text.split(lineFeed);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString line = lines[i].trimmed() + lineFeed;
            // Error is the default inside error output; only a line with warning wording is
            // lowered to Warning.
            writeClassifiedLine(line, isWarningText(line) ? ConsoleMessageType::Warning : ConsoleMessageType::Error,
                                flags, kind, i == 0);
        }
        return;
    }
    if (type == ConsoleMessageType::Auto) {
        // The whole text is tested first. One without any known wording falls through to
        // writeOutput undivided and is counted as Auto.
        if (m_classifyLines && (isErrorText(text) || isWarningText(text) || isSuccessText(text))) {
            const QStringList lines = text.split(lineFeed);
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const QString line = unquotedLine(lines[i]);
                // The stripped words serve the classification only; the view and the log get the
                // line with its noise.
                const QString words = stripNoise(line);
                ConsoleMessageType found = ConsoleMessageType::Normal;
                // The order decides for a line that fits several kinds: error wins over warning,
                // and warning over success.
                if (isErrorText(words))
                    found = ConsoleMessageType::Error;
                else if (isWarningText(words))
                    found = ConsoleMessageType::Warning;
                else if (isSuccessText(words))
                    found = ConsoleMessageType::Success;
                writeClassifiedLine(line, found, flags, kind, i == 0);
            }
            return;
        }
        // In this mode only success wording causes a split. Lines keep their spaces and quotes,
        // and a text with error or warning wording alone stays one Auto message.
        if (!m_classifyLines && isSuccessText(text)) {
            const QStringList lines = text.split(lineFeed);
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const QString line = lines[i] + lineFeed;
                const ConsoleMessageType found =
                    isSuccessText(line) ? ConsoleMessageType::Success : ConsoleMessageType::Normal;
                writeClassifiedLine(line, found, flags, kind, i == 0);
            }
            return;
        }
    }
    writeOutput(text, type, flags, kind);
}

void StatusConsoleBase::writeClassifiedLine(const QString &line, ConsoleMessageType type, ConsoleFlags flags,
                                            ConsoleOutputKind kind, bool firstLine)
{
    // Appended paragraphs reach the log without their line feed; keep the
    // lines of one split message apart there.
    if (!firstLine && kind == ConsoleOutputKind::Append)
        writeToLog(QString(lineFeed), flags & ~ConsoleFlags(ConsoleFlag::BlankLineAfter));
    // The type is Normal, Warning, Error or Success here, so writeText does not split again and
    // the recursion ends after one step. As the call is virtual, an override of writeText sees
    // each line too.
    writeText(line, type, flags, kind);
}

void StatusConsoleBase::writeOutput(const QString &text, ConsoleMessageType type, ConsoleFlags flags,
                                    ConsoleOutputKind kind)
{
    if (!text.isEmpty())
        ++m_counts[static_cast<int>(type)];
    // The colour applies to text written after it, so it has to be set before the view call, and
    // again for each line of a split message.
    setMessageColor(type);
    QString output;
    switch (kind) {
    case ConsoleOutputKind::Insert:
        output = consoleLevelPrefix(type, text) + text;
        insertText(output);
        break;
    case ConsoleOutputKind::Replace:
        output = consoleLevelPrefix(type, text) + text;
        replaceText(output);
        break;
    case ConsoleOutputKind::Append: {
        // The paragraph supplies its own line break, so one trailing line feed is dropped. The
        // label is chosen after that: a blank line "\n" becomes an empty paragraph without
        // "WARNING:" or "ERROR:".
        QString paragraph = text;
        if (paragraph.endsWith(lineFeed))
            paragraph.chop(1);
        output = consoleLevelPrefix(type, paragraph) + paragraph;
        appendParagraph(output);
        break;
    }
    default:
        return;
    }
    // The flag is removed because message writes the closing line feed itself; left in, it would
    // add another one after every line.
    writeToLog(output, flags & ~ConsoleFlags(ConsoleFlag::BlankLineAfter));
}

void StatusConsoleBase::message(const QString &text, ConsoleMessageType type, ConsoleFlags flags)
{
    // Without clearing, the view first moves to its end, so that the message does not depend on
    // where the user had scrolled or clicked.
    if (flags.testFlag(ConsoleFlag::ClearFirst))
        clearView();
    else
        scrollToEnd();
    if (flags.testFlag(ConsoleFlag::BlankLineBefore))
        appendParagraph(QString());
    setMessageColor(type);
    writeText(text, type, flags, ConsoleOutputKind::Append);
    if (flags.testFlag(ConsoleFlag::BlankLineAfter))
        appendParagraph(QString());
    scrollToEnd();
    // Adds exactly one line feed to the log, whether or not the view got a blank paragraph. If
    // "a\nb" is split into two errors, the transcript gains "ERROR:a\nERROR:b\n". NoLog stays in
    // the flags and suppresses this line feed as well.
    writeToLog(QString(), flags | ConsoleFlag::BlankLineAfter);
}

void StatusConsoleBase::writeInline(const QString &text, ConsoleMessageType type, ConsoleFlags flags)
{
    writeText(text, type, flags, ConsoleOutputKind::Insert);
}

void StatusConsoleBase::writeReplacing(const QString &text, ConsoleMessageType type, ConsoleFlags flags)
{
    // Only the view is overwritten; the log still receives the text as an addition, without a line
    // feed.
    writeText(text, type, flags, ConsoleOutputKind::Replace);
}

void StatusConsoleBase::printMessage(StatusConsoleBase *console, const QString &text)
{
    if (!console || text.isEmpty())
        return;
    QString prefixed = text;
    gitPrefix(prefixed);
    // Sent as Auto, so the wording alone decides the colour, the label and the count. This also
    // holds for printFailure and for a failed printResult.
    console->message(prefixed, ConsoleMessageType::Auto);
}

void StatusConsoleBase::printText(const QString &text)
{
    printMessage(this, text);
}

void StatusConsoleBase::printFailure(const QString &text)
{
    printMessage(this, text);
}

void StatusConsoleBase::printNotice(const QString &text)
{
    printMessage(this, text);
}

void StatusConsoleBase::printResult(const QString &text, bool ok)
{
    if (ok)
        printMessage(this, text);
    else
        printFailure(text);
}

void StatusConsoleBase::printStepStarted(const QString &name)
{
    QString text = tr("Starting: %1").arg(name);
    gitPrefix(text);
    printMessage(this, text);
}

void StatusConsoleBase::printStepFinished(const QString &name, bool ok)
{
    QString text = (ok ? tr("Success: %1") : tr("Failure: %1")).arg(name);
    gitPrefix(text);
    printResult(text, ok);
}

void StatusConsoleBase::printErrorSummary(ConsoleFlags flags)
{
    const LvxEnv *env = LvxEnv::instance();
    // The numbers come from the environment bundle, not from this console's own counters. The
    // Normal type keeps the words "error(s)" and "warning(s)" from being classified.
    message(tr("%1 error(s), %2 warning(s)")
                .arg(QString::number(env->errorCount()), QString::number(env->warningCount())),
            ConsoleMessageType::Normal, flags);
}

void StatusConsoleBase::printErrors(StatusConsoleBase *console, const QueryAPIErrorList &errors)
{
    if (!console || errors.isEmpty())
        return;
    const ConsoleErrorOptions &options = LvxEnv::instance()->consoleErrorOptions();
    // Cleared flags win over set ones, even over the default closing line: set 0x1 and clear 0x4
    // give (0x1 | 0x4) & ~0x4 = 0x1, so the view is cleared first and no blank paragraph follows.
    ConsoleFlags flags = (ConsoleFlags::fromInt(static_cast<int>(options.setFlags)) | ConsoleFlag::BlankLineAfter)
        & ~ConsoleFlags::fromInt(static_cast<int>(options.clearFlags));
    // One blank paragraph closes the whole list, not each error.
    const bool closingBlankLine = flags.testFlag(ConsoleFlag::BlankLineAfter);
    flags &= ~ConsoleFlags(ConsoleFlag::BlankLineAfter);
    for (const QueryAPIError &error : errors) {
        console->message(tr(error.what()), levelToMessageType(static_cast<int>(error.level())), flags);
        // A second ClearFirst would wipe the errors already shown.
        flags &= ~(ConsoleFlag::ClearFirst | ConsoleFlag::BlankLineBefore);
    }
    if (closingBlankLine)
        console->message(QString(), ConsoleMessageType::Auto, flags);
}

void StatusConsoleBase::printErrorList(const QueryAPIErrorList &errors)
{
    // Unlike printErrors, this ignores the bundle's options and puts a blank paragraph after each
    // error.
    for (const QueryAPIError &error : errors) {
        // A QueryAPIError holds its message as UTF-8.
        message(QString::fromUtf8(error.what()), levelToMessageType(static_cast<int>(error.level())),
                ConsoleFlag::BlankLineAfter);
    }
}

ConsoleMessageType StatusConsoleBase::levelToMessageType(int level)
{
    // Fatal errors count as errors. A level not named here gives Auto, which leaves the choice to
    // the wording.
    switch (static_cast<LoggingLevels>(level)) {
    case LoggingLevels::INFO: return ConsoleMessageType::Normal;
    case LoggingLevels::WARNING: return ConsoleMessageType::Warning;
    case LoggingLevels::ERROR:
    case LoggingLevels::FATAL: return ConsoleMessageType::Error;
    default: return ConsoleMessageType::Auto;
    }
}

int StatusConsoleBase::errorCount() const
{
    return messageCount(ConsoleMessageType::Error);
}

int StatusConsoleBase::warningCount() const
{
    return messageCount(ConsoleMessageType::Warning);
}

int StatusConsoleBase::messageCount(ConsoleMessageType type) const
{
    // A type not written yet has no entry, and value() then gives 0 without adding one.
    return m_counts.value(static_cast<int>(type));
}

void StatusConsoleBase::resetCounts(bool classifyLines)
{
    // The mode affects how many counted lines a text falls into, so the counts start again with
    // it.
    m_classifyLines = classifyLines;
    m_counts.clear();
}

void StatusConsoleBase::setLogFile(const QDir &directory, const QString &fileName)
{
    const QString path = directory.absoluteFilePath(fileName);
    QMutexLocker lock(&m_mutex);
    // Only a direct switch between files empties the transcript. The first file, or one set after
    // closeLogFile, receives all the text collected so far.
    if (m_logDevice) {
        if (isSameFile(m_logDevice->fileName(), path))
            return;
        closeLogFileLocked();
        m_transcript.clear();
    }
    m_logDevice = std::make_unique<QFile>(path);
    // On failure the device stays set without a stream: writeToLog then fills the transcript only,
    // logFileName still names the file, and setting the same file again returns early above.
    if (!m_logDevice->open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
        return;
    m_logStream = std::make_unique<QTextStream>(m_logDevice.get());
    m_logStream->setEncoding(QStringConverter::Utf8);
    *m_logStream << m_transcript << lineFeed;
    m_logStream->flush();
}

void StatusConsoleBase::closeLogFile()
{
    QMutexLocker lock(&m_mutex);
    closeLogFileLocked();
}

// The caller must hold m_mutex. It is not recursive, so locking it here would deadlock.
void StatusConsoleBase::closeLogFileLocked()
{
    if (m_logStream)
        m_logStream->flush();
    // The stream writes through a plain pointer to the device, so it is flushed and destroyed
    // before the device is closed and released.
    m_logStream.reset();
    if (m_logDevice && m_logDevice->isOpen())
        m_logDevice->close();
    m_logDevice.reset();
}

QString StatusConsoleBase::logFileName() const
{
    QMutexLocker lock(&m_mutex);
    return m_logDevice ? m_logDevice->fileName() : QString();
}

QString StatusConsoleBase::transcript() const
{
    QMutexLocker lock(&m_mutex);
    return m_transcript;
}

void StatusConsoleBase::clearTranscript()
{
    QMutexLocker lock(&m_mutex);
    // The log file keeps what was already written to it.
    m_transcript.clear();
}

void StatusConsoleBase::writeToLog(const QString &text, ConsoleFlags flags)
{
    if (flags.testFlag(ConsoleFlag::NoLog))
        return;
    QString entry = text;
    if (flags.testFlag(ConsoleFlag::BlankLineAfter))
        entry += lineFeed;
    QMutexLocker lock(&m_mutex);
    // The transcript grows even without a log file, so that setLogFile can write it out later.
    m_transcript += entry;
    if (m_logStream) {
        *m_logStream << entry;
        // Flushing after every entry keeps the file level with the transcript while the tool is
        // still running.
        m_logStream->flush();
    }
}

} // namespace varentek::lvx::shared_toolkit
