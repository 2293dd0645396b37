#include "queryapi/wholefileread.h"

#include <QCoreApplication>
#include <QFile>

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

private:
    int m_fd;
};

constexpr qint64 readChunk = 64 * 1024;

} // namespace

QString WholeFileRead::describe(const QString &path) const
{
    return readText("Cannot read '%1': %2").arg(path, cause);
}

WholeFileRead readWholeFile(const QString &path, qint64 maxBytes)
{
    WholeFileRead result;
    // Non-blocking, so that opening a named pipe returns at once; the type is
    // checked on what was opened, not on the path, which may change between.
    const Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        fail(result, WholeFileRead::Failure::Open, systemCause(errno));
        return result;
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        fail(result, WholeFileRead::Failure::Open, systemCause(errno));
        return result;
    }
    if (!S_ISREG(status.st_mode)) {
        fail(result, WholeFileRead::Failure::NotRegular, readText("not a regular file"));
        return result;
    }
    const auto tooLarge = [&] {
        fail(result, WholeFileRead::Failure::TooLarge,
             readText("larger than the limit of %1 bytes").arg(maxBytes));
    };
    if (status.st_size > maxBytes) {
        tooLarge();
        return result;
    }
    // The size is only a hint: the file may grow while it is read.
    result.bytes.reserve(qsizetype(std::max<qint64>(status.st_size, 0)));
    for (;;) {
        const qint64 room = maxBytes + 1 - result.bytes.size();
        const qint64 want = std::min(room, readChunk);
        const qsizetype before = result.bytes.size();
        result.bytes.resize(before + qsizetype(want));
        const ssize_t got = ::read(fd.get(), result.bytes.data() + before, size_t(want));
        if (got < 0) {
            result.bytes.resize(before);
            if (errno == EINTR)
                continue;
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

} // namespace varentek::lvx::lvxqueryapi
