#pragma once

namespace norda::config_toolkit {

// Gives design management its widgets: the prompts' modal dialogs and the
// keyboard-focus settling. Graphical hosts call it before the first prompt;
// calling it again changes nothing.
void installDesignWidgetServices();

} // namespace norda::config_toolkit
