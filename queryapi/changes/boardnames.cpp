/*
 * Checks board names before they become folder names or make text, and tests by path text alone
 * whether a path lies within a folder.
 */
#include "queryapi/changes/boardnames.h"

#include "queryapi/contentlocations.h"
#include "queryapi/contentpathcheck.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace varentek::lvx::lvxqueryapi {

bool isSafeBoardName(const QString &name)
{
    return boardNameFault(name).isEmpty();
}

QString boardNameFault(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._-]+$"));
    // The pattern alone would accept "." and "..", hence the separate segment check.
    if (!isSafePathSegment(name) || !pattern.match(name).hasMatch())
        return QCoreApplication::translate("BoardNames", "it may hold only letters, digits, '.', '_' and '-'");
    // With two 100-byte names the hidden download name takes 1 + 100 + 1 + 7 + 100 + 10 = 219
    // bytes, below 255.
    if (name.toUtf8().size() > maxBoardNameBytes) {
        return QCoreApplication::translate("BoardNames",
                                           "it is %1 bytes long, and a board name may hold at most %2 bytes, so "
                                           "that the folder and file names made from it fit the file system")
            .arg(QString::number(name.toUtf8().size()), QString::number(maxBoardNameBytes));
    }
    return {};
}

QString withoutTargetPrefix(const QString &name)
{
    return name.startsWith(boardFolderPrefix()) ? name.mid(boardFolderPrefix().size()) : name;
}

bool liesInsideFolder(const QString &path, const QDir &base)
{
    // For base "/w/app", "/w/app/../lib" is cleaned to "/w/lib" and becomes "../lib", which leads
    // outside.
    return staysInsideBase(QDir(base.absolutePath()).relativeFilePath(QDir::cleanPath(path)));
}

} // namespace varentek::lvx::lvxqueryapi
