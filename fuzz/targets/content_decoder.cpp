// A response body as the download manager reads it: the first line names
// its "Content-Encoding", the first byte after it how many wire bytes arrive
// at a time (1 to 256) and how far the reader's limit lies; the rest is the
// wire. Whatever the bytes, no read adds more than the limit asked, a body
// past a megabyte never holds more than the ratio of the wire bytes taken
// (and one step of inflation), a failure stays one, and the body read from a
// stream that ends whole is the same whatever the chunks it came in.

#include "fuzz/fuzzcheck.h"
#include "queryapi/manifests/contentdecoder.h"
#include "queryapi/manifests/downloadbody.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <optional>

using namespace varentek::lvx::lvxqueryapi;

namespace {

constexpr qint64 stepBytes = 64 * 1024;

struct Decoded
{
    // None when the decoder refused the bytes or they passed the limit.
    std::optional<QByteArray> body;
    ContentDecoder::Failure failure = ContentDecoder::Failure::None;
};

Decoded decode(const QByteArray &encoding, const QByteArray &wire, qsizetype chunk, qint64 limit)
{
    ContentDecoder decoder(encoding);
    DownloadBody body;
    QBuffer device;
    device.open(QIODevice::ReadWrite);
    qint64 wireWritten = 0;
    for (qsizetype at = 0; at < wire.size(); at += chunk) {
        const qint64 readPos = device.pos();
        device.seek(device.size());
        wireWritten += device.write(wire.mid(at, chunk));
        device.seek(readPos);
        const qint64 before = body.size();
        const bool read = decoder.readFrom(device, body, limit - body.size() + 1);
        LVX_FUZZ_CHECK(body.size() - before <= limit - before + 1);
        if (!read) {
            LVX_FUZZ_CHECK(decoder.failure() != ContentDecoder::Failure::None);
            LVX_FUZZ_CHECK(!decoder.readFrom(device, body, 1));
            LVX_FUZZ_CHECK(!decoder.finish());
            return {std::nullopt, decoder.failure()};
        }
        if (body.size() > ContentDecoder::ratioJudgedPastBytes)
            LVX_FUZZ_CHECK(body.size() <= ContentDecoder::maxInflationRatio * wireWritten + stepBytes);
        if (body.size() > limit)
            return {};
    }
    if (!decoder.finish())
        return {std::nullopt, decoder.failure()};
    return {body.take()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = lvxfuzz::bytes(data, size);
    const qsizetype lineEnd = bytes.indexOf('\n');
    if (lineEnd < 0 || lineEnd + 1 >= bytes.size())
        return 0;
    const QByteArray encoding = bytes.left(lineEnd);
    const auto shape = static_cast<unsigned char>(bytes.at(lineEnd + 1));
    const QByteArray wire = bytes.mid(lineEnd + 2);
    const qsizetype chunk = shape + 1;
    // Below the body, at it, or far past it.
    const qint64 limit = (shape & 0x80) ? qint64(shape & 0x7f) * 1024 : qint64(64) * 1024 * 1024;

    const Decoded inChunks = decode(encoding, wire, chunk, limit);
    const Decoded whole = decode(encoding, wire, wire.size() + 1, limit);
    // How far inflation ran ahead of the wire taken depends on the chunks.
    const auto pastRatio = ContentDecoder::Failure::PastInflationRatio;
    if (inChunks.failure != pastRatio && whole.failure != pastRatio)
        LVX_FUZZ_CHECK(inChunks.body == whole.body);
    return 0;
}
