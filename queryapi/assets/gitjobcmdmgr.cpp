#include "queryapi/assets/gitjobcmdmgr.h"

#include "queryapi/assets/gitcmdjob.h"
#include "queryapi/assets/gitcommandline.h"
#include "queryapi/assets/gitjobenvironment.h"
#include "queryapi/assets/gitoperations.h"
#include "queryapi/logger.h"
#include "queryapi/platform.h"
#include "queryapi/tools/runner.h"
#include "queryapi/writetree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QPointer>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <limits>
#include <utility>

namespace varentek::lvx::lvxqueryapi {

namespace {

const QString canceledText = QStringLiteral("Operation canceled");

// The shell runs git with the exact argument list: the script is constant
// and every argument reaches git as one word.
const QString execScript = QStringLiteral("exec \"$0\" \"$@\"");

QString runningStepText(const QString &commandLine)
{
    return QStringLiteral("Running Git job '%1'.").arg(commandLine);
}

QString failedStepText(const QString &commandLine)
{
    return QStringLiteral("Failed to process Git job '%1'").arg(commandLine);
}

} // namespace

GitJobCmdMgr::GitJobCmdMgr(Logger *logger, QObject *parent, int idealThreadCount)
    : QObject(parent)
    , m_logger(logger)
    , m_limit(jobLimitFor(idealThreadCount))
    , m_deadlineTimer(new QTimer(this))
    , m_gitOperations(createGitOperations())
{
    qRegisterMetaType<RunningJob>();
    m_deadlineTimer->setSingleShot(true);
    m_deadlineTimer->setTimerType(Qt::PreciseTimer);
    connect(m_deadlineTimer, &QTimer::timeout, this, &GitJobCmdMgr::endWaitingJobsPastDeadline);
}

GitJobCmdMgr::~GitJobCmdMgr()
{
    // Owners wait for each job's completion: every job still held gets it,
    // and a job handed in from one of those completions gets it at once.
    m_shuttingDown = true;
    const QList<GitCmdJob *> pending = std::exchange(m_pending, {});
    for (GitCmdJob *job : pending) {
        job->appendOutput(canceledText);
        job->complete(false, -1);
        delete job;
    }
    const QList<RunningJob> running = std::exchange(m_running, {});
    for (const RunningJob &entry : running) {
        delete entry.runner;
        qWarning("~GitJobMgr called with active job");
        entry.job->appendOutput(canceledText);
        entry.job->complete(false, -1);
        delete entry.job;
    }
    for (const QString &path : std::as_const(m_temporaryConfigFiles)) {
        if (QFile::exists(path))
            QFile::remove(path);
    }
    m_gitOperations.reset();
}

int GitJobCmdMgr::jobLimitFor(int idealThreadCount)
{
    return std::clamp(idealThreadCount, 1, 4);
}

QString GitJobCmdMgr::proxyUrl(const QNetworkProxy &proxy)
{
    return gitProxyUrl(proxy);
}

void GitJobCmdMgr::addJob(GitCmdJob *job)
{
    if (!job || m_pending.contains(job))
        return;
    if (m_shuttingDown) {
        job->appendOutput(canceledText);
        job->complete(false, -1);
        delete job;
        return;
    }
    m_pending.append(job);
    watchDeadline(job->deadline());
    startJob();
}

bool GitJobCmdMgr::setSafeDirectories(const QStringList &directories, QueryAPIErrorList &errors)
{
    if (directories.isEmpty())
        return true;
    const QString folder = temporaryFolder();
    if (folder.isEmpty()) {
        m_temporaryConfigPath.clear();
        return false;
    }
    // Private to the user (0600) and kept until the manager goes.
    QTemporaryFile file(folder + QStringLiteral("/.lvXXXXXX"));
    file.setAutoRemove(false);
    if (!file.open()) {
        m_temporaryConfigPath.clear();
        return false;
    }
    m_temporaryConfigPath = file.fileName();
    m_temporaryConfigFiles.append(m_temporaryConfigPath);
    file.close();
    const bool written = m_gitOperations->createTemporaryGlobalConfig(m_temporaryConfigPath, directories, errors);
    // libgit2 writes the file anew with the umask's mode.
    QFile::setPermissions(m_temporaryConfigPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return written;
}

void GitJobCmdMgr::logStep(const QString &step)
{
    m_logger->writeMessage(LoggingLevels::DEBUG, m_stepLevel, step);
}

void GitJobCmdMgr::emitStartStep(const QString &step)
{
    logStep(step);
    emit startStep(m_stepLevel, step);
}

void GitJobCmdMgr::emitFinishStep(const QString &step, bool success)
{
    logStep(step);
    emit finishStep(m_stepLevel, step, success);
}

void GitJobCmdMgr::disposeLater(QObject *object)
{
    // Parented, so that a manager destroyed before the event loop runs again
    // still frees what it ended.
    object->setParent(this);
    object->deleteLater();
}

void GitJobCmdMgr::sweepCanceledJobs()
{
    for (qsizetype i = 0; i < m_pending.size();) {
        GitCmdJob *job = m_pending.at(i);
        if (!job->cancelToken() || !job->cancelToken()->isCanceled()) {
            ++i;
            continue;
        }
        // Off the list first: the completion may hand in new jobs.
        m_pending.removeAt(i);
        emitFinishStep(QStringLiteral("Git job '%1' has been canceled").arg(displayCommandLine(job->arguments())),
                       false);
        job->appendOutput(canceledText);
        job->complete(false, -1);
        disposeLater(job);
    }
}

void GitJobCmdMgr::watchDeadline(const QDeadlineTimer &deadline)
{
    if (deadline.isForever() || (m_deadlineTimer->isActive() && !(deadline < m_watchedDeadline)))
        return;
    m_watchedDeadline = deadline;
    // A deadline past the timer's range is watched again when it fires.
    m_deadlineTimer->start(int(std::min<qint64>(deadline.remainingTime(), std::numeric_limits<int>::max())));
}

void GitJobCmdMgr::endWaitingJobsPastDeadline()
{
    m_watchedDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
    QDeadlineTimer next(QDeadlineTimer::Forever);
    QList<GitCmdJob *> expired;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if ((*it)->deadline().hasExpired()) {
            expired.append(*it);
            it = m_pending.erase(it);
        } else {
            next = std::min(next, (*it)->deadline());
            ++it;
        }
    }
    watchDeadline(next);
    // All off the list before any completes: a completion may hand in new
    // jobs or start waiting ones. Each ends as one found past its deadline
    // at its start does.
    const QPointer<GitJobCmdMgr> alive(this);
    for (GitCmdJob *job : std::as_const(expired)) {
        // Completed even when an earlier completion ended the manager: owners
        // wait for it.
        job->appendOutput(gitJobPastOwnersDeadlineText());
        job->complete(false, -1);
        if (alive)
            finishJob(RunningJob{job, nullptr, nullptr, nullptr, 0, true}, false, false);
        else
            delete job;
    }
}

void GitJobCmdMgr::startJob()
{
    if (m_startingJobs)
        return;
    m_startingJobs = true;
    const auto done = qScopeGuard([this] { m_startingJobs = false; });
    while (startNextJob()) {
    }
}

bool GitJobCmdMgr::startNextJob()
{
    if (m_shuttingDown)
        return false;
    sweepCanceledJobs();
    if (m_pending.isEmpty() || m_runningCount >= m_limit)
        return false;

    GitCmdJob *job = m_pending.takeFirst();
    auto *runner = new Runner;
    const bool interruptible = m_interruptible || job->isEndedByCancel();
    runner->setQuitSignalEnabled(interruptible);
    if (job->cancelToken() && interruptible)
        connect(job->cancelToken().get(), &LvxCancelToken::canceled, runner, &Runner::sendQuitSignal);

    const QString shell = m_toolsDir + QStringLiteral("/norda-shell/bin/bash");
    const QStringList gitArguments =
        m_failCount == m_runningCount ? QStringList{QStringLiteral("FORCED-FAIL-COMMAND")} : job->arguments();
    const QString commandLine = displayCommandLine(gitArguments);
    m_logger->writeMessage(LoggingLevels::DEBUG, 0, QStringLiteral("Running git job '") + commandLine
                                                        + QLatin1Char('\''));
    const QStringList shellArguments = QStringList{QStringLiteral("-c"), execScript} + gitArguments;
    ++m_runningCount;

    // Read for each job, so that a test can make it small.
    const int ownLimitMs = gitJobTimeLimitMs();
    const qint64 ownersLeftMs = job->deadline().remainingTime(); // -1: no deadline
    const bool ownersDeadline = ownersLeftMs >= 0 && ownersLeftMs < ownLimitMs;
    const int timeLimitMs = ownersDeadline ? int(ownersLeftMs) : ownLimitMs;
    const RunningJob entry{job, runner, std::make_shared<GitCredentialLineFilter>(job->arguments()),
                           std::make_shared<GitCredentialLineFilter>(job->arguments()), timeLimitMs,
                           ownersDeadline};
    // Read once above: a limit of 0 would be none to the runner.
    if (ownersLeftMs == 0) {
        endWithoutProcess(entry, gitJobPastOwnersDeadlineText());
        return true;
    }
    if (const std::optional<QString> refused = job->refusedValue()) {
        endWithoutProcess(entry, QStringLiteral("refusing the git argument '%1'")
                                     .arg(GitCredentialFilter({*refused}).apply(*refused)));
        return true;
    }
    // Git's fd transport waits for ever on a descriptor it never gets, ext
    // runs any command: neither, nor any other helper, gets a process.
    if (const std::optional<QString> refused = job->refusedUrl()) {
        endWithoutProcess(entry, *refused);
        return true;
    }
    const QString directory = job->directory().absolutePath();
    // Made, or found, through the tree it belongs to: git never runs in a
    // folder reached through a link inside that tree.
    TreeResult made;
    if (!openWriteTree(job->owningTree(), directory, true, made).isOpen()) {
        endWithoutProcess(entry, QStringLiteral("could not create git target directory '%1'").arg(directory)
                                     + QLatin1Char('\n') + made.describe());
        return true;
    }

    job->reportStarted();
    job->reportStartingCommand(commandLine);
    connect(runner, &Runner::finished, this, [this, entry](bool success) { runnerDone(entry, success); });
    connect(runner, &Runner::standardOutReady, this,
            [this, entry](const QString &text) { processStandardOutReady(entry, text); });
    connect(runner, &Runner::standardErrorReady, this,
            [this, entry](const QString &text) { processStandardErrorReady(entry, text); });
    runner->setOutputMode(true, false);
    runner->setForwardStandardInput(true);
    // Past it, the job's whole process group is killed: git's helpers and
    // the shell's children too.
    runner->setTimeout(timeLimitMs);
    m_running.append(entry);
    const QProcessEnvironment environment = withGitTransferRules(
        gitJobEnvironment(QProcessEnvironment::systemEnvironment(), m_toolsDir, m_temporaryConfigPath,
                          QNetworkProxy::applicationProxy()),
        job->allowsFileTransport());
    emitStartStep(runningStepText(commandLine));
    runner->setProcessEnvironment(environment);
    runner->start(shell, shellArguments, false);
    return true;
}

void GitJobCmdMgr::endWithoutProcess(const RunningJob &entry, const QString &reason)
{
    entry.job->appendOutput(reason);
    --m_runningCount;
    entry.job->complete(false, -1);
    finishJob(entry, false, false);
}

void GitJobCmdMgr::runnerDone(const RunningJob &job, bool success)
{
    const auto found = std::find_if(m_running.begin(), m_running.end(),
                                    [&job](const RunningJob &entry) { return entry.job == job.job; });
    if (found == m_running.end())
        return;
    m_running.erase(found);
    --m_runningCount;
    finishJob(job, success, true);
    startJob();
}

void GitJobCmdMgr::finishJob(const RunningJob &entry, bool success, bool completeJob)
{
    const QStringList arguments = entry.job->arguments();
    const QString commandLine = displayCommandLine(arguments);
    // The last lines of the process, when they did not end with a line end.
    if (entry.standardOut)
        showStandardOut(entry, entry.standardOut->flush());
    if (entry.standardError)
        showStandardError(entry, entry.standardError->flush());
    if (success) {
        emitFinishStep(QStringLiteral("Successfully processed Git job '%1'").arg(commandLine), true);
    } else {
        emitFinishStep(failedStepText(commandLine), false);
        // The runner quotes the shell's whole argument list; a job that
        // waited past its deadline had none.
        if (entry.runner)
            entry.job->appendOutput(GitCredentialFilter(arguments).apply(entry.runner->errorText()));
        if (entry.runner && entry.runner->timedOut())
            entry.job->appendOutput(QLatin1Char('\n')
                                    + (entry.ownersDeadline ? gitJobPastOwnersDeadlineText()
                                                            : gitJobTimedOutText(entry.timeLimitMs)));
    }
    entry.job->reportFinishedCommand(commandLine, success);
    if (completeJob)
        entry.job->complete(success, entry.runner->exitCode());
    disposeLater(entry.job);
    if (entry.runner)
        disposeLater(entry.runner);
}

void GitJobCmdMgr::processStandardOutReady(const RunningJob &job, const QString &text)
{
    showStandardOut(job, job.standardOut->take(text));
}

void GitJobCmdMgr::processStandardErrorReady(const RunningJob &job, const QString &text)
{
    showStandardError(job, job.standardError->take(text));
}

void GitJobCmdMgr::showStandardOut(const RunningJob &job, const QString &shown)
{
    if (shown.isEmpty())
        return;
    job.job->appendOutput(shown);
    if (job.job->quietPolicy() != 0)
        job.job->reportStandardOut(shown);
}

void GitJobCmdMgr::showStandardError(const RunningJob &job, const QString &shown)
{
    if (shown.isEmpty())
        return;
    job.job->appendOutput(shown);
    job.job->reportStandardError(shown);
}

} // namespace varentek::lvx::lvxqueryapi
