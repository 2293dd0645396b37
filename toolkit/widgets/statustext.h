#pragma once

#include <QString>

class QFont;

namespace varentek::lvx::shared_toolkit {

// Removes every "<lifetime>key</lifetime>" tag from a status text and
// returns the first tag's key; empty when there is none. A tag does not
// span lines.
QString takeStatusLifetime(QString& text);

// The rich status text shortened with "..." so that it fits `width` pixels
// in `font`: in the middle, or, when the text holds a link written as
// "<a href =", alternately at its end and just before the link, so that the
// link stays readable. A text that fits comes back unchanged; a cut one
// comes back as the document's HTML. Always ends, whatever the width.
QString elideStatusText(const QString& text, int width, const QFont& font);

} // namespace varentek::lvx::shared_toolkit
