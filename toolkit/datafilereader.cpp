/*
 * Reads a data file from a device into plain bytes, unpacking it when it begins with the marker.
 * readDataFile reads just enough to compare the marker, then either keeps those bytes as the start
 * of a plain document or unscrambles the payload with the key and hands it to inflateData. The
 * size limit holds both while reading and while inflating. The key comes from the environment
 * setting or the default unless the caller passes one.
 */
#include "toolkit/datafilereader.h"

#include "toolkit/logcategories.h"

#include <QCoreApplication>
#include <QIODevice>

#include <zlib.h>

#include <algorithm>
#include <atomic>

namespace varentek::lvx::shared_toolkit {

namespace {

// Size of a device read, of a slice fed to zlib and of the output area. readDataFile also relies
// on it to tell whether inflating stopped at the limit.
constexpr qsizetype inflateChunkSize = 32768;
// Gzip wrapper only: 15 bits of window plus 16.
constexpr int gzipWindowBits = 31;

enum class DataFileReadEnd { Complete, ReadError, TooLarge };

// Appends what is left of the device, but never more than one byte past the
// limit. A read error is reported, so that a damaged medium is never
// mistaken for a short file.
DataFileReadEnd readToEnd(QIODevice &device, QByteArray &bytes, qsizetype sizeLimit)
{
    QByteArray chunk(inflateChunkSize, Qt::Uninitialized);
    while (bytes.size() <= sizeLimit) {
        // The extra byte tells a file of exactly the limit from a longer one: with a limit of 10,
        // up to 11 bytes are asked for; 10 and then an empty read is Complete, 11 is TooLarge.
        const qsizetype wanted = std::min(chunk.size(), sizeLimit - bytes.size() + 1);
        const qint64 count = device.read(chunk.data(), wanted);
        if (count < 0)
            return DataFileReadEnd::ReadError;
        if (count == 0)
            return DataFileReadEnd::Complete;
        bytes.append(chunk.constData(), count);
    }
    return DataFileReadEnd::TooLarge;
}

ToolkitStatus readFailure(const QIODevice &device)
{
    return ToolkitStatus::failure(
        QCoreApplication::translate("shared_toolkit", "File could not be read: %1").arg(device.errorString()));
}

ToolkitStatus dataFileDecompressFailure()
{
    return ToolkitStatus::failure(QCoreApplication::translate("shared_toolkit", "File failed to decompress."));
}

// A packed file is inflated once: what is still packed after that is no
// document of ours, and inflating on would multiply the read cap.
bool isStillPacked(const QByteArray &document)
{
    return document.startsWith(QByteArrayView(dataFileMarker, dataFileMarkerSize)) || document.startsWith("\x1f\x8b");
}

ToolkitStatus dataFileReadFailure(DataFileReadEnd end, const QIODevice &device)
{
    return end == DataFileReadEnd::ReadError ? readFailure(device) : dataFileDecompressFailure();
}

} // namespace

QByteArray defaultDataFileKey()
{
    return QByteArrayLiteral("kT7vQx2");
}

QByteArray dataFileKey()
{
    const QByteArray configured = qgetenv(dataFileKeyVariable);
    if (configured.isEmpty())
        return defaultDataFileKey();
    if (configured.size() != dataFileKeySize) {
        // Said once: every data file of a library would repeat it.
        static std::atomic<bool> reported{false};
        if (!reported.exchange(true)) {
            qCWarning(loggingCategoryLocal()).noquote()
                << QStringLiteral("%1 ignored: the key must be %2 characters long.")
                       .arg(QLatin1StringView(dataFileKeyVariable), QString::number(dataFileKeySize));
        }
        return defaultDataFileKey();
    }
    return configured;
}

ToolkitResult<QByteArray> readDataFile(QIODevice &device)
{
    return readDataFile(device, dataFileKey());
}

ToolkitResult<QByteArray> readDataFile(QIODevice &device, const QByteArray &key, qsizetype sizeLimit, bool *tooLarge)
{
    bool unused = false;
    bool &pastLimit = tooLarge ? *tooLarge : unused;
    // Reset first, so that a true left from an earlier call does not survive a success.
    pastLimit = false;
    QByteArray head(dataFileMarkerSize, Qt::Uninitialized);
    const qint64 headSize = device.read(head.data(), head.size());
    if (headSize < 0)
        return readFailure(device);
    head.truncate(headSize);

    // A file shorter than the marker fails this comparison too and is read as plain; an empty one
    // gives an empty document.
    if (head != QByteArrayView(dataFileMarker, dataFileMarkerSize)) {
        if (const DataFileReadEnd end = readToEnd(device, head, sizeLimit); end != DataFileReadEnd::Complete) {
            pastLimit = end == DataFileReadEnd::TooLarge;
            return dataFileReadFailure(end, device);
        }
        return head;
    }

    QByteArray payload;
    if (const DataFileReadEnd end = readToEnd(device, payload, sizeLimit); end != DataFileReadEnd::Complete) {
        pastLimit = end == DataFileReadEnd::TooLarge;
        return dataFileReadFailure(end, device);
    }
    // XOR undoes itself, so this repeats the step of packDataPayload. A payload shorter than the
    // key is unscrambled as far as it goes.
    const qsizetype scrambled = std::min(payload.size(), key.size());
    for (qsizetype i = 0; i < scrambled; ++i)
        payload[i] = char(key[i] ^ payload[i]);

    QByteArray document;
    // With a limit of 100000, three full chunks leave 98304 bytes when the fourth is refused; that
    // is above 100000 - 32768 = 67232, so the limit is given as the cause. A stream that breaks
    // after 32768 bytes stays below it.
    if (!inflateData(std::move(payload), document, sizeLimit)) {
        // Inflating stops short of the chunk that would pass the limit.
        pastLimit = document.size() > sizeLimit - inflateChunkSize;
        return dataFileDecompressFailure();
    }
    if (isStillPacked(document))
        return ToolkitStatus::failure(
            QCoreApplication::translate("shared_toolkit", "File is still packed after it was inflated once."));
    return document;
}

bool inflateData(QByteArray input, QByteArray &output, qsizetype sizeLimit)
{
    output.clear();
    // No input counts as an empty document, so a file holding only the marker reads as empty.
    if (input.isEmpty())
        return true;

    z_stream stream{};
    if (inflateInit2(&stream, gzipWindowBits) != Z_OK)
        return false;

    QByteArray area(inflateChunkSize, Qt::Uninitialized);
    bool ended = false;
    bool failed = false;
    // 70000 bytes go in as slices of 32768, 32768 and 4464. The inner loop ends normally only when
    // zlib leaves room in the area, which means the slice is used up and next_in may move on.
    for (qsizetype offset = 0; offset < input.size() && !ended && !failed; offset += inflateChunkSize) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData() + offset));
        stream.avail_in = uInt(std::min(inflateChunkSize, input.size() - offset));
        do {
            stream.next_out = reinterpret_cast<Bytef *>(area.data());
            stream.avail_out = uInt(area.size());
            const int result = inflate(&stream, Z_NO_FLUSH);
            // Z_BUF_ERROR is not a failure here: it comes when the call before filled the area
            // exactly and no input is left, and it adds no bytes.
            if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_STREAM_ERROR
                || result == Z_MEM_ERROR) {
                failed = true;
                break;
            }
            const qsizetype produced = area.size() - qsizetype(stream.avail_out);
            // Tested before appending, so the output never grows past the limit.
            if (produced > sizeLimit - output.size()) {
                failed = true;
                break;
            }
            output.append(area.constData(), produced);
            if (result == Z_STREAM_END) {
                ended = true;
                break;
            }
        } while (stream.avail_out == 0);
    }
    inflateEnd(&stream);
    input.clear();
    // A stream that is cut off uses up its input without Z_STREAM_END and fails, while the output
    // keeps what was inflated so far.
    return ended && !failed;
}

} // namespace varentek::lvx::shared_toolkit
