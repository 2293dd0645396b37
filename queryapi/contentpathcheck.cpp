#include "queryapi/contentpathcheck.h"

#include <QDir>
#include <QFileInfo>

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

bool liesInFolderByText(const QString &folder, const QString &path)
{
    return !folder.isEmpty()
        && (path == folder || folder == QLatin1String("/") || path.startsWith(folder + QLatin1Char('/')));
}

namespace {

// Where `path` leads by its deepest part that exists (or is a link), every
// link on the way followed; empty when that part is a broken link.
QString deepestStandingReal(const QString &path)
{
    QFileInfo entry(QFileInfo(path).absoluteFilePath());
    while (!entry.exists() && !entry.isSymLink() && !entry.isRoot())
        entry.setFile(entry.absolutePath());
    return entry.canonicalFilePath();
}

} // namespace

bool resolvesInsideFolder(const QString &folder, const QString &path)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return false;
    const QString real = deepestStandingReal(path);
    if (real.isEmpty())
        return false;
    return liesInFolderByText(root, real);
}

namespace {

// Where the clean absolute `path` leads once every link that stands on it is
// followed: the canonical path of its deepest standing part with the missing
// rest appended as written; empty when even the file system's root fails.
QString resolvedPath(const QString &path)
{
    QString standing = path;
    QStringList missing;
    for (;;) {
        if (const QString real = QFileInfo(standing).canonicalFilePath(); !real.isEmpty()) {
            missing.prepend(real);
            return QDir::cleanPath(missing.join(QLatin1Char('/')));
        }
        const QFileInfo info(standing);
        if (info.isRoot())
            return {};
        missing.prepend(info.fileName());
        standing = info.path();
    }
}

} // namespace

QString writeTreeOfFolder(const QString &root, const QString &folder)
{
    const QString cleanFolder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString cleanRoot = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    if (liesInFolderByText(cleanRoot, cleanFolder))
        return cleanRoot;
    // Named by another way to the root (a link to it, another spelling of a
    // folder on the way): the first part of the folder's path that leads
    // into the root is the tree, so that what lies below it is held to the
    // tree and a link there is refused rather than followed.
    const QString realRoot = resolvedPath(cleanRoot);
    if (realRoot.isEmpty())
        return cleanFolder;
    QString part;
    for (const QString &name : cleanFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        part += QLatin1Char('/') + name;
        if (liesInFolderByText(realRoot, resolvedPath(part)))
            return part;
    }
    return cleanFolder;
}

bool mayMakeFolderInTree(const QString &tree, const QString &folder)
{
    const QFileInfo root(tree);
    if (!root.exists() && !root.isSymLink())
        return true;
    return resolvesInsideFolder(tree, folder);
}

QString templateSourcePath(const QDir &folder, const QString &path)
{
    return TemplateSourcePaths(folder).path(path);
}

TemplateSourcePaths::TemplateSourcePaths(const QDir &folder)
    : m_folder(folder.absolutePath()), m_root(QFileInfo(m_folder.absolutePath()).canonicalFilePath())
{
}

const QString &TemplateSourcePaths::resolvedFolder(const QString &folder)
{
    auto known = m_resolvedFolders.constFind(folder);
    if (known == m_resolvedFolders.constEnd())
        known = m_resolvedFolders.insert(folder, deepestStandingReal(folder));
    return *known;
}

QString TemplateSourcePaths::path(const QString &path)
{
    const QString inside = cleanInsidePath(path);
    if (inside.isEmpty() || m_root.isEmpty())
        return {};
    const QString absolute = m_folder.absoluteFilePath(inside);
    const QFileInfo last(absolute);
    // As resolvesInsideFolder walks it: a link is followed to its end; what
    // else stands is its resolved folder's; what does not stand counts by
    // its folder's deepest part.
    QString real;
    if (last.isSymLink()) {
        real = last.canonicalFilePath();
    } else {
        real = resolvedFolder(last.absolutePath());
        if (!real.isEmpty() && last.exists())
            real += QLatin1Char('/') + last.fileName();
    }
    return !real.isEmpty() && liesInFolderByText(m_root, real) ? absolute : QString();
}

} // namespace varentek::lvx::lvxqueryapi
