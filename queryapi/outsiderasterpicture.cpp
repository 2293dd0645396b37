#include "queryapi/outsiderasterpicture.h"

#include "queryapi/outsidedocumentbudget.h"

#include <QCoreApplication>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace varentek::lvx::lvxqueryapi {

namespace {

struct RasterSignature
{
    const char *signature;
    const char *format;
};

QString pictureText(const char *text)
{
    return QCoreApplication::translate("OutsidePicture", text);
}

// Reads unsigned integers of the header at a position; false when the
// bytes end first.
class HeaderBytes
{
public:
    explicit HeaderBytes(QByteArrayView bytes) : m_bytes(bytes) {}

    qsizetype size() const { return m_bytes.size(); }
    bool has(qsizetype at, qsizetype count) const { return at >= 0 && count <= m_bytes.size() - at; }
    quint8 byte(qsizetype at) const { return quint8(m_bytes[at]); }
    QByteArrayView slice(qsizetype at, qsizetype count) const { return m_bytes.sliced(at, count); }
    qint64 bigEndian(qsizetype at, int count) const
    {
        qint64 value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 8 | byte(at + i);
        return value;
    }
    qint64 littleEndian(qsizetype at, int count) const
    {
        qint64 value = 0;
        for (int i = count - 1; i >= 0; --i)
            value = value << 8 | byte(at + i);
        return value;
    }

private:
    QByteArrayView m_bytes;
};

std::optional<RasterPictureHeader> rasterSized(qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return RasterPictureHeader{width, height, 0};
}

constexpr quint32 pngChunkType(const char (&name)[5])
{
    return quint32(quint8(name[0])) << 24 | quint32(quint8(name[1])) << 16 | quint32(quint8(name[2])) << 8
           | quint8(name[3]);
}

// The ancillary chunks the decoder reads in a layout of its own, each bounded
// by its length; it skips the others unread. A suggested palette (sPLT) is
// not among them: the decoder reads it entry by entry (7.8 MB of one took
// half a second) and nothing shows it, so it counts as unknown ones do.
bool isKnownAncillaryPngChunk(quint32 type)
{
    static constexpr std::array<quint32, 14> known = {
        pngChunkType("bKGD"), pngChunkType("cHRM"), pngChunkType("eXIf"), pngChunkType("gAMA"),
        pngChunkType("hIST"), pngChunkType("iCCP"), pngChunkType("oFFs"), pngChunkType("pCAL"),
        pngChunkType("pHYs"), pngChunkType("sBIT"), pngChunkType("sCAL"), pngChunkType("sRGB"),
        pngChunkType("tIME"), pngChunkType("tRNS"),
    };
    return std::find(known.begin(), known.end(), type) != known.end();
}

// The animation control and the frames past the first of an animated PNG:
// the decoder shows the first frame and skips these unread, as it does
// chunks it does not know, but they are most of the picture. A 16×16
// picture of 1,000 frames (7.9 MB) tells its size in 7 ms and decodes in
// 36 ms.
bool isAnimationPngChunk(quint32 type)
{
    return type == pngChunkType("acTL") || type == pngChunkType("fcTL") || type == pngChunkType("fdAT");
}

// The bytes a zlib stream unpacks to, counted no further than past `most`:
// how far past does not matter.
qint64 unpackedBytes(QByteArrayView packed, qint64 most)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return most + 1;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.data()));
    stream.avail_in = uInt(packed.size());
    std::array<char, 16 * 1024> area;
    qint64 unpacked = 0;
    for (int result = Z_OK; result == Z_OK && unpacked <= most;) {
        stream.next_out = reinterpret_cast<Bytef *>(area.data());
        stream.avail_out = uInt(area.size());
        result = inflate(&stream, Z_NO_FLUSH);
        unpacked += qint64(area.size()) - stream.avail_out;
    }
    inflateEnd(&stream);
    return unpacked;
}

// The bytes a chunk's metadata takes in the decoder: a text chunk's keyword
// and text as they unpack, an unknown ancillary chunk's length; none for
// the others. Counted no further than past `most`.
qint64 chunkMetadataBytes(quint32 type, QByteArrayView data, qint64 most)
{
    const qsizetype keywordEnd = data.indexOf('\0');
    if (type == pngChunkType("zTXt") && keywordEnd >= 0)
        return keywordEnd + unpackedBytes(data.sliced(std::min(keywordEnd + 2, data.size())), most);
    if (type == pngChunkType("iTXt") && keywordEnd >= 0 && keywordEnd + 1 < data.size() && data[keywordEnd + 1] != 0) {
        // Compressed: the language tag and the translated keyword come first.
        qsizetype textStart = keywordEnd + 3;
        for (int ends = 0; ends < 2 && textStart <= data.size(); ++ends) {
            const qsizetype end = data.sliced(textStart).indexOf('\0');
            textStart = end < 0 ? data.size() + 1 : textStart + end + 1;
        }
        if (textStart <= data.size())
            return textStart + unpackedBytes(data.sliced(textStart), most);
    }
    const bool ancillary = (type >> 24) & 0x20;
    return ancillary && !isKnownAncillaryPngChunk(type) && !isAnimationPngChunk(type) ? data.size() : 0;
}

