/*
 * Recognises build folders by their names and the makefiles they hold. Both board checks end in
 * the overload that takes a board name; they differ only in which folder supplies that name.
 */
#include "queryapi/environment/directorychecks.h"

#include "queryapi/contentlocations.h"

#include <QStringList>

namespace varentek::lvx::lvxqueryapi {

bool hasMakefile(const QDir &dir)
{
    // Name filters ignore letter case unless told otherwise, on every platform.
    return !dir.entryList(QStringList{QStringLiteral("makefile")}, QDir::Files).isEmpty();
}

bool isBspDirectory(const QDir &dir)
{
    const QString name = dir.dirName();
    if (!name.startsWith(boardFolderPrefix()))
        return false;
    // The rest of the name selects the makefile: "TARGET_KIT" looks for "KIT.mk", then "bsp.mk".
    return isBspDirectory(QFileInfo(dir.path()), name.mid(boardFolderPrefix().size()));
}

bool isBspDirectory(const QFileInfo &entry, const QString &boardName)
{
    if (!entry.isDir())
        return false;
    const QString folder = entry.absoluteFilePath() + QLatin1Char('/');
    return QFileInfo(folder + boardName + QStringLiteral(".mk")).isFile()
           || QFileInfo(folder + QStringLiteral("bsp.mk")).isFile();
}

bool isBspVersionDirectory(const QFileInfo &entry)
{
    // For "TARGET_KIT/v1" the parent supplies the name, so "KIT.mk" is sought inside "v1".
    const QString parentName = QFileInfo(entry.absolutePath()).fileName();
    return isBspDirectory(entry, parentName.mid(boardFolderPrefix().size()));
}

} // namespace varentek::lvx::lvxqueryapi
