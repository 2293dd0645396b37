#include "support/queryapi/nonregularfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace lvxtest {

namespace {

int listeningSocket(const QByteArray &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof(address.sun_path)))
        return -1;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

NonRegularFile::NonRegularFile(Kind kind, const QString &path)
    : m_kind(kind)
    , m_path(QFile::encodeName(path))
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    switch (kind) {
    case Kind::SilentPipe:
        m_placed = ::mkfifo(m_path.constData(), 0600) == 0;
        break;
    case Kind::OpenPipe: {
        if (::mkfifo(m_path.constData(), 0600) != 0)
            break;
        // Reader and writer at once, so that the open does not wait; the
        // bytes stay in the pipe for whoever reads it.
        const int fd = ::open(m_path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        const QByteArray head = "<super-manifest";
        m_placed = fd >= 0 && ::write(fd, head.constData(), size_t(head.size())) == head.size();
        m_fd = fd;
        break;
    }
    case Kind::Device: {
        struct stat device {};
        m_placed = ::stat("/dev/zero", &device) == 0 && S_ISCHR(device.st_mode)
                   && QFile::link(QStringLiteral("/dev/zero"), path);
        break;
    }
    case Kind::Folder:
        m_placed = QDir().mkpath(path);
        break;
    case Kind::Socket:
        m_fd = listeningSocket(m_path);
        m_placed = m_fd >= 0;
        break;
    }
}

NonRegularFile::~NonRegularFile()
{
    const int fd = m_fd.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

bool NonRegularFile::release()
{
    switch (m_kind) {
    case Kind::SilentPipe: {
        // A reader waiting in its open counts as one, so this open does not
        // wait; closing at once hands that reader the end of the pipe.
        const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        return true;
    }
    case Kind::OpenPipe: {
        const int fd = m_fd.exchange(-1);
        if (fd >= 0)
            ::close(fd);
        return true;
    }
    case Kind::Device:
        return false;
    case Kind::Folder:
    case Kind::Socket:
        return true;
    }
    return false;
}

} // namespace lvxtest