// The bytes a colour profile chunk's profile unpacks to, counted no further
// than past `most`: a name, its end and the method, then the zlib stream.
qint64 packedProfileBytes(QByteArrayView data, qint64 most)
{
    const qsizetype nameEnd = data.indexOf('\0');
    if (nameEnd < 0)
        return 0;
    return unpackedBytes(data.sliced(std::min(nameEnd + 2, data.size())), most);
}

// The image header chunk comes first, right after the signature; the decoder
// reads every chunk up to the end of the image, the text after the pixels
// too. Each is walked by its length; one whose data runs past the bytes is a
// picture cut short.
std::optional<RasterPictureHeader> pngHeader(const HeaderBytes &bytes)
{
    if (!bytes.has(8, 16) || bytes.bigEndian(12, 4) != pngChunkType("IHDR"))
        return std::nullopt;
    std::optional<RasterPictureHeader> header = rasterSized(bytes.bigEndian(16, 4), bytes.bigEndian(20, 4));
    constexpr qint64 most = outsidepicturelimits::pngMetadataBytes;
    constexpr qint64 mostProfile = outsidepicturelimits::pngColourProfileBytes;
    for (qsizetype at = 8; header && bytes.has(at, 8);) {
        const qint64 length = bytes.bigEndian(at, 4);
        const quint32 type = quint32(bytes.bigEndian(at + 4, 4));
        if (!bytes.has(at + 8, length))
            return std::nullopt;
        const QByteArrayView data = bytes.slice(at + 8, length);
        if (header->metadataBytes <= most)
            header->metadataBytes += chunkMetadataBytes(type, data, most - header->metadataBytes);
        if (type == pngChunkType("iCCP") && header->colourProfileBytes <= mostProfile)
            header->colourProfileBytes += packedProfileBytes(data, mostProfile - header->colourProfileBytes);
        if (type == pngChunkType("IEND"))
            break;
        // The data, then its checksum.
        at += 8 + length + 4;
    }
    return header;
}

// An old header holds 16-bit sizes; the others 32-bit ones, the height
// negative for rows from the top.
std::optional<RasterPictureHeader> bmpHeader(const HeaderBytes &bytes)
{
    if (!bytes.has(14, 4))
        return std::nullopt;
    if (bytes.littleEndian(14, 4) == 12) {
        if (!bytes.has(18, 4))
            return std::nullopt;
        return rasterSized(bytes.littleEndian(18, 2), bytes.littleEndian(20, 2));
    }
    if (!bytes.has(18, 8))
        return std::nullopt;
    return rasterSized(std::abs(qint64(qint32(bytes.littleEndian(18, 4)))),
                 std::abs(qint64(qint32(bytes.littleEndian(22, 4)))));
}

// The decoder draws the first frame on the screen, or on the frame's own
// extent when that is larger: the larger of both in each direction.
std::optional<RasterPictureHeader> gifHeader(const HeaderBytes &bytes)
{
    if (!bytes.has(6, 7))
        return std::nullopt;
    const qint64 screenWidth = bytes.littleEndian(6, 2);
    const qint64 screenHeight = bytes.littleEndian(8, 2);
    const quint8 flags = bytes.byte(10);
    qsizetype at = 13 + ((flags & 0x80) ? 3 << ((flags & 7) + 1) : 0);
    while (bytes.has(at, 1)) {
        const quint8 block = bytes.byte(at);
        if (block == 0x2c) { // an image descriptor
            if (!bytes.has(at, 10))
                return std::nullopt;
            return rasterSized(std::max(screenWidth, bytes.littleEndian(at + 1, 2) + bytes.littleEndian(at + 5, 2)),
                         std::max(screenHeight, bytes.littleEndian(at + 3, 2) + bytes.littleEndian(at + 7, 2)));
        }
        if (block != 0x21) // not an extension: the trailer or garbage
            return std::nullopt;
        // The label, then sub-blocks up to an empty one.
        at += 2;
        while (bytes.has(at, 1) && bytes.byte(at) != 0)
            at += 1 + bytes.byte(at);
        ++at;
    }
    return std::nullopt;
}

bool isFrameMarker(quint8 marker)
{
    // Start of frame, of any coding; not the tables that share the range.
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

bool isStandaloneMarker(quint8 marker)
{
    return marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8);
}

