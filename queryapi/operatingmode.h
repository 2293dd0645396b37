#pragma once

#include <QtGlobal>

class QDebug;

namespace varentek::lvx::lvxqueryapi {

// Where content comes from: 0 the former offline mode (refused by loads),
// 1 online, 2 local content storage, 3 a mode only the load treats apart.
// An integer of its own type, so that the meta-type system knows it by name.
enum OperatingMode : qint32 {
    offlineMode = 0,
    onlineMode = 1,
    localContentMode = 2,
};

// No debug text: without this the integer's would be taken, and the
// meta-type system would offer it.
QDebug operator<<(QDebug, OperatingMode) = delete;

} // namespace varentek::lvx::lvxqueryapi
