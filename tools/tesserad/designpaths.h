#pragma once

#include <QString>

// Paths that a design names relative to its own folder: its library hint and
// the folder its code is generated into.
namespace lvx::standin::design_paths {

// `path` taken against the folder of the design (an absolute one as it is),
// without "." and ".." parts.
QString againstDesignFolder(const QString& designPath, const QString& path);

} // namespace lvx::standin::design_paths
