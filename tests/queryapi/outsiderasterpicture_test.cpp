// What a raster picture's header declares, read without decoding: the size
// the plugins would allocate and, for a JPEG, the scans they would pass
// over every pixel. A header the reader cannot follow gives nothing, so that
// the picture is refused rather than decoded at a size nobody read.
#include "queryapi/outsidedocumentbudget.h"
#include "queryapi/outsiderasterpicture.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <optional>

using namespace varentek::lvx::lvxqueryapi;

namespace {

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray littleEndian(qint64 value, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += char(value >> (8 * i) & 0xff);
    return bytes;
}

// A chunk with a checksum of zeros: the walk reads lengths, not checksums.
QByteArray uncheckedPngChunk(const QByteArray &type, const QByteArray &data)
{
    return bigEndian32(quint32(data.size())) + type + data + bigEndian32(0);
}

QByteArray pngFile(quint32 width, quint32 height, const QByteArray &chunk = "IHDR", const QByteArray &chunksAfter = {})
{
    return "\x89PNG\r\n\x1a\n"
           + uncheckedPngChunk(chunk, bigEndian32(width) + bigEndian32(height) + QByteArray("\x01\x00\x00\x00\x00", 5))
           + chunksAfter + uncheckedPngChunk("IEND", {});
}

QByteArray zlibStream(const QByteArray &text)
{
    // qCompress puts the unpacked size before the zlib stream.
    return qCompress(text, 9).sliced(4);
}

// Compressed text: a keyword, its end, the method, then the packed text.
QByteArray packedTextChunk(const QByteArray &text)
{
    return uncheckedPngChunk("zTXt", QByteArray("Comment\0\0", 9) + zlibStream(text));
}

// International text, packed: a keyword, the flag and method, an empty
// language tag and translated keyword, then the text.
QByteArray packedInternationalTextChunk(const QByteArray &text)
{
    return uncheckedPngChunk("iTXt", QByteArray("XML:com.adobe.xmp\0\x01\x00\0\0", 22) + zlibStream(text));
}

// A colour profile: a name, its end, the method, then the packed profile.
QByteArray packedProfileChunk(const QByteArray &profile)
{
    return uncheckedPngChunk("iCCP", QByteArray("Display\0\0", 9) + zlibStream(profile));
}

const qint64 mostPngMetadata = outsidepicturelimits::pngMetadataBytes;
const qint64 mostColourProfile = outsidepicturelimits::pngColourProfileBytes;

QByteArray bmpFile(int headerSize, qint64 width, qint64 height)
{
    const int sideBytes = headerSize == 12 ? 2 : 4;
    return "BM" + QByteArray(12, '\0') + littleEndian(headerSize, 4) + littleEndian(width, sideBytes)
           + littleEndian(height, sideBytes) + QByteArray(16, '\0');
}

// A screen, a global colour table of two, an extension, then a frame.
QByteArray gifFile(int screenSide, int frameLeft, int frameSide)
{
    return "GIF89a" + littleEndian(screenSide, 2) + littleEndian(screenSide, 2) + QByteArray("\x80\x00\x00", 3)
           + QByteArray(6, '\xff') + QByteArray("\x21\xf9\x04\x01\x00\x00\x00\x00", 8) + '\x2c'
           + littleEndian(frameLeft, 2) + littleEndian(frameLeft, 2) + littleEndian(frameSide, 2)
           + littleEndian(frameSide, 2) + QByteArray("\x00\x02\x02\x44\x01\x00\x3b", 7);
}

QByteArray jpegSegment(char marker, const QByteArray &content)
{
    const int length = int(content.size()) + 2;
    return QByteArray("\xff") + marker + char(length >> 8) + char(length & 0xff) + content;
}

QByteArray jpegFrame(int width, int height)
{
    return jpegSegment('\xc2', QByteArray("\x08", 1) + char(height >> 8) + char(height & 0xff) + char(width >> 8)
                                   + char(width & 0xff) + QByteArray("\x01\x01\x11\x00", 4));
}

// A scan with entropy-coded data holding a stuffed byte, a restart and a
// fill byte, which all belong to the scan.
QByteArray jpegScan()
{
    return jpegSegment('\xda', QByteArray("\x01\x01\x00\x00\x3f\x00", 6))
           + QByteArray("\x12\xff\x00\x34\xff\xd0\x56\xff\xff\xd1\x78", 11);
}

const QByteArray jpegStart("\xff\xd8", 2);
const QByteArray jpegEnd("\xff\xd9", 2);

} // namespace

