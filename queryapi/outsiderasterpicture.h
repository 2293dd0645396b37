#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace varentek::lvx::lvxqueryapi {

class OutsideDocumentBudget;

namespace outsidepicturelimits {
// The pixels of the raster pictures of one picture file from outside (the
// file itself, or the pictures an SVG embeds): many times the largest
// picture of a parameter. The plugins take a few tenths of a second for a
// picture of this size (0.15 s for a PNG made a pixmap, 0.34 s for a
// progressive JPEG), and over a second at 4096×4096.
inline constexpr qint64 pixels = qint64(2048) * 2048;
// Scans of one JPEG. The decoder spends a pass over every pixel on each scan
// (up to 15 ms at the largest size); a progressive picture from a camera or
// an editor has about ten.
inline constexpr int jpegScans = 32;
// Bytes of a PNG's text chunks (as they unpack) and of the ancillary chunks
// the decoder does not know (an animated picture's frames aside), in all. A title, a comment or an editor's
// metadata takes a few KB; the decoder unpacks and keeps every text chunk
// while it reads the header, about 0.08 s for each MB (0.33 s for one chunk
// of 4 KB that unpacks to 4 MB), and the picture's size is read and its
// pixels decoded apart: a 16×16 picture of 30 such chunks (231 KB) took 53 s
// and 1.2 GB to show.
inline constexpr qint64 pngMetadataBytes = 16 * 1024;
// Bytes of a PNG's colour profiles, as they unpack. The decoder unpacks a
// profile up to 8,000,000 bytes and Qt reads it into a colour space each
// time the size is read and each time the pixels are decoded: 0.1 to 0.2 s
// and 30 MB each for a 16×16 picture of 8 KB; an SVG of 64 of them took 7 s
// and 600 MB to draw, a description of 16 5 s and 400 MB in the board pane.
// Real profiles take a few KB (sRGB 3 KB, Display P3 half of one), sRGB's
// profile of tables 60 KB; 64 of them in an SVG draw in 70 ms.
inline constexpr qint64 pngColourProfileBytes = 64 * 1024;
} // namespace outsidepicturelimits

// The format of a PNG, JPEG, GIF or BMP picture by its signature ("png",
// "jpeg", "gif", "bmp"), null when it has none of these.
const char *outsideRasterFormat(QByteArrayView bytes);

// What a raster picture's header says it decodes to, read from the header
// and the segments' lengths alone, without decoding a pixel.
struct RasterPictureHeader
{
    // The size of the image the decoder makes: for a GIF the larger of its
    // screen and its first frame's extent.
    qint64 width = 0;
    qint64 height = 0;
    // JPEG only: its scans (start-of-scan segments).
    int scans = 0;
    // PNG only: the bytes of its text chunks as they unpack and of its
    // ancillary chunks the decoder does not know, counted up to the first
    // past outsidepicturelimits::pngMetadataBytes.
    qint64 metadataBytes = 0;
    // PNG only: the bytes of its colour profiles as they unpack, counted up
    // to the first past outsidepicturelimits::pngColourProfileBytes.
    qint64 colourProfileBytes = 0;
};

// The header of a picture of `format` (as outsideRasterFormat names it);
// empty when the header is cut short or malformed. A PNG is walked chunk by
// chunk up to its end, as the decoder reads it all before the first pixel is
// shown.
std::optional<RasterPictureHeader> readRasterPictureHeader(QByteArrayView bytes, QByteArrayView format);

// Why a picture of `header` may not be decoded, by itself: more than
// `mostPixels`, the scans, the metadata or the colour profile of one
// picture. Empty when it may.
QString rasterPictureRefusal(const RasterPictureHeader &header, qint64 mostPixels);

// Admits a raster picture of `format` from outside by its header: within the
// scans of one picture, and charged to the budget of the document that holds
// it (its own file, or the SVG it is embedded in) as a picture and its
// pixels. Why it is refused, empty when it is not.
QString admitOutsideRasterPicture(QByteArrayView bytes, QByteArrayView format, OutsideDocumentBudget &budget);

} // namespace varentek::lvx::lvxqueryapi
