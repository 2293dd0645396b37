#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace norda::config_toolkit {

// The size of a main window without usable stored geometry: `defaultSize`
// capped by the available area, else half the area (rounded).
QSize firstRunWindowSize(const QRect& available, const std::optional<QSize>& defaultSize);

// The position that centres a window of `windowSize` in the available area,
// which need not start at the screen origin (a panel at the top, a second
// monitor).
QPoint centredWindowPosition(const QRect& available, const QSize& windowSize);

} // namespace norda::config_toolkit
