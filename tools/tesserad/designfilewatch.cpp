#include "tools/tesserad/designfilewatch.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lvx::standin {

DesignFileWatch::DesignFileWatch(const QString& designPath) : m_designPath(QFile::encodeName(designPath))
{
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    const QByteArray folder = QFile::encodeName(QFileInfo(designPath).absolutePath());
    // Any change of a name in the folder wakes the loop, which then looks at
    // the design's own path: cheap, and no event of interest is missed.
    if (::inotify_add_watch(m_fd, folder.constData(), IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF)
        < 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

DesignFileWatch::~DesignFileWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void DesignFileWatch::drain() const
{
    if (m_fd < 0)
        return;
    alignas(inotify_event) std::array<char, 4096> events {};
    while (::read(m_fd, events.data(), events.size()) > 0 || errno == EINTR) {
    }
}

bool DesignFileWatch::designGone() const
{
    struct stat status {};
    return ::lstat(m_designPath.constData(), &status) != 0 && errno == ENOENT;
}

} // namespace lvx::standin
