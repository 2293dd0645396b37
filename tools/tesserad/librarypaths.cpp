/*
 * Turns two kinds of separated library lists into path lists, keeping the order and any duplicates
 * of the entries.
 */
#include "tools/tesserad/librarypaths.h"

#include "queryapi/filehelpers.h"
#include "tools/tesserad/designpaths.h"

#include <QDir>
#include <QFileInfo>

namespace lvx::standin::library_paths {

QStringList fromEnvironmentValue(const QString& value)
{
    QStringList paths;
    for (const QString& entry : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
        paths.append(varentek::lvx::lvxqueryapi::absolutePathFromCurrentFolder(entry));
    return paths;
}

QStringList fromDesignHint(const QString& designPath, const QString& hint)
{
    QStringList paths;
    for (const QString& entry : hint.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QFileInfo file(design_paths::againstDesignFolder(designPath, entry));
        // canonicalFilePath() is empty for a file that does not exist, so a missing library keeps
        // its uncanonical path and stays in the list.
        paths.append(file.exists() ? file.canonicalFilePath() : file.filePath());
    }
    return paths;
}

} // namespace lvx::standin::library_paths
