#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

class QNetworkProxy;
class QTimer;

namespace varentek::lvx::lvxqueryapi {

class GitCmdJob;
class GitCredentialLineFilter;
class GitOperations;
class Logger;
class QueryAPIErrorList;
class Runner;

// Runs git command jobs as child processes of the suite's shell, first in,
// first out, a few at a time, and completes every job it is given exactly
// once. Each job runs within a time limit (LVX_GIT_TIMEOUT) and its owner's
// deadline, ending at that deadline even while it waits, and with its
// transports allowed by name; a URL of any other transport never starts.
// Owns the library's in-process git and the temporary global git
// configuration that marks local repositories as safe.
class GitJobCmdMgr : public QObject
{
    Q_OBJECT

public:
    struct RunningJob
    {
        GitCmdJob *job = nullptr;
        Runner *runner = nullptr;
        // Shared by the copies that the runner's connections hold.
        std::shared_ptr<GitCredentialLineFilter> standardOut;
        std::shared_ptr<GitCredentialLineFilter> standardError;
        // Milliseconds the process may run.
        int timeLimitMs = 0;
        // Whether that is what remained of the job's deadline, shorter than
        // its own limit.
        bool ownersDeadline = false;

        friend bool operator==(const RunningJob &, const RunningJob &) = default;
    };

    // `logger` must outlive the manager. At most clamp(idealThreadCount, 1, 4)
    // jobs run at once.
    explicit GitJobCmdMgr(Logger *logger, QObject *parent = nullptr,
                          int idealThreadCount = QThread::idealThreadCount());
    // Waiting jobs complete as canceled, running ones after their process was
    // killed; then the temporary configuration file is removed.
    ~GitJobCmdMgr() override;

    static int jobLimitFor(int idealThreadCount);
    int jobLimit() const { return m_limit; }

    // Takes ownership and starts jobs as the limit allows; a job already
    // waiting is ignored.
    void addJob(GitCmdJob *job);

    // Writes a temporary global git configuration marking `directories` as
    // safe, which later jobs get through GIT_CONFIG_GLOBAL.
    bool setSafeDirectories(const QStringList &directories, QueryAPIErrorList &errors);
    QString temporaryConfigPath() const { return m_temporaryConfigPath; }

    // The resolved tools directory, whose shell runs the jobs.
    void setToolsDir(const QString &toolsDir) { m_toolsDir = toolsDir; }
    QString toolsDir() const { return m_toolsDir; }

    // Canceling a running job's token interrupts its process.
    void setInterruptible(bool interruptible) { m_interruptible = interruptible; }
    bool isInterruptible() const { return m_interruptible; }

    void setStepLevel(int level) { m_stepLevel = level; }

    // Test aid: the job started while this many others run fails on purpose;
    // -1 never.
    void setFailCount(int count) { m_failCount = count; }
    int failCount() const { return m_failCount; }

    GitOperations &gitOperations() const { return *m_gitOperations; }

    static QString proxyUrl(const QNetworkProxy &proxy);

signals:
    void startStep(int level, const QString &step);
    void finishStep(int level, const QString &step, bool success);
    void verboseOutput(int level, const QString &step);

private slots:
    void runnerDone(const RunningJob &job, bool success);
    void processStandardOutReady(const RunningJob &job, const QString &text);
    void processStandardErrorReady(const RunningJob &job, const QString &text);

private:
    // Starts waiting jobs as the limit allows, in a loop: a job that ends
    // without a process makes room for the next at once.
    void startJob();
    // Takes the first waiting job, if the limit allows; false when none was
    // taken.
    bool startNextJob();
    void sweepCanceledJobs();
    // A waiting job whose owner's deadline passes ends then: the jobs ahead
    // of it may run for their own, far longer limits.
    void watchDeadline(const QDeadlineTimer &deadline);
    void endWaitingJobsPastDeadline();
    void endWithoutProcess(const RunningJob &entry, const QString &reason);
    void finishJob(const RunningJob &entry, bool success, bool completeJob);
    // Filtered output, into the job's output and its signals.
    void showStandardOut(const RunningJob &job, const QString &shown);
    void showStandardError(const RunningJob &job, const QString &shown);
    void logStep(const QString &step);
    void emitStartStep(const QString &step);
    void emitFinishStep(const QString &step, bool success);
    void disposeLater(QObject *object);

    Logger *m_logger;
    QList<GitCmdJob *> m_pending;
    QList<RunningJob> m_running;
    QString m_toolsDir;
    int m_failCount = -1;
    int m_runningCount = 0;
    int m_limit;
    bool m_interruptible = false;
    bool m_shuttingDown = false;
    // A job's completion may hand in jobs while startJob runs: its loop takes
    // them, instead of one more call level.
    bool m_startingJobs = false;
    int m_stepLevel = 0;
    // Fires at the earliest deadline of a waiting job, `m_watchedDeadline`.
    QTimer *m_deadlineTimer;
    QDeadlineTimer m_watchedDeadline{QDeadlineTimer::Forever};
    std::unique_ptr<GitOperations> m_gitOperations;
    QString m_temporaryConfigPath;
    // Every file made, so that none outlives the manager.
    QStringList m_temporaryConfigFiles;
};

} // namespace varentek::lvx::lvxqueryapi

Q_DECLARE_METATYPE(varentek::lvx::lvxqueryapi::GitJobCmdMgr::RunningJob)
