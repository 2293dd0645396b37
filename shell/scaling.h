#pragma once

#include <QSize>

namespace norda::config_toolkit {

// value / size.width * size.height, rounded with halves away from zero:
// the height that keeps the size's aspect ratio at the given width. 0 for a
// size without width; clamped to the int range.
int heightForWidthScaled(int value, QSize size);

// value / size.height * size.width, rounded the same way.
int widthForHeightScaled(int value, QSize size);

} // namespace norda::config_toolkit
