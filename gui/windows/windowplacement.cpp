/*
 * Computes a main window's initial size and centred position from the available screen area.
 */
#include "gui/windows/windowplacement.h"

#include <QtGlobal>

#include <algorithm>

namespace norda::config_toolkit {

QSize firstRunWindowSize(const QRect& available, const std::optional<QSize>& defaultSize)
{
    if (defaultSize)
        return {std::min(available.width(), defaultSize->width()), std::min(available.height(), defaultSize->height())};
    return {qRound(available.width() / 2.0), qRound(available.height() / 2.0)};
}

QPoint centredWindowPosition(const QRect& available, const QSize& windowSize)
{
    // For an area at (0, 40) sized 1000x800, a 600x400 window lands at (200, 240).
    return available.topLeft()
           + QPoint((available.width() - windowSize.width()) / 2, (available.height() - windowSize.height()) / 2);
}

} // namespace norda::config_toolkit
