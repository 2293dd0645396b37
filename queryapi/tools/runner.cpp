#include "queryapi/tools/runner.h"

#include "queryapi/nativepath.h"
#include "queryapi/tools/lvxrunnerprocess.h"
#include "queryapi/tools/processgroup.h"

#include <QDir>
#include <QEventLoop>
#include <QMetaType>
#include <QPointer>
#include <QTimer>

namespace varentek::lvx::lvxqueryapi {

namespace {

constexpr int startWaitMs = 30000;
constexpr int killWaitMs = 3000;

QString joinedCommand(const QString &program, const QStringList &arguments)
{
    QStringList parts(program);
    parts.append(arguments);
    return parts.join(QLatin1Char(' '));
}

QString failedToStartText(const QString &command, const QString &directory)
{
    return QStringLiteral("command '%1', directory '%2' - failed to start").arg(command, directory);
}

QString childFailedToStartText(const QString &command, const QString &directory)
{
    return QStringLiteral("the command '%1', directory '%2' - child program failed to start").arg(command, directory);
}

// LF splits, CR stays; no output at all is no line.
QStringList splitLines(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() == 1 && lines.first().isEmpty())
        lines.clear();
    return lines;
}

} // namespace

Runner::Runner(QObject *parent)
    : QObject(parent)
    , m_timeoutTimer(new QTimer(this))
{
    qRegisterMetaType<QProcess::ExitStatus>();
    qRegisterMetaType<QProcess::ProcessError>();
    m_timeoutTimer->setSingleShot(true);
    m_timeoutTimer->setTimerType(Qt::PreciseTimer);
    connect(m_timeoutTimer, &QTimer::timeout, this, &Runner::onTimeout);
}

Runner::~Runner()
{
    // Deleted by a receiver during a waiting start: that wait ends.
    if (m_eventLoop)
        m_eventLoop->quit();
    if (m_running && m_process && m_process->state() != QProcess::NotRunning) {
        // The whole group: a killed leader would leave its own children running.
        if (m_trackedGroup == 0 || !killProcessGroup(m_trackedGroup))
            m_process->kill();
        m_process->waitForFinished(killWaitMs);
    }
    endTrackedGroup();
    delete m_process;
}

void Runner::setOutputMode(bool streamOutput, bool mergeChannels)
{
    m_streamOutput = streamOutput;
    m_mergeChannels = mergeChannels;
}

void Runner::setForwardStandardInput(bool forward)
{
    m_forwardStandardInput = forward;
}

void Runner::setDetached(bool detached)
{
    m_detached = detached;
}

void Runner::setProcessEnvironment(const QProcessEnvironment &environment)
{
    ensureProcess();
    m_process->setProcessEnvironment(environment);
}

void Runner::setWorkingDirectory(const QString &directory)
{
    ensureProcess();
    m_workingDirectory = directory;
    m_process->setWorkingDirectory(directory);
}

void Runner::ensureProcess()
{
    if (!m_process)
        m_process = new LvxRunnerProcess(this);
}

