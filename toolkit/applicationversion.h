#pragma once

#include <QtGlobal>

namespace varentek::lvx::shared_toolkit {

// Sets the application's version text ("1.2.3.4"); -1 marks an absent
// component. Throws std::runtime_error("Invalid version") unless the present
// components are the leading ones and none is negative; the version then
// stays as it was.
void applyApplicationVersion(qint32 major, qint32 minor, qint32 patch, qint32 build);

} // namespace varentek::lvx::shared_toolkit
