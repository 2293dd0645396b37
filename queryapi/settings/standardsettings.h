#pragma once

#include <QString>

namespace varentek::lvx::lvxqueryapi {

class Settings;

// The two super-manifest locations offered for the system manifest URL.
QString publicSuperManifestUrl();
QString mirrorSuperManifestUrl();

// Registers the suite's 16 settings with `settings`, in ascending id order.
// tools_paths is read-only: only its environment variable may set it.
void registerStandardSettings(Settings &settings);

} // namespace varentek::lvx::lvxqueryapi