TEST(OutsideRasterPicture, HeadersSayTheDecodedSizeAndTheScans)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        std::optional<RasterPictureHeader> header;
    } cases[] = {
        {"a PNG", pngFile(300, 200), RasterPictureHeader{300, 200, 0}},
        {"a PNG of the widest sides", pngFile(0xffffffff, 0xffffffff), RasterPictureHeader{0xffffffff, 0xffffffff, 0}},
        {"a PNG of no width", pngFile(0, 200), std::nullopt},
        {"a PNG whose first chunk is no header", pngFile(300, 200, "IDAT"), std::nullopt},
        {"a PNG cut short", pngFile(300, 200).left(22), std::nullopt},
        // Chunks are walked by their lengths up to the end of the image; text
        // counts as it unpacks, unknown ancillary chunks by their length.
        {"a PNG with a short comment", pngFile(16, 16, "IHDR", uncheckedPngChunk("tEXt", QByteArray("Comment\0made by hand", 20))),
         RasterPictureHeader{16, 16, 0, 20}},
        {"a PNG of 30 packed text chunks",
         pngFile(16, 16, "IHDR", packedTextChunk(QByteArray(4 * 1024 * 1024, ' ')).repeated(30)),
         RasterPictureHeader{16, 16, 0, mostPngMetadata + 1}},
        {"a PNG of packed international text", pngFile(16, 16, "IHDR", packedInternationalTextChunk(QByteArray(1000, 'x'))),
         RasterPictureHeader{16, 16, 0, 22 + 1000}},
        {"a PNG of known chunks", pngFile(16, 16, "IHDR", uncheckedPngChunk("pHYs", QByteArray(9, '\1')) + uncheckedPngChunk("gAMA", QByteArray(4, '\1'))),
         RasterPictureHeader{16, 16, 0, 0}},
        {"a PNG of unknown ancillary chunks at the most",
         pngFile(16, 16, "IHDR", uncheckedPngChunk("prIv", QByteArray(mostPngMetadata - 1000, 'p')) + uncheckedPngChunk("zzZz", QByteArray(1000, 'z'))),
         RasterPictureHeader{16, 16, 0, mostPngMetadata}},
        // A suggested palette is read entry by entry and shown nowhere.
        {"a PNG of a suggested palette past the most",
         pngFile(16, 16, "IHDR", uncheckedPngChunk("sPLT", QByteArray("pal\0\x08", 5) + QByteArray(6 * 3000, 's'))),
         RasterPictureHeader{16, 16, 0, 5 + 6 * 3000}},
        {"a PNG of unknown ancillary chunks past the most",
         pngFile(16, 16, "IHDR", uncheckedPngChunk("prIv", QByteArray(mostPngMetadata + 1, 'p'))),
         RasterPictureHeader{16, 16, 0, mostPngMetadata + 1}},
        {"a PNG of text after its pixels, and chunks after its end",
         pngFile(16, 16, "IHDR", uncheckedPngChunk("IDAT", "pixels") + uncheckedPngChunk("tEXt", QByteArray("Title\0x", 7)))
             + uncheckedPngChunk("tEXt", QByteArray(mostPngMetadata, 't')),
         RasterPictureHeader{16, 16, 0, 7}},
        // A colour profile counts apart, as it unpacks: the decoder unpacks
        // up to megabytes of one and Qt reads them into a colour space.
        {"a PNG of a colour profile of a few KB", pngFile(16, 16, "IHDR", packedProfileChunk(QByteArray(3144, 'c'))),
         RasterPictureHeader{16, 16, 0, 0, 3144}},
        {"a PNG of a colour profile at the most",
         pngFile(16, 16, "IHDR", packedProfileChunk(QByteArray(mostColourProfile, 'c'))),
         RasterPictureHeader{16, 16, 0, 0, mostColourProfile}},
        {"a PNG of a colour profile that unpacks to megabytes",
         pngFile(16, 16, "IHDR", packedProfileChunk(QByteArray(7'990'000, '\0'))),
         RasterPictureHeader{16, 16, 0, 0, mostColourProfile + 1}},
        {"a PNG of two colour profiles past the most together",
         pngFile(16, 16, "IHDR", packedProfileChunk(QByteArray(mostColourProfile, 'c')).repeated(2)),
         RasterPictureHeader{16, 16, 0, 0, mostColourProfile + 1}},
        // An animated PNG's frames are the decoder's to skip.
        {"an animated PNG",
         pngFile(16, 16, "IHDR",
                 uncheckedPngChunk("acTL", bigEndian32(31) + bigEndian32(0))
                     + (uncheckedPngChunk("fcTL", QByteArray(26, '\1')) + uncheckedPngChunk("fdAT", QByteArray(4 * 1024, 'f'))).repeated(30)),
         RasterPictureHeader{16, 16, 0, 0}},
        {"a PNG of a chunk length past the end", pngFile(16, 16, "IHDR", bigEndian32(100) + "tEXt" + "x"), std::nullopt},
        {"a PNG of the largest chunk length", pngFile(16, 16, "IHDR", bigEndian32(0xffffffff) + "tEXt"), std::nullopt},
        {"a BMP", bmpFile(40, 300, 200), RasterPictureHeader{300, 200, 0}},
        {"a BMP from the top", bmpFile(124, 300, -200), RasterPictureHeader{300, 200, 0}},
        {"an old BMP of 16-bit sides", bmpFile(12, 300, 200), RasterPictureHeader{300, 200, 0}},
        {"a GIF", gifFile(30, 0, 20), RasterPictureHeader{30, 30, 0}},
        {"a GIF whose frame passes its screen", gifFile(30, 60000, 5000), RasterPictureHeader{65000, 65000, 0}},
        {"a GIF without a frame", gifFile(30, 0, 20).left(27) + ';', std::nullopt},
        {"a GIF cut in its frame", gifFile(30, 0, 20).left(33), std::nullopt},
        {"a JPEG", jpegStart + jpegSegment('\xe0', "JFIF\xff\xff") + jpegFrame(300, 200) + jpegScan() + jpegEnd,
         RasterPictureHeader{300, 200, 1}},
        {"a JPEG of scans after garbage, and one after its end",
         jpegStart + jpegFrame(300, 200) + "garbage" + jpegScan() + jpegScan() + jpegEnd + jpegScan(),
         RasterPictureHeader{300, 200, 2}},
        {"a JPEG of two frames", jpegStart + jpegFrame(300, 20) + jpegFrame(30, 200) + jpegScan() + jpegEnd,
         RasterPictureHeader{300, 200, 1}},
        {"a JPEG without a frame", jpegStart + jpegScan() + jpegEnd, std::nullopt},
        {"a JPEG cut in its frame", jpegStart + jpegFrame(300, 200).left(6), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RasterPictureHeader> header =
            readRasterPictureHeader(c.bytes, outsideRasterFormat(c.bytes));
        ASSERT_EQ(header.has_value(), c.header.has_value());
        if (header) {
            EXPECT_EQ(header->width, c.header->width);
            EXPECT_EQ(header->height, c.header->height);
            EXPECT_EQ(header->scans, c.header->scans);
            // Past the most, how far past is not counted.
            if (c.header->metadataBytes > mostPngMetadata)
                EXPECT_GT(header->metadataBytes, mostPngMetadata);
            else
                EXPECT_EQ(header->metadataBytes, c.header->metadataBytes);
            if (c.header->colourProfileBytes > mostColourProfile)
                EXPECT_GT(header->colourProfileBytes, mostColourProfile);
            else
                EXPECT_EQ(header->colourProfileBytes, c.header->colourProfileBytes);
        }
    }
}

