#include "tools/tesserad/designpaths.h"

#include "queryapi/filehelpers.h"

#include <QDir>
#include <QFileInfo>

namespace lvx::standin::design_paths {

QString againstDesignFolder(const QString& designPath, const QString& path)
{
    // Joined as text: Qt would take a name starting with ":" for a resource.
    return varentek::lvx::lvxqueryapi::absolutePathFrom(QFileInfo(designPath).absoluteDir(), path);
}

} // namespace lvx::standin::design_paths
