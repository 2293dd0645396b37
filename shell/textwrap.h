#pragma once

#include <QStringList>

class QFont;

namespace norda::config_toolkit {

// The lines into which the text breaks at the given width in the font.
// Underscores count as break opportunities (IO_PORT_A may break after
// "IO_") but stay in the lines. An empty text gives no lines.
QStringList wrapTextLines(const QString& text, const QFont& font, int width);

// The text with a zero-width break opportunity after every character (as
// the reader sees it: a letter with its marks, a flag, a joined emoji) of
// each word that names a path (holds "/" or "\\") or is longer than 20
// characters, so that word wrap can fit it into any width; other words
// and the spaces between them stay as they are.
QString withPathBreaks(const QString& text);

} // namespace norda::config_toolkit
