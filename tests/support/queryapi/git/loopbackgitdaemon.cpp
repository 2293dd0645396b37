#include "support/queryapi/git/loopbackgitdaemon.h"

#include "support/queryapi/eventwait.h"

#include <QDir>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryFile>

namespace lvxtest {

namespace {

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Another process may take a probed port before the daemon does; the daemon
// then ends, and another port is tried.
constexpr int portAttempts = 5;

// What the daemon logs (with --verbose) once it listens.
const QByteArray readyLine = QByteArrayLiteral("Ready to rumble");

} // namespace

LoopbackGitDaemon::LoopbackGitDaemon(const QString &baseFolder)
    : m_baseFolder(QDir(baseFolder).absolutePath())
{
}

LoopbackGitDaemon::~LoopbackGitDaemon()
{
    stop();
}

bool LoopbackGitDaemon::start()
{
    for (int attempt = 0; attempt < portAttempts; ++attempt) {
        if (startOnFreePort())
            return true;
    }
    return false;
}

bool LoopbackGitDaemon::startOnFreePort()
{
    stop();
    m_port = freeLoopbackPort();
    m_log = std::make_unique<QTemporaryFile>();
    if (m_port == 0 || !m_log->open())
        return false;
    m_process = std::make_unique<QProcess>();
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // Also its complaints about clients that hang up: no test output.
    m_process->setStandardErrorFile(m_log->fileName());
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->start(QStandardPaths::findExecutable(QStringLiteral("git")),
                     {QStringLiteral("daemon"), QStringLiteral("--verbose"), QStringLiteral("--reuseaddr"),
                      QStringLiteral("--export-all"), QStringLiteral("--informative-errors"),
                      QStringLiteral("--listen=127.0.0.1"), QStringLiteral("--port=%1").arg(m_port),
                      QStringLiteral("--base-path=") + m_baseFolder, QStringLiteral("--"), m_baseFolder});
    if (!m_process->waitForStarted(eventWaitLimitMs))
        return false;
    // A connection would not tell this daemon from another process's on the
    // same port: its own log line does.
    const bool ready = waitUntil([this] {
        m_log->seek(0);
        return m_process->state() != QProcess::Running || m_log->readAll().contains(readyLine);
    }) && m_process->state() == QProcess::Running;
    if (!ready)
        stop();
    return ready;
}

void LoopbackGitDaemon::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(eventWaitLimitMs)) {
            m_process->kill();
            m_process->waitForFinished(eventWaitLimitMs);
        }
    }
    m_process.reset();
    m_log.reset();
}

QString LoopbackGitDaemon::url(const QString &path) const
{
    return QStringLiteral("git://127.0.0.1:%1/").arg(m_port) + path;
}

} // namespace lvxtest
