#include "tests/support/toolkit/pngchunks.h"

#include "tests/support/toolkit/packeddatafile.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>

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

QByteArray animatedPng(int frames)
{
    // A frame's sequence number, size, place, delay of 1/10 s, disposal
    // and blending.
    const auto frameControl = [](quint32 sequence) {
        return pngChunk("fcTL", bigEndian32(sequence) + bigEndian32(16) + bigEndian32(16) + bigEndian32(0)
                                    + bigEndian32(0) + QByteArray("\0\1\0\x0a\0\0", 6));
    };
    QByteArray rows;
    quint32 noise = 1;
    for (int i = 0; i < 16 * (1 + 3 * 16); ++i) {
        noise = noise * 1103515245 + 12345;
        rows += i % 49 == 0 ? '\0' : char(noise >> 24);
    }
    QByteArray after;
    quint32 sequence = 1;
    for (int frame = 0; frame < frames; ++frame) {
        after += frameControl(sequence++);
        after += pngChunk("fdAT", bigEndian32(sequence++) + zlibCompress(rows));
    }
    const QByteArray png = smallPng(16);
    const qsizetype end = png.size() - 12;
    // The number of frames and plays, and the first frame's control, go
    // before the pixels: the grey picture is the first frame.
    return withPngChunks(png.left(end), pngChunk("acTL", bigEndian32(quint32(frames + 1)) + bigEndian32(0))
                                            + frameControl(0))
           + after + png.mid(end);
}

QByteArray colourProfile(qint64 profileBytes, int extraTags)
{
    // A tag's type, four reserved bytes, then an XYZ number of 16.16 values.
    const auto xyz = [](double x, double y, double z) {
        return "XYZ " + QByteArray(4, '\0') + bigEndian32(quint32(qint32(x * 65536)))
               + bigEndian32(quint32(qint32(y * 65536))) + bigEndian32(quint32(qint32(z * 65536)));
    };
    // A curve of one gamma, 2.2 in 8.8.
    const QByteArray curve = "curv" + QByteArray(4, '\0') + bigEndian32(1) + QByteArray("\x02\x33\0\0", 4);
    const QByteArray entries[] = {xyz(0.4361, 0.2225, 0.0139), xyz(0.3851, 0.7169, 0.0971),
                                  xyz(0.1431, 0.0606, 0.7141), xyz(0.9642, 1.0, 0.8249), curve};
    const char *const signatures[] = {"rXYZ", "gXYZ", "bXYZ", "wtpt", "rTRC", "gTRC", "bTRC"};
    const int entryOf[] = {0, 1, 2, 3, 4, 4, 4};
    const quint32 tags = 7 + quint32(extraTags);
    const quint32 dataStart = 128 + 4 + 12 * tags;
    QByteArray data;
    quint32 offsets[5];
    for (int i = 0; i < 5; ++i) {
        offsets[i] = dataStart + quint32(data.size());
        data += entries[i];
    }
    QByteArray table = bigEndian32(tags);
    for (int i = 0; i < 7; ++i)
        table += QByteArray(signatures[i]) + bigEndian32(offsets[entryOf[i]]) + bigEndian32(quint32(entries[entryOf[i]].size()));
    // One signature for all, so that the table packs small.
    table += (QByteArray("ZZZZ") + bigEndian32(offsets[0]) + bigEndian32(quint32(entries[0].size()))).repeated(extraTags);
    const qint64 size = std::max<qint64>(profileBytes, dataStart + data.size());
    // Size, maker, version 2.1, a display's RGB profile to XYZ, a date, the
    // signature, platform, flags, device, intent, the D50 white, creator,
    // and an empty identifier and reserved bytes.
    const QByteArray header = bigEndian32(quint32(size)) + "lcms" + bigEndian32(0x02100000) + "mntrRGB XYZ "
                              + QByteArray(12, '\0') + "acspAPPL" + QByteArray(24, '\0') + bigEndian32(0xf6d6)
                              + bigEndian32(0x10000) + bigEndian32(0xd32d) + "lcms" + QByteArray(44, '\0');
    QByteArray profile = header + table + data;
    profile.resize(size, '\0');
    return profile;
}

QByteArray pngColourProfileChunk(const QByteArray &profile)
{
    // A name, its end and the method, then the zlib stream.
    return pngChunk("iCCP", QByteArray("Display\0\0", 9) + zlibCompress(profile));
}

} // namespace lvxtest
