#pragma once

namespace norda::config_toolkit {

// Whether the running application is a widget application. Asked by class
// name, so that libraries the command line links need not link Qt Widgets.
bool isWidgetApplication();

// Whether the running application is a graphical one (widgets or not), so
// that pixmaps can be drawn; asked by class name as well.
bool isGuiApplication();

} // namespace norda::config_toolkit
