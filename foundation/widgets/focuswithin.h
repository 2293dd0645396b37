#pragma once

class QWidget;

namespace norda::config_toolkit {

// True when the widget or any widget inside it has the keyboard focus.
bool widgetHasFocusWithin(const QWidget *widget);

} // namespace norda::config_toolkit
