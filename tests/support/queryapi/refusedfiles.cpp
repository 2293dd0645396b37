#include "support/queryapi/refusedfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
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
{
    if (!RefusedFile{"a named pipe", RefusedFile::Kind::NamedPipe}.place(path, 0))
        return;
    // Both ends at once: opening a pipe to read and write never waits.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::write(fd, content.constData(), size_t(content.size())) != content.size()) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

FedNamedPipe::~FedNamedPipe()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace lvxtest
