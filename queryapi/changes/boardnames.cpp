#include "queryapi/changes/boardnames.h"

#include "queryapi/contentlocations.h"
#include "queryapi/contentpathcheck.h"

#include <QRegularExpression>

namespace varentek::lvx::lvxqueryapi {

bool isSafeBoardName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._-]+$"));
    return isSafePathSegment(name) && pattern.match(name).hasMatch();
}

QString withoutTargetPrefix(const QString &name)
{
    return name.startsWith(boardFolderPrefix()) ? name.mid(boardFolderPrefix().size()) : name;
}

bool liesInsideFolder(const QString &path, const QDir &base)
{
    return staysInsideBase(QDir(base.absolutePath()).relativeFilePath(QDir::cleanPath(path)));
}

} // namespace varentek::lvx::lvxqueryapi
