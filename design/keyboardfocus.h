#pragma once

#include <functional>

namespace norda::config_toolkit {

// Takes the focus from the focused widget and gives it back, so that an
// editor still open commits what it holds before the document is read or
// saved. Does nothing until a graphical host installs how.
void settleKeyboardFocus();

// Installed by the widget layer; an empty function uninstalls.
void setKeyboardFocusSettler(std::function<void()> settler);

} // namespace norda::config_toolkit