void Runner::start(const QString &program, const QStringList &arguments, bool wait)
{
    m_errorText.clear();
    const qsizetype cap = m_streamOutput ? 0 : collectedOutputCap;
    const qsizetype lineCap = m_streamOutput ? 0 : collectedLineCap;
    m_outputChannel = RunOutputChannel(cap, lineCap);
    m_errorChannel = RunOutputChannel(cap, lineCap);
    m_timedOut = false;
    m_exitedNormally = false;
    m_childEnded = false;
    ensureProcess();
    // A time-out kills the child's whole group, so it needs one of its own.
    m_runTakesQuitSignal = m_quitSignalEnabled && !m_detached;
    m_process->newProcessGroup = m_runTakesQuitSignal || ((m_ownProcessGroup || m_timeoutMs > 0) && !m_detached);
    m_process->onlyStandardStreams = m_onlyStandardStreams;
    m_running = true;

    // Events of an earlier run that arrive late are dropped by its number.
    const quint64 run = ++m_run;
    LvxRunnerProcess *process = m_process;
    connect(process, &QProcess::finished, this,
            [this, run](int exitCode, QProcess::ExitStatus status) {
                if (run == m_run)
                    onProcessFinished(exitCode, status);
            },
            Qt::QueuedConnection);
    connect(process, &QProcess::errorOccurred, this,
            [this, run](QProcess::ProcessError error) {
                if (run == m_run)
                    onProcessError(error);
            },
            Qt::QueuedConnection);

    if (m_forwardStandardInput)
        process->setInputChannelMode(QProcess::ForwardedInputChannel);
    else
        process->setStandardInputFile(QProcess::nullDevice());

    if (m_mergeChannels) {
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setReadChannel(QProcess::StandardOutput);
        connect(process, &QIODevice::readyRead, this, &Runner::readStandardOutput, Qt::QueuedConnection);
    } else {
        process->setProcessChannelMode(QProcess::SeparateChannels);
        connect(process, &QProcess::readyReadStandardOutput, this, &Runner::readStandardOutput,
                Qt::QueuedConnection);
        connect(process, &QProcess::readyReadStandardError, this, &Runner::readStandardError,
                Qt::QueuedConnection);
    }

    process->setProgram(program);
    process->setArguments(arguments);
    m_clock.start();

    if (m_detached) {
        // Nothing is reported for a detached child; the runner stays running.
        // Nor is one made once the program was told to end: it would outlive
        // that end by design. Not deferred around the start, as a detached
        // child would keep the signals blocked: it is never tracked anyway.
        const bool programEnding = isProgramEnding();
        if (programEnding || !process->startDetached())
            m_errorText = failedToStartText(joinedCommand(program, arguments), directoryForMessages())
                          + (programEnding ? QStringLiteral(": the program is ending") : QString());
        return;
    }

    bool programEnding = false;
    {
        // A program ended by a signal ends the groups of its runs (see
        // endProcessGroupsOnTerminationSignals): out of its terminal's
        // session, neither the terminal's Ctrl-C nor its hangup reaches
        // them. Such a signal waits until this child's group is tracked.
        const TerminationSignalsDeferred deferred;
        programEnding = deferred.programEnding();
        if (!programEnding) {
            process->start(QIODevice::ReadWrite);
            if (process->newProcessGroup && process->processId() > 0) {
                m_trackedGroup = process->processId();
                trackProcessGroup(m_trackedGroup);
                waitUntilChildLeadsItsGroup(m_trackedGroup);
            }
        }
    }
    if (programEnding) {
        // A child made now might outlive the program's end.
        m_running = false;
        m_success = false;
        m_elapsedMs = 0;
        m_errorText = childFailedToStartText(joinedCommand(program, arguments), directoryForMessages())
                      + QStringLiteral(": the program is ending");
        if (wait)
            emit finished(false);
        else
            QMetaObject::invokeMethod(this, [this] { emit finished(false); }, Qt::QueuedConnection);
        return;
    }
    if (m_timeoutMs > 0)
        m_timeoutTimer->start(m_timeoutMs);
    if (wait) {
        // On the stack, not ours: a receiver of our signals may delete us
        // while the loop runs.
        QEventLoop loop;
        m_eventLoop = &loop;
        const QPointer<Runner> self(this);
        loop.exec();
        if (self)
            m_eventLoop = nullptr;
    } else if (!process->waitForStarted(startWaitMs)) {
        m_errorText = failedToStartText(joinedCommand(program, arguments), directoryForMessages());
    }
}

void Runner::failStart(const QString &program, const QStringList &arguments, bool emitQueued)
{
    m_errorText.clear();
    m_outputChannel = RunOutputChannel();
    m_errorChannel = RunOutputChannel();
    if (m_detached) {
        m_running = true;
        m_errorText = failedToStartText(joinedCommand(program, arguments), directoryForMessages());
        return;
    }
    m_running = false;
    m_success = false;
    m_exitedNormally = false;
    m_childEnded = false;
    m_elapsedMs = 0;
    m_errorText = childFailedToStartText(joinedCommand(program, arguments), m_workingDirectory);
    if (emitQueued)
        QMetaObject::invokeMethod(this, [this] { emit finished(false); }, Qt::QueuedConnection);
    else
        emit finished(false);
}

void Runner::sendQuitSignal() const
{
    if (m_running && m_process && m_process->state() == QProcess::Running && m_runTakesQuitSignal)
        interruptProcessGroup(m_process->processId());
}

void Runner::onTimeout()
{
    if (!m_running || !m_process || m_process->state() == QProcess::NotRunning)
        return;
    m_timedOut = true;
    if (!m_process->newProcessGroup || !killProcessGroup(m_process->processId()))
        m_process->kill();
}

void Runner::endTrackedGroup()
{
    // Also when the leader has ended already: its end may not have reached
    // us yet, and the rest of its group may still run.
    endTrackedProcessGroup(m_trackedGroup, killWaitMs);
    m_trackedGroup = 0;
}

void Runner::untrackGroup()
{
    untrackProcessGroup(m_trackedGroup);
    m_trackedGroup = 0;
}

void Runner::stopWaiting()
{
    m_timeoutTimer->stop();
    if (m_eventLoop)
        m_eventLoop->quit();
}

