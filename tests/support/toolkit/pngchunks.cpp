#include "tests/support/toolkit/pngchunks.h"

#include "tests/support/toolkit/packeddatafile.h"

#include <QtEndian>

#include <zlib.h>

namespace lvxtest {

namespace {

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The signature and the header chunk.
constexpr qsizetype pngHeaderEnd = 8 + 4 + 4 + 13 + 4;

} // namespace

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    const QByteArray checked = type + data;
    const uLong checksum = crc32(0, reinterpret_cast<const Bytef *>(checked.constData()), uInt(checked.size()));
    return bigEndian32(quint32(data.size())) + checked + bigEndian32(quint32(checksum));
}

QByteArray withPngChunks(const QByteArray &png, const QByteArray &chunks)
{
    return png.left(pngHeaderEnd) + chunks + png.mid(pngHeaderEnd);
}

QByteArray packedPngText(qint64 textBytes)
{
    // A keyword, its end and the method, then the zlib stream.
    return pngChunk("zTXt", QByteArray("Comment\0\0", 9) + zlibCompress(QByteArray(textBytes, ' ')));
}

QByteArray smallPng(int side)
{
    // 8-bit RGB; each row a filter byte and its pixels, all of one grey.
    const QByteArray header =
        bigEndian32(quint32(side)) + bigEndian32(quint32(side)) + QByteArray("\x08\x02\x00\x00\x00", 5);
    const QByteArray row = '\0' + QByteArray(3 * side, '\x80');
    return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", header) + pngChunk("IDAT", zlibCompress(row.repeated(side)))
           + pngChunk("IEND", {});
}

QByteArray pngOfPackedText()
{
    // The decoder unpacks no text chunk past 8,000,000 bytes.
    return withPngChunks(smallPng(16), packedPngText(7'900'000).repeated(30));
}

} // namespace lvxtest
