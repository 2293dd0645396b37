#include "tools/tesserad/designpaths.h"

#include <QDir>
#include <QFileInfo>

namespace lvx::standin::design_paths {

QString againstDesignFolder(const QString& designPath, const QString& path)
{
    return QDir::cleanPath(QFileInfo(designPath).absoluteDir().absoluteFilePath(path));
}

} // namespace lvx::standin::design_paths