void Runner::onProcessError(int error)
{
    if (!m_process)
        return;
    m_running = false;
    m_success = false;
    switch (static_cast<QProcess::ProcessError>(error)) {
    case QProcess::FailedToStart:
        untrackGroup();
        m_elapsedMs = m_clock.elapsed();
        m_errorText = childFailedToStartText(joinedCommand(m_process->program(), m_process->arguments()),
                                             m_process->workingDirectory());
        stopWaiting();
        emit finished(false);
        return;
    case QProcess::Crashed:
        // The finish handler follows with the full result.
        m_errorText = QStringLiteral("child program crashed");
        break;
    case QProcess::Timedout:
        m_errorText = QStringLiteral("child program timed out");
        break;
    case QProcess::ReadError:
        m_errorText = QStringLiteral("child program read error from stdout/stderr");
        break;
    case QProcess::WriteError:
        m_errorText = QStringLiteral("child program write to stdin error");
        break;
    default:
        m_errorText = QStringLiteral("child program unknown error");
        break;
    }
    stopWaiting();
}

void Runner::onProcessFinished(int exitCode, int exitStatus)
{
    if (!m_process)
        return;
    m_success = false;
    m_exitCode = exitCode;
    m_exitedNormally = exitStatus == QProcess::NormalExit && !m_timedOut;
    m_childEnded = true;
    m_elapsedMs = m_clock.elapsed();
    // At a time-out the whole group was killed, but the leader's end may
    // reach us before the rest of the group has ended: the caller is told
    // only once nothing of it runs. So too for a group ending with its child.
    if (m_timedOut || m_endGroupWithChild)
        endTrackedGroup();
    else
        untrackGroup();
    stopWaiting();
    const QString directory = directoryForMessages();
    const QString command = commandForMessages();
    if (m_timedOut) {
        m_errorText = QStringLiteral("command '%1', directory '%2' - child program timed out").arg(command, directory);
    } else if (exitStatus == QProcess::CrashExit) {
        m_errorText = QStringLiteral("command '%1', directory '%2' - process crashed").arg(command, directory);
    } else if (exitCode != 0) {
        m_errorText = QStringLiteral("command '%1'\n  directory '%2'\n  child process exited with error code %3")
                          .arg(command, directory, QString::number(exitCode));
    } else if (m_errorText.isEmpty()) {
        m_success = true;
    } else {
        m_errorText = QStringLiteral("command '%1', directory '%2' - %3").arg(command, directory, m_errorText);
    }

    finishOutput();
    if (!m_success && (droppedOutputBytes() > 0 || droppedErrorBytes() > 0))
        m_errorText += QStringLiteral("\n  ") + droppedOutputText();
    m_standardErrorLines = splitLines(m_standardError);
    m_standardOutputLines = splitLines(m_standardOutput);

    delete m_process;
    m_process = nullptr;
    m_running = false;
    emit finished(m_success);
}

void Runner::readStandardOutput()
{
    if (m_process)
        collect(m_process->readAllStandardOutput(), false);
}

void Runner::readStandardError()
{
    if (m_process && !m_mergeChannels)
        collect(m_process->readAllStandardError(), true);
}

void Runner::collect(const QByteArray &bytes, bool isError)
{
    deliver((isError ? m_errorChannel : m_outputChannel).take(bytes), isError);
}

void Runner::finishOutput()
{
    readStandardError();
    readStandardOutput();
    deliver(m_errorChannel.finish(), true);
    deliver(m_outputChannel.finish(), false);
}

void Runner::deliver(const QString &text, bool isError)
{
    if (text.isEmpty())
        return;
    if (!m_streamOutput)
        (isError ? m_standardError : m_standardOutput) += text;
    else if (isError)
        emit standardErrorReady(text);
    else
        emit standardOutReady(text);
}

QString Runner::droppedOutputText() const
{
    QStringList parts;
    if (droppedOutputBytes() > 0)
        parts << QStringLiteral("%1 bytes of standard output").arg(droppedOutputBytes());
    if (droppedErrorBytes() > 0)
        parts << QStringLiteral("%1 bytes of standard error").arg(droppedErrorBytes());
    if (parts.isEmpty())
        return {};
    // Counts only: a line that crosses the cap goes whole, so a run may keep
    // far less than the cap, or nothing.
    return QStringLiteral("%1 dropped, as a run keeps of each channel at most %2 bytes in %3 whole lines")
        .arg(parts.join(QStringLiteral(" and ")), QString::number(collectedOutputCap),
             QString::number(collectedLineCap));
}

QString Runner::directoryForMessages() const
{
    const QString directory = m_process ? m_process->workingDirectory() : m_workingDirectory;
    return directory.isEmpty() ? currentFolder().shown() : directory;
}

QString Runner::commandForMessages() const
{
    return joinedCommand(m_process->program(), m_process->arguments());
}

} // namespace varentek::lvx::lvxqueryapi