// Each picture within its own limits, the pictures of one document within
// the document's.
TEST(OutsideRasterPicture, PicturesAreAdmittedWithinThePictureAndTheDocument)
{
    OutsideDocumentLimits limits = OutsideDocumentLimits::standard();
    limits[OutsideCost::Pixels] = 3 * 2048 * 2048;
    OutsideDocumentBudget budget(QStringLiteral("picture.svg"), limits);
    const QByteArray scans = jpegScan().repeated(outsidepicturelimits::jpegScans);
    EXPECT_EQ(admitOutsideRasterPicture(pngFile(0xffffffff, 0xffffffff), "png", budget),
              QStringLiteral("The picture is 4294967295×4294967295 pixels, more than the 12582912 a picture may "
                             "have."));
    EXPECT_EQ(admitOutsideRasterPicture(jpegStart + jpegFrame(300, 200) + scans + jpegScan() + jpegEnd, "jpeg", budget),
              QStringLiteral("The JPEG picture has 33 scans, more than the 32 a picture may have."));
    EXPECT_EQ(admitOutsideRasterPicture(pngFile(16, 16, "IHDR", packedTextChunk(QByteArray(1024 * 1024, ' '))), "png", budget),
              QStringLiteral("The PNG picture holds more than 16384 bytes of text and unknown chunks, the most a "
                             "picture may have."));
    EXPECT_EQ(admitOutsideRasterPicture(pngFile(16, 16, "IHDR", packedProfileChunk(QByteArray(7'990'000, '\0'))), "png",
                                        budget),
              QStringLiteral("The PNG picture's colour profile unpacks to more than 65536 bytes, the most a picture "
                             "may have."));
    EXPECT_EQ(budget.spent(OutsideCost::Pictures), 0) << "a refused picture is not charged";
    const QByteArray largest = jpegStart + jpegFrame(2048, 2048) + scans + jpegEnd;
    EXPECT_EQ(admitOutsideRasterPicture(largest, "jpeg", budget), QString());
    EXPECT_EQ(admitOutsideRasterPicture(pngFile(2048, 2048), "png", budget), QString());
    EXPECT_EQ(admitOutsideRasterPicture(pngFile(2048, 2048), "png", budget), QString());
    EXPECT_EQ(admitOutsideRasterPicture(pngFile(1, 1), "png", budget),
              QStringLiteral("picture.svg is refused: It holds more picture pixels than the 12582912 allowed."));
    EXPECT_EQ(admitOutsideRasterPicture(pngFile(300, 200), "png", budget).isEmpty(), false)
        << "a refused document admits no more";
}
