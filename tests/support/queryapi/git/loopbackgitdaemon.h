#pragma once

#include <QString>

#include <memory>

class QProcess;
class QTemporaryFile;

namespace lvxtest {

// `git daemon` serving every repository below one folder on 127.0.0.1 at a
// free port, read-only, for the life of the object.
class LoopbackGitDaemon
{
public:
    explicit LoopbackGitDaemon(const QString &baseFolder);
    ~LoopbackGitDaemon();

    LoopbackGitDaemon(const LoopbackGitDaemon &) = delete;
    LoopbackGitDaemon &operator=(const LoopbackGitDaemon &) = delete;

    // Starts the daemon and waits until it listens.
    bool start();
    void stop();

    quint16 port() const { return m_port; }
    // "git://127.0.0.1:<port>/" followed by `path`.
    QString url(const QString &path = QString()) const;

private:
    bool startOnFreePort();

    QString m_baseFolder;
    quint16 m_port = 0;
    std::unique_ptr<QProcess> m_process;
    // The daemon's standard error.
    std::unique_ptr<QTemporaryFile> m_log;
};

} // namespace lvxtest
