#include "queryapi/outsidetreecopy.h"

#include <QRandomGenerator>

#include <cerrno>
#include <functional>

#include <sys/stat.h>

namespace varentek::lvx::lvxqueryapi {

namespace {

QByteArray stagedCopyName()
{
    return ".lvx-copy-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

// Makes an entry with `make` under a fresh name in `folder` and renames it
// to `name`: without Replace nothing that stands there is replaced, with it
// the entry there is replaced itself and never written through.
TreeResult placeEntry(const OutsideTree &folder, const QByteArray &name, TreeCopyMode mode,
                      const std::function<TreeResult(const QByteArray &staged)> &make)
{
    const QByteArray staged = stagedCopyName();
    TreeResult made = make(staged);
    if (made.ok()) {
        made = folder.rename(staged, name,
                             mode == TreeCopyMode::Replace ? TreeRenameMode::Replace : TreeRenameMode::NoReplace);
    } else if (made.path == folder.pathOf(staged)) {
        // The fresh name is nobody's business: the failure is the target's.
        made.path = folder.pathOf(name);
    }
    if (!made.ok())
        folder.remove(staged);
    return made;
}

// The folder `name` in `target`, made where nothing stands.
TreeResult makeCopyFolder(const OutsideTree &target, const QByteArray &name, TreeCopyMode mode)
{
    if (mode == TreeCopyMode::Replace && target.type(name) == TreeEntryType::Link) {
        if (TreeResult removed = target.remove(name); !removed.ok())
            return removed;
    }
    return target.makeFolder(name);
}

TreeResult copyFile(const OutsideTree &source, const QByteArray &name, const OutsideTree &target,
                    TreeCopyMode mode)
{
    TreeResult opened;
    const TreeFile file = source.openForReading(name, &opened);
    if (!file.isOpen())
        return opened;
    struct stat info {};
    if (::fstat(file.descriptor(), &info) != 0)
        return TreeResult::systemFailure(source.pathOf(name), errno);
    TreeWriteOptions options;
    options.mode = info.st_mode & 07777; // like a fresh copy
    options.sync = false;
    return placeEntry(target, name, mode,
                      [&](const QByteArray &staged) { return target.writeWhole(staged, file, options); });
}

TreeResult copyLink(const OutsideTree &source, const QByteArray &name, const OutsideTree &target,
                    TreeCopyMode mode)
{
    const std::optional<QByteArray> linkText = source.linkTarget(name);
    if (!linkText)
        return TreeResult::failure(source.pathOf(name), QStringLiteral("the link's target cannot be read"));
    return placeEntry(target, name, mode,
                      [&](const QByteArray &staged) { return target.makeLink(*linkText, staged); });
}

// Folders first, each with all below it, then files and links.
TreeResult copyFolderContents(const OutsideTree &source, const OutsideTree &target, TreeCopyMode mode)
{
    TreeResult result;
    const QList<TreeEntry> entries = source.list({}, &result);
    if (!result.ok())
        return result;
    for (const TreeEntry &entry : entries) {
        if (entry.type != TreeEntryType::Folder)
            continue;
        if (result = makeCopyFolder(target, entry.name, mode); !result.ok())
            return result;
        const OutsideTree sourceFolder = source.folder(entry.name, &result);
        if (!result.ok())
            return result;
        const OutsideTree targetFolder = target.folder(entry.name, &result);
        if (!result.ok())
            return result;
        if (result = copyFolderContents(sourceFolder, targetFolder, mode); !result.ok())
            return result;
    }
    for (const TreeEntry &entry : entries) {
        switch (entry.type) {
        case TreeEntryType::File:
            result = copyFile(source, entry.name, target, mode);
            break;
        case TreeEntryType::Link:
            result = copyLink(source, entry.name, target, mode);
            break;
        case TreeEntryType::Folder:
        case TreeEntryType::Other: // not content: fifos, sockets and devices are left out
        case TreeEntryType::Missing:
            break;
        }
        if (!result.ok())
            return result;
    }
    return {};
}

} // namespace

TreeResult copyTreeFolder(const OutsideTree &source, const QByteArray &from, const OutsideTree &target,
                          const QByteArray &to, TreeCopyMode mode)
{
    TreeResult result;
    const OutsideTree sourceFolder = source.folder(from, &result);
    if (!result.ok())
        return result;
    if (!to.isEmpty()) {
        if (result = target.makeFolders(to); !result.ok())
            return result;
    }
    const OutsideTree targetFolder = target.folder(to, &result);
    if (!result.ok())
        return result;
    return copyFolderContents(sourceFolder, targetFolder, mode);
}

namespace {

// The folder at `source`, or a closed tree with an empty result where none
// stands: a missing source copies nothing.
OutsideTree openCopySource(const QString &source, TreeResult &result)
{
    OutsideTree sourceTree = OutsideTree::open(source, &result);
    if (!sourceTree.isOpen() && (result.error == ENOENT || result.error == ENOTDIR))
        result = {};
    return sourceTree;
}

} // namespace

TreeResult copyFolderTree(const QString &source, const QString &destination, TreeCopyMode mode)
{
    TreeResult result;
    const OutsideTree sourceTree = openCopySource(source, result);
    if (!sourceTree.isOpen())
        return result;
    const OutsideTree destinationTree = OutsideTree::openMade(destination, &result);
    if (!destinationTree.isOpen())
        return result;
    return copyFolderContents(sourceTree, destinationTree, mode);
}

TreeResult copyFolderTree(const QString &source, const OutsideTree &destination, TreeCopyMode mode)
{
    TreeResult result;
    const OutsideTree sourceTree = openCopySource(source, result);
    if (!sourceTree.isOpen())
        return result;
    return copyFolderContents(sourceTree, destination, mode);
}

} // namespace varentek::lvx::lvxqueryapi
