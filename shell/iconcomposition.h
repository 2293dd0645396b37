#pragma once

#include <QColor>
#include <QIcon>

namespace norda::config_toolkit {

// Up to three icons on one transparent 32 by 32 canvas: the base at three
// quarters with the overlay in the lower-right quarter (either alone fills
// the canvas), then the badge at 11 by 11 in the top-left corner.
QIcon composeIcon(const QIcon& baseIcon, const QIcon& overlayIcon, const QIcon& badgeIcon);

// The icon on a white 32 by 32 background with a square of the colour and
// side in its top-left corner; a null icon is returned as it is.
QIcon swatchIcon(const QIcon& icon, int side, const QColor& color);

} // namespace norda::config_toolkit