// The entropy-coded data of a scan ends at the first marker that is not a
// stuffed zero, a restart or a fill byte: where the next segment starts.
qsizetype entropyDataEnd(const HeaderBytes &bytes, qsizetype at)
{
    while (bytes.has(at, 2)) {
        if (bytes.byte(at) == 0xff) {
            const quint8 next = bytes.byte(at + 1);
            if (next != 0x00 && next != 0xff && !(next >= 0xd0 && next <= 0xd7))
                return at;
        }
        ++at;
    }
    return bytes.size();
}

// Walks the segments by their lengths as the decoder does (bytes between
// segments skipped), counting scans up to the end of the image. The largest
// frame size stands for the picture's.
std::optional<RasterPictureHeader> jpegHeader(const HeaderBytes &bytes)
{
    RasterPictureHeader header;
    qsizetype at = 2;
    for (;;) {
        while (bytes.has(at, 1) && bytes.byte(at) != 0xff)
            ++at;
        while (bytes.has(at, 1) && bytes.byte(at) == 0xff)
            ++at;
        if (!bytes.has(at, 1))
            break;
        const quint8 marker = bytes.byte(at++);
        if (marker == 0xd9) // end of image
            break;
        if (marker == 0x00 || isStandaloneMarker(marker))
            continue;
        if (!bytes.has(at, 2))
            break;
        const qsizetype segmentEnd = at + bytes.bigEndian(at, 2);
        if (isFrameMarker(marker) && bytes.has(at, 7)) {
            header.height = std::max(header.height, bytes.bigEndian(at + 3, 2));
            header.width = std::max(header.width, bytes.bigEndian(at + 5, 2));
        }
        at = segmentEnd;
        if (marker == 0xda) { // start of scan
            ++header.scans;
            at = entropyDataEnd(bytes, at);
        }
    }
    if (header.width <= 0 || header.height <= 0)
        return std::nullopt;
    return header;
}

} // namespace

const char *outsideRasterFormat(QByteArrayView bytes)
{
    static constexpr std::array<RasterSignature, 5> signatures = {{
        {"\x89PNG\r\n\x1a\n", "png"},
        {"\xff\xd8\xff", "jpeg"},
        {"GIF87a", "gif"},
        {"GIF89a", "gif"},
        {"BM", "bmp"},
    }};
    for (const RasterSignature &raster : signatures) {
        if (bytes.startsWith(QByteArrayView(raster.signature)))
            return raster.format;
    }
    return nullptr;
}

std::optional<RasterPictureHeader> readRasterPictureHeader(QByteArrayView bytes, QByteArrayView format)
{
    const HeaderBytes header(bytes);
    if (format == "png")
        return pngHeader(header);
    if (format == "jpeg")
        return jpegHeader(header);
    if (format == "gif")
        return gifHeader(header);
    if (format == "bmp")
        return bmpHeader(header);
    return std::nullopt;
}

QString rasterPictureRefusal(const RasterPictureHeader &header, qint64 mostPixels)
{
    // One picture past all the document may hold says its own size; each
    // side alone first, so that the product cannot overflow.
    if (header.width > mostPixels || header.height > mostPixels || header.width * header.height > mostPixels)
        return pictureText("The picture is %1×%2 pixels, more than the %3 a picture may have.")
            .arg(QString::number(header.width), QString::number(header.height), QString::number(mostPixels));
    if (header.scans > outsidepicturelimits::jpegScans)
        return pictureText("The JPEG picture has %1 scans, more than the %2 a picture may have.")
            .arg(QString::number(header.scans), QString::number(outsidepicturelimits::jpegScans));
    if (header.metadataBytes > outsidepicturelimits::pngMetadataBytes)
        return pictureText("The PNG picture holds more than %1 bytes of text and unknown chunks, the most a picture "
                           "may have.")
            .arg(QString::number(outsidepicturelimits::pngMetadataBytes));
    if (header.colourProfileBytes > outsidepicturelimits::pngColourProfileBytes)
        return pictureText("The PNG picture's colour profile unpacks to more than %1 bytes, the most a picture may "
                           "have.")
            .arg(QString::number(outsidepicturelimits::pngColourProfileBytes));
    return {};
}

QString admitOutsideRasterPicture(QByteArrayView bytes, QByteArrayView format, OutsideDocumentBudget &budget)
{
    const std::optional<RasterPictureHeader> header = readRasterPictureHeader(bytes, format);
    if (!header)
        return pictureText("The picture's header does not say its size: it is cut short or malformed.");
    if (QString refusal = rasterPictureRefusal(*header, budget.limit(OutsideCost::Pixels)); !refusal.isEmpty())
        return refusal;
    if (!budget.charge(OutsideCost::Pictures) || !budget.charge(OutsideCost::Pixels, header->width * header->height))
        return budget.refusal();
    return {};
}

} // namespace varentek::lvx::lvxqueryapi
