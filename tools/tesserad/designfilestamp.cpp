/*
 * Reads a design file and takes its stamp, which combines the file's status with a SHA-256 of the
 * bytes. The path variant reads first and then looks at the path again, while the folder variant
 * reads and looks through one descriptor. Both report failures as an outcome with a cause instead
 * of a stamp, and both build the stamp in ofStatus.
 */
#include "tools/tesserad/designfilestamp.h"

#include "queryapi/outsidetree.h"
#include "queryapi/wholefileread.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace lvx::standin {
namespace {

// The status of what `path` leads to, links followed; errno when nothing.
std::optional<struct stat> statusOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

// ENOTDIR counts as gone too: a parent in the path is no longer a folder, so nothing can be at
// that name.
bool isGone(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

} // namespace

DesignFileReading DesignFileStamp::takeNow(const QString& path)
{
    namespace queryapi = varentek::lvx::lvxqueryapi;
    DesignFileReading reading;
    const queryapi::WholeFileRead read = queryapi::readWholeFile(path, queryapi::readcaps::designDocument);
    if (!read.ok()) {
        // The stat runs only to set errno afresh after the failed read, so isGone must look at
        // errno directly after it. A file that can be looked at but not read is Unreadable.
        const bool gone = !statusOf(path) && isGone(errno);
        reading.outcome = gone ? DesignFileReading::Outcome::Missing : DesignFileReading::Outcome::Unreadable;
        reading.cause = read.cause;
        return reading;
    }
    // Looked at after the read: a file replaced in between gets the new
    // file's status with the old bytes' hash, a stamp no file matches.
    const std::optional<DesignFileStamp> stamp = of(path, read.bytes);
    // The read succeeded but the name was gone by the time of the look.
    if (!stamp) {
        reading.outcome = DesignFileReading::Outcome::Missing;
        reading.cause = QString::fromLocal8Bit(std::strerror(errno));
        return reading;
    }
    reading.outcome = DesignFileReading::Outcome::Read;
    reading.bytes = read.bytes;
    reading.stamp = *stamp;
    return reading;
}

DesignFileReading DesignFileStamp::takeNowIn(const varentek::lvx::lvxqueryapi::OutsideTree& folder,
                                             const QByteArray& name)
{
    namespace queryapi = varentek::lvx::lvxqueryapi;
    DesignFileReading reading;
    queryapi::TreeResult opened;
    const queryapi::TreeFile file = folder.openForReading(name, &opened);
    if (!file.isOpen()) {
        reading.outcome = isGone(opened.error) ? DesignFileReading::Outcome::Missing
                                               : DesignFileReading::Outcome::Unreadable;
        reading.cause = opened.cause;
        return reading;
    }
    QFile reader;
    // Reading one byte more than the limit tells a file of exactly the limit, which passes, from a
    // larger one, without reading all of the latter.
    const qint64 limit = queryapi::readcaps::designDocument;
    QByteArray bytes;
    if (reader.open(file.descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        bytes = reader.read(limit + 1);
    // A failed open also ends here: bytes is then empty, but the reader carries the error.
    if (reader.error() != QFileDevice::NoError || bytes.size() > limit) {
        reading.outcome = DesignFileReading::Outcome::Unreadable;
        reading.cause = bytes.size() > limit ? QStringLiteral("larger than the limit of %1 bytes").arg(limit)
                                             : reader.errorString();
        return reading;
    }
    // Looked at on the descriptor read: the status is of the very file.
    struct stat status {};
    if (::fstat(file.descriptor(), &status) != 0) {
        reading.outcome = DesignFileReading::Outcome::Unreadable;
        reading.cause = QString::fromLocal8Bit(std::strerror(errno));
        return reading;
    }
    reading.outcome = DesignFileReading::Outcome::Read;
    reading.stamp = ofStatus(status, bytes);
    reading.names = status.st_nlink;
    // Moved only after ofStatus has hashed the bytes; moving earlier would stamp an empty array.
    reading.bytes = std::move(bytes);
    return reading;
}

std::optional<DesignFileStamp> DesignFileStamp::of(const QString& path, const QByteArray& bytes)
{
    const std::optional<struct stat> status = statusOf(path);
    if (!status)
        return std::nullopt;
    return ofStatus(*status, bytes);
}

DesignFileStamp DesignFileStamp::ofStatus(const struct stat& status, const QByteArray& bytes)
{
    DesignFileStamp stamp;
    stamp.m_device = status.st_dev;
    stamp.m_inode = status.st_ino;
    stamp.m_size = status.st_size;
    // Seconds and nanoseconds in one number: 2 s and 5 ns become 2,000,000,005. Widened before
    // multiplying so that the product is computed in 64 bits.
    stamp.m_modifiedNs = std::int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    stamp.m_sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    return stamp;
}

std::uint64_t DesignFileStamp::nameCountOf(const QString& path)
{
    const std::optional<struct stat> status = statusOf(path);
    return status ? std::uint64_t(status->st_nlink) : 0;
}

} // namespace lvx::standin
