#include "tools/tesserad/serverlog.h"

#include "queryapi/nativepath.h"
#include "server_client/serverlog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lvx::standin {

ServerLog::ServerLog(QString path) : m_path(std::move(path)) {}

QString ServerLog::defaultPath()
{
    // Where a client that started us looks for why we could not start. A
    // name that is no text would be written under another folder's name.
    const std::filesystem::path path = norda::config_hw::client::serverLogPath();
    const QByteArray native(path.native().data(), qsizetype(path.native().size()));
    return varentek::lvx::lvxqueryapi::isTextName(native) ? varentek::lvx::lvxqueryapi::fromNativeBytes(native)
                                                          : QString();
}

namespace {

// The log, opened for appending only when it is a regular file: a FIFO or a
// device there must not block or feed the server, which holds a design's
// lock while it writes. -1 when it cannot be used.
int openRegularLog(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::function<void()>& rotateHook()
{
    static std::function<void()> hook;
    return hook;
}

qint64 fileSize(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 ? qint64(status.st_size) : 0;
}

} // namespace

void ServerLog::rotateIfStillNamed(int fd) const
{
    // Only the file this server opened moves: another server that rotated
    // it meanwhile has begun a new one at the name, which stays. The look
    // and the move are one step under a lock on the full file, or a second
    // server looking before the first moved it would move the first's new
    // log over it. The lock is not waited for: its holder is rotating.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return;
    struct stat opened {};
    struct stat named {};
    const QByteArray native = QFile::encodeName(m_path);
    if (::fstat(fd, &opened) == 0 && ::lstat(native.constData(), &named) == 0 && opened.st_dev == named.st_dev
        && opened.st_ino == named.st_ino) {
        if (rotateHook())
            rotateHook()();
        ::rename(native.constData(), QFile::encodeName(formerPath()).constData());
    }
    ::flock(fd, LOCK_UN);
}

void ServerLog::setRotateHookForTesting(std::function<void()> hook)
{
    rotateHook() = std::move(hook);
}

void ServerLog::write(const QString& line) const
{
    // Logging must never stop the server: a log that cannot be written is
    // simply not written, nor one that has no place.
    if (m_path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    int fd = openRegularLog(m_path);
    if (fd < 0)
        return;
    if (fileSize(fd) >= kRotateAtBytes) {
        rotateIfStillNamed(fd);
        ::close(fd);
        fd = openRegularLog(m_path);
        if (fd < 0)
            return;
    }
    QByteArray said = line.toUtf8();
    if (said.size() > kMostLineBytes) {
        // Cut at a letter's start, never inside one.
        qsizetype end = kMostLineBytes;
        while (end > 0 && (uchar(said.at(end)) & 0xC0) == 0x80)
            --end;
        said.truncate(end);
        said += "\u2026 (cut)";
    }
    const QByteArray text = QByteArray::fromStdString(norda::config_hw::client::serverLogLine(
                                QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString(),
                                std::uint32_t(QCoreApplication::applicationPid()), said.toStdString()))
                            + '\n';
    // O_APPEND puts each write at the end, so that lines of servers sharing
    // the file do not overwrite each other.
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t count = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += count;
    }
    ::close(fd);
}

} // namespace lvx::standin
