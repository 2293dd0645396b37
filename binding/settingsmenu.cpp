/*
 * Gives the abstract menu interface its one out-of-line destructor.
 */
#include "binding/settingsmenu.h"

namespace norda::config_toolkit {

ZvSettingsMenu::~ZvSettingsMenu() = default;

} // namespace norda::config_toolkit
