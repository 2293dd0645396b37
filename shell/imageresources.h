#pragma once

#include <QIcon>
#include <QString>

namespace norda::config_toolkit {

// Registers the configurator's image bundle (fallback images, icon themes,
// header schemas) the first time it is called; later calls do nothing. The
// bundle also registers itself at start-up, which makes a second
// registration harmless.
void registerImageResources();

// ":/images/dark/" under a dark colour scheme, else ":/images/": the start
// of a fallback image that has a dark variant.
QString imagesPathPrefix();

// The current icon theme's icon of that name, else the fallback image (no
// fallback when the path is empty). Registers the bundle first.
QIcon themedIcon(const QString& themeName, const QString& fallbackPath);

// A themed icon whose fallback image follows the colour scheme:
// imagesPathPrefix() + imageName. Built anew on every call, so that a widget
// rebuilds it when the colour scheme changes.
QIcon schemeFollowingIcon(const QString& themeName, const QString& imageName);

} // namespace norda::config_toolkit
