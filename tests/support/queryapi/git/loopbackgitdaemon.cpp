#include "support/queryapi/git/loopbackgitdaemon.h"

#include "support/queryapi/eventwait.h"

#include <QDir>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

namespace lvxtest {

namespace {

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool acceptsConnections(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(1000);
}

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
    stop();
    m_port = freeLoopbackPort();
    if (m_port == 0)
        return false;
    m_process = std::make_unique<QProcess>();
    // Its complaints about clients that hang up are no test output.
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->start(QStandardPaths::findExecutable(QStringLiteral("git")),
                     {QStringLiteral("daemon"), QStringLiteral("--reuseaddr"), QStringLiteral("--export-all"),
                      QStringLiteral("--informative-errors"), QStringLiteral("--listen=127.0.0.1"),
                      QStringLiteral("--port=%1").arg(m_port), QStringLiteral("--base-path=") + m_baseFolder,
                      QStringLiteral("--"), m_baseFolder});
    if (!m_process->waitForStarted())
        return false;
    return waitUntil([this] {
        return m_process->state() != QProcess::Running || acceptsConnections(m_port);
    }) && m_process->state() == QProcess::Running;
}

void LoopbackGitDaemon::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished();
        }
    }
    m_process.reset();
}

QString LoopbackGitDaemon::url(const QString &path) const
{
    return QStringLiteral("git://127.0.0.1:%1/").arg(m_port) + path;
}

} // namespace lvxtest
