#pragma once

#include "queryapi/tools/runoutput.h"

#include <QElapsedTimer>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QEventLoop;
class QTimer;

namespace varentek::lvx::lvxqueryapi {

class LvxRunnerProcess;

// Runs one command as a child process: waits for it, lets it run on while
// the caller's event loop delivers its output and end, or starts it
// detached. Output is collected (and split into lines at the end of a run)
// or passed on as it arrives, decoded from UTF-8 through one decoder per
// channel and run; every failure ends up as one error text. A run collects
// at most collectedOutputCap bytes in collectedLineCap whole lines of each
// channel: it reads on so that the child never blocks, and counts what it
// drops.
// The child's events reach the runner through queued connections, so a
// handler never runs inside the process object's own signal.
class Runner : public QObject
{
    Q_OBJECT

public:
    explicit Runner(QObject *parent = nullptr);
    // Kills a child that still runs, with its process group when it has one
    // of its own, and waits up to 3000 ms for their end.
    ~Runner() override;

    // For the next start.
    void setOutputMode(bool streamOutput, bool mergeChannels);
    void setForwardStandardInput(bool forward);
    void setDetached(bool detached);
    // The child gets a process group of its own, so that sendQuitSignal()
    // reaches it; not for detached runs.
    void setQuitSignalEnabled(bool enabled) { m_quitSignalEnabled = enabled; }
    bool quitSignalEnabled() const { return m_quitSignalEnabled; }
    // The child gets a process group of its own without taking the quit
    // signal: tracked while it runs (see endProcessGroupsOnTerminationSignals)
    // and ended as a whole with a runner destroyed mid-run; not for detached
    // runs.
    void setOwnProcessGroup(bool own) { m_ownProcessGroup = own; }
    // A waited or asynchronous run that lasts longer than `milliseconds` has
    // its child's process group killed and fails; 0 (the default) waits for
    // ever. The child then always gets a process group of its own.
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    // What the child left running in its own process group is killed at its
    // end too, as at a time-out: for a tool asked a question, nothing of
    // which may run on once it answered. Needs a group of its own (a
    // time-out or setOwnProcessGroup).
    void setEndGroupWithChild(bool end) { m_endGroupWithChild = end; }
    // The child inherits no descriptor of ours but its standard streams
    // (keepOnlyStandardStreamsAcrossExec).
    void setInheritOnlyStandardStreams(bool only) { m_onlyStandardStreams = only; }
    // These two go to the process object of the next run only; a finished run
    // drops it, so they are set again before each run.
    void setProcessEnvironment(const QProcessEnvironment &environment);
    void setWorkingDirectory(const QString &directory);

    // One run at a time. With `wait`, returns when the run has ended.
    void start(const QString &program, const QStringList &arguments, bool wait);
    // Ends a run that could not even be started, as a failed start of the
    // child would: `finished(false)` follows unless the run is detached.
    // `emitQueued` delivers it through the event loop.
    void failStart(const QString &program, const QStringList &arguments, bool emitQueued);

    int exitCode() const { return m_exitCode; }
    // The last run's child ended by itself: it started, did not crash and
    // was not killed at the time-out, so exitCode() is its own code. Callers
    // tell a failing program from one that never ran or never ended by it.
    bool exitedNormally() const { return m_exitedNormally; }
    // The last run's child started and has ended, by itself, by a crash or
    // at the time-out: exitCode() is its code, or the number of the signal
    // that ended it. Tells those from a child that never started.
    bool childEnded() const { return m_childEnded; }
    // The last run was ended at its time-out.
    bool timedOut() const { return m_timedOut; }
    bool isRunning() const { return m_running; }
    bool success() const { return m_success; }
    const QString &errorText() const { return m_errorText; }
    // Collected over every run of this runner.
    const QString &standardOutput() const { return m_standardOutput; }
    const QStringList &standardOutputLines() const { return m_standardOutputLines; }
    const QString &standardError() const { return m_standardError; }
    const QStringList &standardErrorLines() const { return m_standardErrorLines; }
    // The bytes of the last run's channels beyond what it kept; never any
    // when its output is passed on.
    qint64 droppedOutputBytes() const { return m_outputChannel.droppedBytes(); }
    qint64 droppedErrorBytes() const { return m_errorChannel.droppedBytes(); }
    // Says what the last run dropped, or nothing; a failed run's error text
    // ends with it.
    QString droppedOutputText() const;
    // Whole milliseconds from the start of the last run to its end.
    qint64 elapsedMs() const { return m_elapsedMs; }

public slots:
    // A console break to the child's process group while it runs, when the
    // child was started with the quit signal enabled; never kills it.
    void sendQuitSignal() const;

signals:
    void finished(bool success);
    void standardOutReady(const QString &text);
    void standardErrorReady(const QString &text);

private:
    void ensureProcess();
    void onProcessError(int error);
    void onProcessFinished(int exitCode, int exitStatus);
    void onTimeout();
    void readStandardOutput();
    void readStandardError();
    void collect(const QByteArray &bytes, bool isError);
    void deliver(const QString &text, bool isError);
    void finishOutput();
    QString directoryForMessages() const;
    QString commandForMessages() const;
    void stopWaiting();
    void untrackGroup();
    void endTrackedGroup();

    int m_exitCode = 0;
    bool m_streamOutput = false;
    bool m_mergeChannels = false;
    bool m_forwardStandardInput = false;
    bool m_quitSignalEnabled = false;
    bool m_ownProcessGroup = false;
    bool m_endGroupWithChild = false;
    bool m_running = false;
    bool m_success = false;
    bool m_detached = false;
    bool m_timedOut = false;
    bool m_exitedNormally = false;
    bool m_childEnded = false;
    bool m_onlyStandardStreams = false;
    // The run's child was started to take the quit signal; a group made only
    // for the time-out does not count.
    bool m_runTakesQuitSignal = false;
    int m_timeoutMs = 0;
    // Leader of the run's own process group while it runs, else 0.
    qint64 m_trackedGroup = 0;
    quint64 m_run = 0;
    LvxRunnerProcess *m_process = nullptr;
    QString m_workingDirectory;
    QString m_errorText;
    RunOutputChannel m_outputChannel;
    RunOutputChannel m_errorChannel;
    QString m_standardOutput;
    QStringList m_standardOutputLines;
    QString m_standardError;
    QStringList m_standardErrorLines;
    // The loop of a waiting start while it waits, else null.
    QEventLoop *m_eventLoop = nullptr;
    QTimer *m_timeoutTimer;
    QElapsedTimer m_clock;
    qint64 m_elapsedMs = 0;
};

} // namespace varentek::lvx::lvxqueryapi
