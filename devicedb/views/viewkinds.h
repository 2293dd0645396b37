#pragma once

#include "foundation/version.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norda::config_toolkit::devicedb {

// The view folders a part folder may hold, one per kind.
enum class ZvViewKind { Studio, Hobto, Module, Qspi };

// The folder base name: "studio", "hobto", "module" or "qspi".
QString viewKindName(ZvViewKind kind);
// The highest major version of a versioned folder the kind reads (studio 5,
// hobto 4, module 1, qspi 1), as {limit, any, any, any}.
ZvVersion viewKindVersionLimit(ZvViewKind kind);

// The absolute path of the part's view folder of that kind: the newest
// supported "<kind>" or "<kind>_<version>" folder, which must hold a
// view.xml. Nothing otherwise; why is of no interest to the views.
std::optional<QString> findKindViewFolder(const QString &partFolder, ZvViewKind kind);

// Makes the view of one kind for a part folder under the given parent, or
// null when the part has no usable view folder of that kind.
template<typename View>
using ZvViewFactory = std::function<std::unique_ptr<View>(const QString &partFolder, View *parent)>;

} // namespace norda::config_toolkit::devicedb
