#pragma once

#include <QObject>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

class Logger;

// Runs git command jobs as child processes through the suite's shell. For
// now it holds what the environment configures; running jobs comes with the
// git jobs themselves.
class GitJobCmdMgr : public QObject
{
    Q_OBJECT

public:
    // `logger` must outlive the manager.
    explicit GitJobCmdMgr(Logger *logger, QObject *parent = nullptr);
    ~GitJobCmdMgr() override;

    // The resolved tools directory, whose shell runs the jobs.
    void setToolsDir(const QString &toolsDir) { m_toolsDir = toolsDir; }
    QString toolsDir() const { return m_toolsDir; }

    void setInterruptible(bool interruptible) { m_interruptible = interruptible; }
    bool isInterruptible() const { return m_interruptible; }

    // Test aid: the job started while this many others run fails on purpose;
    // -1 never.
    void setFailCount(int count) { m_failCount = count; }
    int failCount() const { return m_failCount; }

signals:
    void startStep(int level, const QString &step);
    void finishStep(int level, const QString &step, bool success);
    void verboseOutput(int level, const QString &step);

private:
    Logger *m_logger;
    QString m_toolsDir;
    int m_failCount = -1;
    bool m_interruptible = false;
};

} // namespace varentek::lvx::lvxqueryapi
