/*
 * Fingerprints a configuration file and turns that fingerprint into a strict three-line text and
 * back. A record is taken from one open descriptor, stored as text beside the export cache, and
 * later parsed and compared with a fresh record of the file. Failures of any kind come back as an
 * empty optional, which the caller treats as no match, so the worst outcome is another export.
 */
#include "codegen/memoryexportsource.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>

#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norda::config_toolkit::memory {

namespace {

constexpr qsizetype hashBytes = 32;

qint64 nanoseconds(const struct timespec &time)
{
    // Widened before multiplying, so the product is computed in 64 bits: 2 s and 5 ns give
    // 2000000005.
    return qint64(time.tv_sec) * 1000000000 + qint64(time.tv_nsec);
}

// A decimal number as toText writes it: digits with an optional leading
// "-", no leading zero, within range.
std::optional<qint64> plainNumber(const QByteArray &text)
{
    const bool negative = text.startsWith('-');
    const QByteArray digits = negative ? text.mid(1) : text;
    // Refuses "", "-", "007" and "-0", so that each number has just one accepted spelling.
    if (digits.isEmpty() || (digits.size() > 1 && digits.startsWith('0')) || (negative && digits == "0"))
        return std::nullopt;
    qint64 value = 0;
    for (const char digit : digits) {
        // The limit is tested before multiplying, as signed overflow is undefined. With
        // 922337203685477580 so far, a 7 still fits and gives the maximum, while an 8 lowers the
        // bound to 922337203685477579 and is refused.
        if (digit < '0' || digit > '9' || value > (std::numeric_limits<qint64>::max() - (digit - '0')) / 10)
            return std::nullopt;
        value = value * 10 + (digit - '0');
    }
    return negative ? -value : value;
}

// The value of the line "<key>=<value>".
std::optional<QByteArray> valueOf(const QByteArray &line, const QByteArray &key)
{
    if (!line.startsWith(key + '='))
        return std::nullopt;
    return line.mid(key.size() + 1);
}

} // namespace

std::optional<MemoryExportSource> MemoryExportSource::ofFile(const QString &path)
{
    // Without O_NONBLOCK, opening a named pipe that has no writer would wait for ever; the
    // regular-file check below then turns it away. O_CLOEXEC keeps the descriptor out of programs
    // started later.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return std::nullopt;
    QFile file;
    // From here on the QFile owns the descriptor and closes it on every return; only a failed open
    // leaves that to us.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return std::nullopt;
    }
    struct stat before {};
    if (::fstat(descriptor, &before) != 0 || !S_ISREG(before.st_mode))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return std::nullopt;
    struct stat after {};
    // Size and time must agree on both sides of the hashing, and the read position must equal the
    // size, so the hash covers exactly the bytes recorded.
    if (::fstat(descriptor, &after) != 0 || after.st_size != before.st_size
        || nanoseconds(after.st_mtim) != nanoseconds(before.st_mtim) || file.pos() != before.st_size)
        return std::nullopt;
    return MemoryExportSource{qint64(before.st_size), nanoseconds(before.st_mtim), hash.result()};
}

QByteArray MemoryExportSource::toText() const
{
    return "size=" + QByteArray::number(size) + "\nmodified=" + QByteArray::number(modified)
        + "\nsha256=" + sha256.toHex() + '\n';
}

std::optional<MemoryExportSource> MemoryExportSource::fromText(const QByteArray &text)
{
    if (!text.endsWith('\n'))
        return std::nullopt;
    // The last line feed is cut first, else split would yield a fourth, empty element.
    const QList<QByteArray> lines = text.chopped(1).split('\n');
    if (lines.size() != 3)
        return std::nullopt;
    const std::optional<QByteArray> size = valueOf(lines.at(0), "size");
    const std::optional<QByteArray> modified = valueOf(lines.at(1), "modified");
    const std::optional<QByteArray> hash = valueOf(lines.at(2), "sha256");
    if (!size || !modified || !hash || hash->size() != 2 * hashBytes)
        return std::nullopt;
    // QByteArray::fromHex skips characters that are not hex digits, so they must be caught here.
    // Upper case is refused because toHex writes lower case.
    for (const char digit : *hash) {
        if (!((digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'f')))
            return std::nullopt;
    }
    const std::optional<qint64> sizeValue = plainNumber(*size);
    const std::optional<qint64> modifiedValue = plainNumber(*modified);
    // A negative time is valid, being before 1970; a negative size is not.
    if (!sizeValue || *sizeValue < 0 || !modifiedValue)
        return std::nullopt;
    return MemoryExportSource{*sizeValue, *modifiedValue, QByteArray::fromHex(*hash)};
}

QString memoryExportSourcePath(const QString &cachePath)
{
    return cachePath + QStringLiteral(".source");
}

} // namespace norda::config_toolkit::memory
