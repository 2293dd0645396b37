#pragma once

#include <QString>

namespace norda::config_toolkit::paramview {

// Tool-tip text as rich text: empty text and text that Qt already takes for
// rich text stay as they are; plain text is escaped and wrapped in <body>,
// so that Qt word-wraps it like the rich tool tips beside it.
QString toRichText(const QString& text);

} // namespace norda::config_toolkit::paramview
