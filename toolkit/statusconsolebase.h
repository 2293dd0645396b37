#pragma once

#include <QCoreApplication>
#include <QFlags>
#include <QMap>
#include <QMutex>
#include <QString>

#include <memory>

class QDir;
class QFile;
class QTextStream;

namespace varentek::lvx::lvxqueryapi {
class QueryAPIErrorList;
}

namespace varentek::lvx::shared_toolkit {

// The kind of a console message, chosen by the caller or by classification.
enum class ConsoleMessageType : int {
    Normal = 0,
    Warning = 1,     // prefixed "WARNING:" unless it carries that label
    ErrorOutput = 2, // a block of error output, classified line by line
    Error = 3,       // prefixed "ERROR:" unless it carries that label
    Success = 4,
    Auto = 5,        // classified by its wording
};

enum class ConsoleFlag : int {
    ClearFirst = 0x1,
    BlankLineBefore = 0x2,
    BlankLineAfter = 0x4,
    NoLog = 0x8, // neither transcript nor log file
};
Q_DECLARE_FLAGS(ConsoleFlags, ConsoleFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(ConsoleFlags)

// Where writeText puts its text: at the cursor, over the whole view, or as a
// new paragraph. Other values write nothing.
enum class ConsoleOutputKind : int {
    Insert = 0,
    Replace = 1,
    Append = 2,
};

// The status output of the suite's graphical tools: classifies lines of tool
// output, writes them coloured and prefixed to a view, counts them by kind,
// keeps a transcript and mirrors it to an optional log file (UTF-8). The view
// is the subclass's: it implements the six pure operations.
//
// The writer and the counters belong to the view's thread; the transcript
// and the log file may be reached from any thread.
class StatusConsoleBase
{
    Q_DECLARE_TR_FUNCTIONS(StatusConsoleBase)

public:
    StatusConsoleBase();
    virtual ~StatusConsoleBase();
    StatusConsoleBase(const StatusConsoleBase &) = delete;
    StatusConsoleBase &operator=(const StatusConsoleBase &) = delete;

    // Writes without framing: no clearing, no blank paragraphs, no closing
    // line break in the log.
    virtual void writeText(const QString &text, ConsoleMessageType type, ConsoleFlags flags, ConsoleOutputKind kind);

    // The line classifiers; by default those of consoleclassification.h.
    virtual bool isErrorText(const QString &text) const;
    virtual bool isWarningText(const QString &text) const;
    virtual bool isSuccessText(const QString &text) const;
    virtual QString stripNoise(const QString &text) const;

    // One framed message as appended paragraphs, closed by a line break in
    // the transcript.
    void message(const QString &text, ConsoleMessageType type, ConsoleFlags flags = {});
    void writeInline(const QString &text, ConsoleMessageType type, ConsoleFlags flags = {});
    void writeReplacing(const QString &text, ConsoleMessageType type, ConsoleFlags flags = {});

    // Classified message with Git job markers moved to the front; nothing
    // for an absent console or an empty text.
    static void printMessage(StatusConsoleBase *console, const QString &text);
    void printText(const QString &text);
    void printFailure(const QString &text);
    void printNotice(const QString &text);
    void printResult(const QString &text, bool ok);
    void printStepStarted(const QString &name);
    void printStepFinished(const QString &name, bool ok);
    // The error and warning counts of the environment bundle's new errors.
    void printErrorSummary(ConsoleFlags flags);
    // Each error as a message, framed by the bundle's console error options:
    // only the first may clear, one blank paragraph closes the list.
    static void printErrors(StatusConsoleBase *console, const lvxqueryapi::QueryAPIErrorList &errors);
    void printErrorList(const lvxqueryapi::QueryAPIErrorList &errors);
    static ConsoleMessageType levelToMessageType(int level);

    // Non-empty texts written per type since the last resetCounts.
    int errorCount() const;
    int warningCount() const;
    int messageCount(ConsoleMessageType type) const;
    void resetCounts(bool classifyLines);

    // Mirrors the transcript into `fileName` in `directory`, replacing the
    // file's content; a switch to another file empties the transcript. A file
    // that cannot be opened disables the log until another file is set.
    void setLogFile(const QDir &directory, const QString &fileName);
    void closeLogFile();
    QString logFileName() const;
    QString transcript() const;
    void clearTranscript();

protected:
    virtual void clearView() = 0;
    virtual void scrollToEnd() = 0;
    virtual void appendParagraph(const QString &text) = 0;
    virtual void insertText(const QString &text) = 0;
    virtual void replaceText(const QString &text) = 0;
    // The colour of the text that follows.
    virtual void setMessageColor(ConsoleMessageType type) = 0;

private:
    void writeClassifiedLine(const QString &line, ConsoleMessageType type, ConsoleFlags flags,
                             ConsoleOutputKind kind, bool firstLine);
    void writeOutput(const QString &text, ConsoleMessageType type, ConsoleFlags flags, ConsoleOutputKind kind);
    void writeToLog(const QString &text, ConsoleFlags flags);
    void closeLogFileLocked();

    QString m_transcript;
    std::unique_ptr<QFile> m_logDevice;
    std::unique_ptr<QTextStream> m_logStream;
    mutable QMutex m_mutex;
    bool m_classifyLines = true;
    QMap<int, int> m_counts;
};

} // namespace varentek::lvx::shared_toolkit
