#include "queryapi/outsidetreecopy.h"

#include <QRandomGenerator>

#include <cerrno>
#include <functional>
#include <vector>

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

// One folder being copied below the folders the copy starts at: both sides
// open, the source's entries, and the next one to look at for a folder.
struct FolderBeingCopied
{
    OutsideTree source;
    OutsideTree target;
    QList<TreeEntry> entries;
    qsizetype next = 0;
};

TreeResult copyFilesAndLinks(const OutsideTree &source, const OutsideTree &target, const QList<TreeEntry> &entries,
                             TreeCopyMode mode)
{
    for (const TreeEntry &entry : entries) {
        TreeResult result;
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

// Folders first, each with all below it, then files and links. A loop over
// a stack of the folders open on both sides: the nesting is the source's to
// choose, so a folder past outsideTreeDepthLimit levels fails the copy.
TreeResult copyFolderContents(const OutsideTree &source, const OutsideTree &target, TreeCopyMode mode)
{
    TreeResult result;
    std::vector<FolderBeingCopied> open;
    // The first level's trees stay closed: the caller's are used.
    open.push_back({OutsideTree(), OutsideTree(), source.list({}, &result), 0});
    if (!result.ok())
        return result;
    while (!open.empty()) {
        FolderBeingCopied &folder = open.back();
        const OutsideTree &from = open.size() == 1 ? source : folder.source;
        const OutsideTree &to = open.size() == 1 ? target : folder.target;
        while (folder.next < folder.entries.size() && folder.entries[folder.next].type != TreeEntryType::Folder)
            ++folder.next;
        if (folder.next == folder.entries.size()) {
            if (result = copyFilesAndLinks(from, to, folder.entries, mode); !result.ok())
                return result;
            open.pop_back();
            continue;
        }
        const QByteArray name = folder.entries[folder.next++].name;
        if (qsizetype(open.size()) > outsideTreeDepthLimit)
            return TreeResult::failure(from.pathOf(name), outsideTreeDepthText());
        if (result = makeCopyFolder(to, name, mode); !result.ok())
            return result;
        FolderBeingCopied below;
        below.source = from.folder(name, &result);
        if (!result.ok())
            return result;
        below.target = to.folder(name, &result);
        if (!result.ok())
            return result;
        below.entries = below.source.list({}, &result);
        if (!result.ok())
            return result;
        // Nothing of `folder` is used past this push, which may move it.
        open.push_back(std::move(below));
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
