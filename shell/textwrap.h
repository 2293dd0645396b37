#pragma once

#include <QStringList>

class QFont;

namespace norda::config_toolkit {

// The lines into which the text breaks at the given width in the font.
// Underscores count as break opportunities (IO_PORT_A may break after
// "IO_") but stay in the lines. An empty text gives no lines.
QStringList wrapTextLines(const QString& text, const QFont& font, int width);

} // namespace norda::config_toolkit
