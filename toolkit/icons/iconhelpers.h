#pragma once

#include <QColor>
#include <QIcon>
#include <QSize>

namespace varentek::lvx::shared_toolkit {

// Registers the toolkit's image bundle (":/images/...") once per process.
// The bundle also registers itself at start-up; this makes sure of it
// before a widget loads an image by path.
void ensureToolkitResources();

// The helpers that draw give a null icon (markedIcon: its icon unchanged)
// outside a graphical application, where no pixmap can be drawn.

// The size at which the toolkit's icons are drawn: 16 by 16.
QSize defaultIconSize();

// A fully transparent 16 by 16 icon (a copy of one process-wide icon).
QIcon transparentIcon();

// The icon on a white 32 by 32 background with a filled square of the given
// side and colour in its top-left corner. A null icon is returned as it is.
QIcon markedIcon(const QIcon& icon, int markSide, const QColor& markColor);

// Up to three icons on one transparent 32 by 32 canvas: the main icon at
// three quarters with the badge in the lower-right quarter (either alone
// fills the canvas), and the marker small in the top-left corner, on top.
QIcon composeIcon(const QIcon& mainIcon, const QIcon& badgeIcon, const QIcon& markerIcon);

} // namespace varentek::lvx::shared_toolkit
