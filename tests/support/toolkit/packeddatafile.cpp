#include "tests/support/toolkit/packeddatafile.h"

#include "toolkit/datafilereader.h"

#include <zlib.h>

#include <stdexcept>

namespace lvxtest {

namespace {

QByteArray deflateWith(const QByteArray &document, int windowBits)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    QByteArray compressed(qsizetype(deflateBound(&stream, uLong(document.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(document.constData()));
    stream.avail_in = uInt(document.size());
    stream.next_out = reinterpret_cast<Bytef *>(compressed.data());
    stream.avail_out = uInt(compressed.size());
    const int result = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish");
    compressed.truncate(qsizetype(stream.total_out));
    return compressed;
}

} // namespace

QByteArray gzipCompress(const QByteArray &document)
{
    return deflateWith(document, 15 + 16);
}

QByteArray zlibCompress(const QByteArray &document)
{
    return deflateWith(document, 15);
}

QByteArray packPayload(const QByteArray &payload, const QByteArray &key)
{
    QByteArray scrambled = payload;
    for (qsizetype i = 0; i < scrambled.size() && i < key.size(); ++i)
        scrambled[i] = char(scrambled[i] ^ key[i]);
    return QByteArray(varentek::lvx::shared_toolkit::dataFileMarker) + scrambled;
}

QByteArray packDataFile(const QByteArray &document)
{
    return packDataFile(document, varentek::lvx::shared_toolkit::defaultDataFileKey());
}

QByteArray packDataFile(const QByteArray &document, const QByteArray &key)
{
    return packPayload(gzipCompress(document), key);
}

} // namespace lvxtest
