#include "queryapi/manifests/contentdecoder.h"

#include "queryapi/manifests/downloadbody.h"

#include <QIODevice>

#include <zlib.h>

#include <algorithm>
#include <array>

namespace varentek::lvx::lvxqueryapi {

namespace {

// The wire bytes taken from the device at a time, and the body bytes one
// step of inflation makes at most.
constexpr qint64 wireReadBytes = 64 * 1024;
constexpr qsizetype inflateStepBytes = 64 * 1024;

} // namespace

// One zlib stream with the wire bytes read and not yet inflated.
struct ContentDecoder::Inflater
{
    // A stream named "deflate" may also come bare, without zlib's header, as
    // some servers send it: which one is told by its first byte.
    explicit Inflater(bool mayBeBare)
    {
        if (!mayBeBare)
            start(MAX_WBITS + 32);
    }
    ~Inflater()
    {
        if (started)
            inflateEnd(&stream);
    }

    bool start(int windowBits)
    {
        started = inflateInit2(&stream, windowBits) == Z_OK;
        return started;
    }
    // Either header, zlib's or gzip's, as servers send both for either name,
    // unless the first byte can begin neither.
    bool startFor(char firstByte)
    {
        const auto byte = static_cast<unsigned char>(firstByte);
        const bool gzipHeader = byte == 0x1f;
        // zlib's first byte: method 8 (deflate), a window of at most 32 KiB.
        const bool zlibHeader = (byte & 0x0f) == Z_DEFLATED && (byte >> 4) <= MAX_WBITS - 8;
        return start(gzipHeader || zlibHeader ? MAX_WBITS + 32 : -MAX_WBITS);
    }

    z_stream stream{};
    bool started = false;
    bool streamEnded = false;
    QByteArray wire;
    qsizetype wireUsed = 0;
    qint64 wireTaken = 0;
    qint64 inflated = 0;
    std::array<char, inflateStepBytes> step;
};

ContentDecoder::ContentDecoder(const QByteArray &contentEncoding)
    : m_encoding(contentEncoding.trimmed().toLower())
{
    if (m_encoding.isEmpty() || m_encoding == "identity")
        return;
    if (m_encoding == "gzip" || m_encoding == "x-gzip" || m_encoding == "deflate") {
        const bool mayBeBare = m_encoding == "deflate";
        m_inflater = std::make_unique<Inflater>(mayBeBare);
        if (!mayBeBare && !m_inflater->started)
            fail(Failure::BadStream);
        return;
    }
    fail(Failure::UnknownEncoding);
}

ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::fail(Failure failure)
{
    if (m_failure == Failure::None)
        m_failure = failure;
    return false;
}

bool ContentDecoder::readFrom(QIODevice &device, DownloadBody &body, qint64 maxBytes)
{
    if (m_failure != Failure::None)
        return false;
    if (!m_inflater) {
        body.readFrom(device, maxBytes);
        return true;
    }
    Inflater &in = *m_inflater;
    z_stream &stream = in.stream;
    while (maxBytes > 0) {
        if (in.wireUsed == in.wire.size()) {
            in.wire = device.read(wireReadBytes);
            in.wireUsed = 0;
            if (in.wire.isEmpty())
                return true;
        }
        if (!in.started && !in.startFor(in.wire.front()))
            return fail(Failure::BadStream);
        // Another gzip member may follow the end of one.
        if (in.streamEnded) {
            if (inflateReset(&stream) != Z_OK)
                return fail(Failure::BadStream);
            in.streamEnded = false;
        }
        const uInt wireLeft = uInt(in.wire.size() - in.wireUsed);
        const uInt room = uInt(std::min<qint64>(maxBytes, inflateStepBytes));
        stream.next_in = reinterpret_cast<Bytef *>(in.wire.data() + in.wireUsed);
        stream.avail_in = wireLeft;
        stream.next_out = reinterpret_cast<Bytef *>(in.step.data());
        stream.avail_out = room;
        const int result = inflate(&stream, Z_NO_FLUSH);
        const uInt consumed = wireLeft - stream.avail_in;
        const uInt made = room - stream.avail_out;
        in.wireUsed += consumed;
        in.wireTaken += consumed;
        in.inflated += made;
        body.append(QByteArrayView(in.step.data(), made));
        maxBytes -= made;
        if (result == Z_STREAM_END)
            in.streamEnded = true;
        // With bytes to inflate and room for them, a step that moves nothing
        // would move nothing ever.
        else if (result != Z_OK || (consumed == 0 && made == 0))
            return fail(Failure::BadStream);
        if (in.inflated > ratioJudgedPastBytes && in.inflated > maxInflationRatio * in.wireTaken)
            return fail(Failure::PastInflationRatio);
    }
    return true;
}

bool ContentDecoder::finish()
{
    if (m_failure != Failure::None)
        return false;
    if (m_inflater && (!m_inflater->streamEnded || m_inflater->wireUsed < m_inflater->wire.size()))
        return fail(Failure::CutShort);
    return true;
}

} // namespace varentek::lvx::lvxqueryapi
