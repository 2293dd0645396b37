#include "support/queryapi/fileopens.h"

#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

namespace lvxtest {

FileOpens::FileOpens(const QString &path)
    : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    // Closes are watched too: the kernel merges an event with an unread one
    // just like it, so that opens back to back would count once.
    if (m_fd >= 0)
        m_watch = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_CLOSE);
}

FileOpens::~FileOpens()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int FileOpens::take()
{
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    // Events are queued when the open happens: all are there to read.
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            return opens;
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            if (event->mask & IN_OPEN)
                ++opens;
            offset += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

} // namespace lvxtest
