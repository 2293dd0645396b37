#include "queryapi/wholefileread.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString readText(const char *text)
{
    return QCoreApplication::translate("WholeFileRead", text);
}

void fail(WholeFileRead &result, WholeFileRead::Failure failure, QString cause)
{
    result.bytes.clear();
    result.failure = failure;
    result.cause = std::move(cause);
}

void failNotRegular(WholeFileRead &result)
{
    fail(result, WholeFileRead::Failure::NotRegular, readText("not a regular file"));
}

QString systemCause(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Closes the descriptor whichever way the read ends.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

constexpr qint64 readChunk = 64 * 1024;

} // namespace

QString WholeFileRead::describe(const QString &path) const
{
    return readText("Cannot read '%1': %2").arg(path, cause);
}

namespace {

// Opens a file from outside for reading: non-blocking, so that opening a
// named pipe returns at once, and checked on what was opened, not on the
// path, which may change between. On success `status` holds its type and
// size, and the descriptor stays non-blocking: a regular file reads the same
// either way, while one that only passes for it and waits for data (the
// kernel log /proc/kmsg, which root may open) gives up rather than holding
// its reader for good.
int openRegular(const QString &path, WholeFileRead &result, struct stat &status)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Given for a read-only open only by a socket or a device without a
        // driver: there is a file, and it is no regular one.
        if (errno == ENXIO)
            failNotRegular(result);
        else
            fail(result, WholeFileRead::Failure::Open, systemCause(errno));
        return -1;
    }
    Descriptor owner(fd);
    if (::fstat(fd, &status) != 0) {
        fail(result, WholeFileRead::Failure::Open, systemCause(errno));
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        failNotRegular(result);
        return -1;
    }
    return owner.release();
}

} // namespace

WholeFileRead openRegularFile(RegularFile &file)
{
    WholeFileRead result;
    struct stat checked {};
    const int fd = openRegular(file.fileName(), result, checked);
    if (fd < 0)
        return result;
    // The descriptor checked is the one read: opened again by name, a pipe
    // swapped in between would block the open. The file takes the descriptor
    // over and keeps its name for messages.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        fail(result, WholeFileRead::Failure::Open, file.errorString());
    return result;
}

WholeFileRead readWholeFile(const QString &path, qint64 maxBytes)
{
    WholeFileRead result;
    struct stat status {};
    const Descriptor fd(openRegular(path, result, status));
    if (fd.get() < 0)
        return result;
    const auto tooLarge = [&] {
        fail(result, WholeFileRead::Failure::TooLarge,
             readText("larger than the limit of %1 bytes").arg(maxBytes));
    };
    if (status.st_size > maxBytes) {
        tooLarge();
        return result;
    }
    // The size is only a hint: the file may grow while it is read. A byte
    // more than it is kept for the read that finds the end, so that a file
    // of the size it had is read without moving what was read (a copy of the
    // whole file).
    result.bytes.reserve(qsizetype(std::max<qint64>(status.st_size, 0)) + 1);
    for (;;) {
        const qint64 room = maxBytes + 1 - result.bytes.size();
        const qint64 reserved = result.bytes.capacity() - result.bytes.size();
        const qint64 want = std::min(room, reserved > 0 ? std::min(reserved, readChunk) : readChunk);
        const qsizetype before = result.bytes.size();
        result.bytes.resize(before + qsizetype(want));
        const ssize_t got = ::read(fd.get(), result.bytes.data() + before, size_t(want));
        if (got < 0) {
            result.bytes.resize(before);
            if (errno == EINTR)
                continue;
            // Only a file that is no regular one in truth has to wait.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                result.bytes.clear();
                failNotRegular(result);
                return result;
            }
            fail(result, WholeFileRead::Failure::Read, systemCause(errno));
            return result;
        }
        result.bytes.resize(before + qsizetype(got));
        if (result.bytes.size() > maxBytes) {
            tooLarge();
            return result;
        }
        if (got == 0)
            return result;
    }
}

QStringList textLines(const QByteArray &utf8)
{
    QString text = QString::fromUtf8(utf8);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.isEmpty() || text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

qsizetype textLineCount(QByteArrayView utf8)
{
    if (utf8.startsWith("\xEF\xBB\xBF"))
        utf8 = utf8.sliced(3);
    return utf8.count('\n') + (utf8.isEmpty() || utf8.endsWith('\n') ? 0 : 1);
}

std::optional<QString> utf8Text(QByteArrayView utf8)
{
    // QString::fromUtf8 drops a byte-order mark that starts the bytes: a
    // line's would be lost, and the line would no longer be its bytes.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(utf8);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace varentek::lvx::lvxqueryapi
