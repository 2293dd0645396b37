#include "queryapi/writetree.h"

#include "queryapi/contentlocations.h"
#include "queryapi/contentpathcheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString parentOf(const QString &cleanPath)
{
    return QFileInfo(cleanPath).path();
}

// Opens `root`; with `make`, a root that does not stand yet is made below
// its nearest standing folder, no link followed on the way. The made root is
// opened from the handle it was made through, never again by its path, so
// that a link swapped in on the way once it is made leads nowhere.
OutsideTree openRoot(const QString &root, bool make, TreeResult &result)
{
    OutsideTree tree = OutsideTree::open(root, &result);
    if (tree.isOpen() || !make || result.error != ENOENT)
        return tree;
    return OutsideTree::openMade(root, &result);
}

} // namespace

QByteArray WriteTree::nameOf(const QString &name) const
{
    return nameOf(QFile::encodeName(name));
}

QByteArray WriteTree::linkOnTheWay(const QByteArray &name) const
{
    QByteArray done;
    for (const QByteArray &part : name.split('/')) {
        done = OutsideTree::join(done, part);
        const TreeEntryType type = tree.type(done);
        if (type == TreeEntryType::Link)
            return done;
        if (type != TreeEntryType::Folder)
            break;
    }
    return {};
}

WriteTree openWriteTree(const QString &root, const QString &folder, bool make, TreeResult &result)
{
    const QString cleanFolder = cleanAbsolute(folder);
    const QString treeRoot = root.isEmpty() ? cleanFolder : writeTreeOfFolder(root, cleanFolder);
    WriteTree written;
    if (treeRoot != cleanFolder) {
        const std::optional<QByteArray> relative = OutsideTree::relativeNameOf(treeRoot, cleanFolder);
        if (!relative) {
            result = TreeResult::failure(cleanFolder, QStringLiteral("not a name inside %1").arg(treeRoot));
            return {};
        }
        written.folder = *relative;
    }
    written.tree = openRoot(treeRoot, make, result);
    if (!written.tree.isOpen())
        return {};
    if (make && !written.folder.isEmpty()) {
        result = written.tree.makeFolders(written.folder);
        if (!result.ok())
            return {};
    }
    return written;
}

QString applicationOfBoardFolder(const QString &boardFolder)
{
    const QString clean = cleanAbsolute(boardFolder);
    // Up from a folder below the board to the board, whose holder decides.
    for (QString folder = clean;;) {
        const QString holder = parentOf(folder);
        if (holder == folder)
            break;
        if (QFileInfo(holder).fileName() == QLatin1String("bsps"))
            return parentOf(holder);
        if (QFileInfo(folder).fileName().startsWith(boardFolderPrefix()))
            break;
        folder = holder;
    }
    return clean;
}

WriteTree openBoardWriteTree(const QString &boardFolder, bool make, TreeResult &result)
{
    return openWriteTree(applicationOfBoardFolder(boardFolder), boardFolder, make, result);
}

} // namespace varentek::lvx::lvxqueryapi
