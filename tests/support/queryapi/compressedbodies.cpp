/*
 * Makes compressed HTTP bodies for tests with zlib. Both public compressors go through one helper
 * and differ only in the window bits they pass, which pick the wrapping around the deflate data. A
 * generator supplies input with a chosen compression ratio, and a finished body can be put in a
 * response labelled with its encoding.
 */
#include "support/queryapi/compressedbodies.h"

#include <zlib.h>

#include <algorithm>
#include <random>
#include <stdexcept>

namespace lvxtest {

namespace {

QByteArray deflatedWith(QByteArrayView bytes, int windowBits)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound gives the worst case for this stream, so a single deflate call with Z_FINISH
    // has room to end.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish");
    return out;
}

} // namespace

QByteArray gzipped(QByteArrayView bytes)
{
    // 16 over the window bits asks for gzip's header and trailer.
    return deflatedWith(bytes, MAX_WBITS + 16);
}

QByteArray rawDeflated(QByteArrayView bytes)
{
    // Negative window bits ask for no header and no trailer.
    return deflatedWith(bytes, -MAX_WBITS);
}

QByteArray bodyDeflatingAbout(qsizetype size, int times)
{
    constexpr qsizetype block = 4096;
    // With times 100, each 4096-byte block starts with 40 random bytes and the rest stays zero;
    // above 4096 the count stays at 1.
    const qsizetype randomPerBlock = std::max<qsizetype>(1, block / times);
    QByteArray body(size, '\0');
    std::mt19937 random(qsizetype(times) * 7919 + size);
    for (qsizetype start = 0; start < size; start += block) {
        for (qsizetype i = start; i < std::min(size, start + randomPerBlock); ++i)
            body[i] = char(random() & 0xff);
    }
    return body;
}

ScriptedResponse encodedResponse(const QByteArray &wire, const QByteArray &encoding)
{
    ScriptedResponse response = ScriptedResponse::ok(wire);
    response.headers.append(qMakePair(QByteArray("Content-Encoding"), encoding));
    return response;
}

} // namespace lvxtest
