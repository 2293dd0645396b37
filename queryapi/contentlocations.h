#pragma once

#include <QString>

namespace varentek::lvx::lvxqueryapi {

// Default content folders in the per-user folder, fixed on first use for the
// rest of the process.
QString defaultGlobalContentDir();
QString defaultLocalContentDir();
QString defaultManifestLocPath();

} // namespace varentek::lvx::lvxqueryapi
