#pragma once

#include "tools/icongen/glyphs.h"

#include <QList>
#include <QString>

namespace lvx::icongen {

enum class ImageFormat {
    Ico,   // multi-size Windows icon
    Svg,   // the glyph's SVG text
    Png24, // a 24 by 24 pixel PNG
};

// One file of a bundle: where it lives below ":/images/" and what it shows.
struct BundleImage {
    QString resourcePath;
    QString glyphId;
    Palette palette = Palette::Light;
    ImageFormat format = ImageFormat::Ico;
};

// The images of the named bundle ("shell" or "toolkit"); empty for another name.
QList<BundleImage> bundleImages(const QString& bundle);

// Writes every image of the list below the output folder and a .qrc file
// that registers each of them under "/images/" + its resource path. Returns
// an error text, empty on success.
QString writeBundle(const QList<BundleImage>& images, const QString& outputFolder,
                    const QString& qrcPath);

} // namespace lvx::icongen
