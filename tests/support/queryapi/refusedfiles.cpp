#include "support/queryapi/refusedfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lvxtest {

bool RefusedFile::place(const QString &path, qint64 cap, const QByteArray &head) const
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile::remove(path);
    switch (kind) {
    case Kind::NamedPipe:
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case Kind::LinkToDevice: {
        // Only a device shows the reader stopping before it reads.
        struct stat device {};
        return ::stat("/dev/zero", &device) == 0 && S_ISCHR(device.st_mode)
               && QFile::link(QStringLiteral("/dev/zero"), path);
    }
    case Kind::PastTheCap: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(head) == head.size() && file.resize(cap + 1);
    }
    }
    return false;
}

QString RefusedFile::error(const QString &path, qint64 cap) const
{
    const QString cause = kind == Kind::PastTheCap
                              ? QStringLiteral("larger than the limit of %1 bytes").arg(cap)
                              : QStringLiteral("not a regular file");
    return QStringLiteral("Cannot read '%1': %2").arg(path, cause);
}

FedNamedPipe::FedNamedPipe(const QString &path, const QByteArray &content)
    : m_path(QFile::encodeName(path))
{
    if (!RefusedFile{"a named pipe", RefusedFile::Kind::NamedPipe}.place(path, 0))
        return;
    m_writer = std::thread([path = m_path, content] {
        // A reader that stops early must not end the test with SIGPIPE.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        // Waits for the first reader.
        const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        [[maybe_unused]] const ssize_t written = ::write(fd, content.constData(), size_t(content.size()));
        ::close(fd);
    });
}

FedNamedPipe::~FedNamedPipe()
{
    if (!m_writer.joinable())
        return;
    // A reader of our own, kept until the writer is done: it never waits,
    // and the writer's open returns whether or not another reader came.
    const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    m_writer.join();
    if (fd >= 0)
        ::close(fd);
}

} // namespace lvxtest
