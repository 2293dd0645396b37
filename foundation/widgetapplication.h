#pragma once

namespace norda::config_toolkit {

// Whether the running application is a widget application. Asked by class
// name, so that libraries the command line links need not link Qt Widgets.
bool isWidgetApplication();

} // namespace norda::config_toolkit
