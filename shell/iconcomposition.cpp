#include "shell/iconcomposition.h"

#include "shell/imageresources.h"
#include "toolkit/icons/iconhelpers.h"

namespace norda::config_toolkit {

// The shell composes exactly as the shared toolkit does; one drawing serves both.
QIcon composeIcon(const QIcon& baseIcon, const QIcon& overlayIcon, const QIcon& badgeIcon)
{
    registerImageResources();
    return varentek::lvx::shared_toolkit::composeIcon(baseIcon, overlayIcon, badgeIcon);
}

QIcon swatchIcon(const QIcon& icon, int side, const QColor& color)
{
    registerImageResources();
    return varentek::lvx::shared_toolkit::markedIcon(icon, side, color);
}

} // namespace norda::config_toolkit
