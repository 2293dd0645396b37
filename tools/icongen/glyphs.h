#pragma once

#include <QByteArray>
#include <QString>

namespace lvx::icongen {

// Light glyphs are drawn for light backgrounds (dark ink), dark glyphs for
// dark backgrounds (light ink).
enum class Palette { Light, Dark };

// The SVG document of a glyph in the given palette; empty when the glyph is
// unknown. Every glyph is drawn on a 24 by 24 grid.
QByteArray glyphSvg(const QString& glyphId, Palette palette);

bool hasGlyph(const QString& glyphId);

} // namespace lvx::icongen
