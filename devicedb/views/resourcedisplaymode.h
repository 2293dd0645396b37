#pragma once

#include <QObject>
#include <QtGlobal>

// The studio views' namespace has its meta-object here, and only here: a
// namespace can declare one once.
namespace norda::config_toolkit::devicedb::viewstudio {

Q_NAMESPACE

// How the studio views display a resource.
enum class ZvResourceDisplayMode : qint32 { STATIC = 0, DYNAMIC = 1 };
Q_ENUM_NS(ZvResourceDisplayMode)

} // namespace norda::config_toolkit::devicedb::viewstudio
