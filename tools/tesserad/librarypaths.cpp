#include "tools/tesserad/librarypaths.h"

#include <QDir>
#include <QFileInfo>

namespace lvx::standin::library_paths {
namespace {

QString resolved(const QDir& base, const QString& entry)
{
    const QFileInfo file(base.absoluteFilePath(entry));
    return file.exists() ? file.canonicalFilePath() : QDir::cleanPath(file.absoluteFilePath());
}

} // namespace

QStringList fromEnvironmentValue(const QString& value)
{
    QStringList paths;
    for (const QString& entry : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
        paths.append(QDir::cleanPath(QFileInfo(entry).absoluteFilePath()));
    return paths;
}

QStringList fromDesignHint(const QString& designPath, const QString& hint)
{
    const QDir designFolder = QFileInfo(designPath).absoluteDir();
    QStringList paths;
    for (const QString& entry : hint.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        paths.append(resolved(designFolder, entry));
    return paths;
}

} // namespace lvx::standin::library_paths
