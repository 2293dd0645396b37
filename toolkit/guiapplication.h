#pragma once

namespace varentek::lvx::shared_toolkit {

// Whether the running application is a widget application. Asked by class
// name, so that libraries the command line links need not link Qt Widgets.
bool isWidgetApplication();

// Whether the running application is a graphical one (widgets or not). Qt
// Gui's cursors, pixmaps and palettes exist only there: under the command
// line's plain application object they are undefined.
bool isGuiApplication();

} // namespace varentek::lvx::shared_toolkit
