#pragma once

#include <QDir>
#include <QHash>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

// The one check for path parts that come from outside input (manifests,
// request files, lock files) before they name files and folders that are
// written, cloned into or deleted.

// One non-empty segment without "/", "\\" or NUL, and not "." or "..".
bool isSafePathSegment(const QString &name);

// Whether `relativePath`, taken below some base folder, names something
// strictly inside that base: neither the base itself nor anything that ".."
// segments lead out of. One leading "/" is read as relative to the base.
bool staysInsideBase(const QString &relativePath);

// A path from a template's file list (a file list's name, a source or a
// destination) cleaned, or empty when it is absolute or leaves its folder.
QString cleanInsidePath(const QString &path);

// Whether the clean absolute `path` is `folder` or lies below it, by text
// alone; `folder` is clean and absolute too.
bool liesInFolderByText(const QString &folder, const QString &path);

// Whether `path` lies inside `folder` (or is the folder itself) once every
// link on the way is followed, its last part included: a folder that came
// from outside may hold a link to anywhere. A path not made yet counts by
// its deepest part that exists; a broken link leads nowhere and is refused.
bool resolvesInsideFolder(const QString &folder, const QString &path);

// The tree that files of `folder` are written in when the folder belongs to
// the project (or board, or application) at `root`: `root` when the folder
// lies in it by its text, so that a link there leading out is refused (a
// root that is itself a link is the user's own choice and counts as it
// resolves); for a folder named through another way to the root (a link to
// it, another spelling), the first part of the folder's path that resolves
// into the root, its canonical path compared; else `folder` itself, which
// the project's make files name outside on purpose. The tree returned is
// always a beginning of the folder's clean path.
QString writeTreeOfFolder(const QString &root, const QString &folder);

// Whether `folder` may be made, with its missing parents, to hold files of
// `tree`: it resolves inside the tree, or the tree is not made yet and so is
// made with it. Checked before anything is made, since a link on the way
// would have the folders made wherever it leads.
bool mayMakeFolderInTree(const QString &tree, const QString &folder);

// A path from a template's file list (a file list's name or a source) as the
// absolute path of what it names in `folder`, or empty when it is absolute,
// leaves the folder by its text, or leads out of it through a link.
QString templateSourcePath(const QDir &folder, const QString &path);

// templateSourcePath for the many paths of one reading of a template: each
// folder they lie in is resolved once, links and all, and of each path only
// its last part is looked at again (a link there is followed). A list of
// thousands of files in a few folders costs a look at each file, not a walk
// of every path. The answers hold for the reading: a folder swapped for a
// link after its first path keeps its first answer.
class TemplateSourcePaths
{
public:
    explicit TemplateSourcePaths(const QDir &folder);

    QString path(const QString &path);

private:
    // Where the clean absolute folder leads by its deepest part that exists,
    // canonical; empty when that is a broken link.
    const QString &resolvedFolder(const QString &folder);

    QDir m_folder; // absolute
    QString m_root;   // canonical; empty when the folder does not exist
    QHash<QString, QString> m_resolvedFolders;
};

} // namespace varentek::lvx::lvxqueryapi
