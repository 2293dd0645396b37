#include "queryapi/environment/directorychecks.h"

#include <QFileInfo>
#include <QStringList>

namespace varentek::lvx::lvxqueryapi {

bool hasMakefile(const QDir &dir)
{
    // Name filters ignore letter case unless told otherwise, on every platform.
    return !dir.entryList(QStringList{QStringLiteral("makefile")}, QDir::Files).isEmpty();
}

bool isBspDirectory(const QDir &dir)
{
    static const QString prefix = QStringLiteral("TARGET_");
    const QString name = dir.dirName();
    if (!dir.exists() || !name.startsWith(prefix))
        return false;
    return QFileInfo(dir, name.mid(prefix.size()) + QStringLiteral(".mk")).isFile()
           || QFileInfo(dir, QStringLiteral("bsp.mk")).isFile();
}

} // namespace varentek::lvx::lvxqueryapi
