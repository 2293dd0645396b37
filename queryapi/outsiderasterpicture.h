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
};

// The header of a picture of `format` (as outsideRasterFormat names it);
// empty when the header is cut short or malformed.
std::optional<RasterPictureHeader> readRasterPictureHeader(QByteArrayView bytes, QByteArrayView format);

// Admits a raster picture of `format` from outside by its header: within the
// scans of one picture, and charged to the budget of the document that holds
// it (its own file, or the SVG it is embedded in) as a picture and its
// pixels. Why it is refused, empty when it is not.
QString admitOutsideRasterPicture(QByteArrayView bytes, QByteArrayView format, OutsideDocumentBudget &budget);

} // namespace varentek::lvx::lvxqueryapi
