/*
 * Defines the interface's destructor; implementations supply the settings behaviour.
 */
#include "queryapi/settings/isettings.h"

namespace varentek::lvx::lvxqueryapi {

ISettings::~ISettings() = default;

} // namespace varentek::lvx::lvxqueryapi
