/*
 * Turns theme and image names into icons, registering the bundle with the fallback images
 * beforehand. The light or dark folder is chosen at the moment of the call, so an icon already
 * built keeps its fallback.
 */
#include "shell/imageresources.h"

#include "shell/colorscheme.h"

// Outside any namespace: Q_INIT_RESOURCE declares the bundle's initialiser.
static void initShellImages()
{
    Q_INIT_RESOURCE(lvx_shell_images);
}

namespace norda::config_toolkit {

void registerImageResources()
{
    static bool registered = false; // GUI thread only
    if (registered)
        return;
    registered = true;
    initShellImages();
}

QString imagesPathPrefix()
{
    return ColorSchemeHints::colorScheme() == ColorScheme::Dark ? QStringLiteral(":/images/dark/")
                                                                 : QStringLiteral(":/images/");
}

QIcon themedIcon(const QString& themeName, const QString& fallbackPath)
{
    registerImageResources();
    if (fallbackPath.isEmpty())
        return QIcon::fromTheme(themeName);
    return QIcon::fromTheme(themeName, QIcon(fallbackPath));
}

QIcon schemeFollowingIcon(const QString& themeName, const QString& imageName)
{
    // Under a dark palette "globe" falls back to ":/images/dark/globe", otherwise to
    // ":/images/globe".
    return themedIcon(themeName, imagesPathPrefix() + imageName);
}

} // namespace norda::config_toolkit
