#pragma once

#include "toolkit/guiapplication.h"

namespace norda::config_toolkit {

// The configurator's names for the shared toolkit's application checks.
using varentek::lvx::shared_toolkit::isGuiApplication;
using varentek::lvx::shared_toolkit::isWidgetApplication;

} // namespace norda::config_toolkit
