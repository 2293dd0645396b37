#include "queryapi/contentpathcheck.h"

#include <QDir>

namespace varentek::lvx::lvxqueryapi {

bool isSafePathSegment(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar ch : name) {
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch.isNull())
            return false;
    }
    return true;
}

bool staysInsideBase(const QString &relativePath)
{
    if (relativePath.contains(QChar(0)))
        return false;
    // A fixed stand-in base: cleaning resolves every ".." against it, so the
    // result leaves it exactly when the path would leave the real base.
    static const QString base = QStringLiteral("/base");
    const QString cleaned = QDir::cleanPath(base + QLatin1Char('/') + relativePath);
    return cleaned.startsWith(base + QLatin1Char('/')) && cleaned.size() > base.size() + 1;
}

QString cleanInsidePath(const QString &path)
{
    if (QDir::isAbsolutePath(path) || path.startsWith(QLatin1Char('\\')) || !staysInsideBase(path))
        return {};
    return QDir::cleanPath(path);
}

} // namespace varentek::lvx::lvxqueryapi
