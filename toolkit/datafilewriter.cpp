/*
 * Builds packed data files that readDataFile can open: the document is deflated in one call, its
 * first bytes are XORed with the key and the marker goes in front. Writer and reader must use the
 * same key.
 */
#include "toolkit/datafilewriter.h"

#include "toolkit/datafilereader.h"

#include <zlib.h>

#include <stdexcept>

namespace varentek::lvx::shared_toolkit {

QByteArray deflateDocument(const QByteArray &document, ZlibStreamForm form)
{
    // 16 more window bits ask zlib for a gzip header and trailer.
    const int windowBits = form == ZlibStreamForm::Gzip ? 15 + 16 : 15;
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound covers the worst case for these settings, so the single Z_FINISH call below has
    // room to end the stream.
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

QByteArray packDataPayload(const QByteArray &payload, const QByteArray &key)
{
    QByteArray scrambled = payload;
    // With a key of 7 bytes, a payload of 3 has all 3 changed and a longer one only its first 7.
    for (qsizetype i = 0; i < scrambled.size() && i < key.size(); ++i)
        scrambled[i] = char(scrambled[i] ^ key[i]);
    return QByteArray(dataFileMarker) + scrambled;
}

QByteArray packDataFile(const QByteArray &document, const QByteArray &key)
{
    // The gzip form is required here: inflateData refuses a zlib header.
    return packDataPayload(deflateDocument(document, ZlibStreamForm::Gzip), key);
}

} // namespace varentek::lvx::shared_toolkit
