#include "tools/tesserad/placedtogether.h"

#include <cerrno>

namespace lvx::standin {
namespace {

using varentek::lvx::lvxqueryapi::OutsideTree;
using varentek::lvx::lvxqueryapi::TreeEntryStatus;
using varentek::lvx::lvxqueryapi::TreeEntryType;
using varentek::lvx::lvxqueryapi::TreeRenameMode;
using varentek::lvx::lvxqueryapi::TreeResult;
using varentek::lvx::lvxqueryapi::TreeWriteOptions;

// Where a file's new content waits for the others, and where what stood at
// its name steps aside on a file system that cannot exchange two names.
// Fixed names, so that what a killed run left is cleared by the next.
QByteArray waitingName(const QByteArray &name)
{
    return '.' + name + ".new";
}

QByteArray formerName(const QByteArray &name)
{
    return '.' + name + ".former";
}

struct Placement
{
    const FileToPlace *file = nullptr;
    TreeEntryStatus stood;
    // Where what stood now is: under the waiting name after an exchange,
    // else under the former name.
    bool exchanged = false;
};

TreeResult refusalToReplace(const OutsideTree &folder, const QByteArray &name, TreeEntryType type)
{
    if (type == TreeEntryType::Link)
        return TreeResult::refusal(folder.pathOf(name),
                                   QStringLiteral("refused, it is a link; nothing is written through a link, and "
                                                  "nothing was written"));
    if (type == TreeEntryType::Folder)
        return TreeResult::failure(folder.pathOf(name),
                                   QStringLiteral("refused, it is a folder; nothing was written"));
    return {};
}

// Gives the new file its name; what stood there is kept to go back.
TreeResult place(const OutsideTree &folder, Placement &placement)
{
    const QByteArray &name = placement.file->name;
    const QByteArray waiting = waitingName(name);
    if (placement.stood.type == TreeEntryType::Missing)
        return folder.rename(waiting, name, TreeRenameMode::NoReplace);
    TreeResult result = folder.rename(waiting, name, TreeRenameMode::Exchange);
    if (result.ok()) {
        placement.exchanged = true;
        // What came out is what was looked at, unless a link was put there
        // meanwhile: that goes back, and the set is refused.
        const TreeEntryType cameOut = folder.type(waiting);
        if (const TreeResult refused = refusalToReplace(folder, name, cameOut); !refused.ok()) {
            if (folder.rename(waiting, name, TreeRenameMode::Exchange).ok())
                placement.exchanged = false;
            return refused;
        }
        return {};
    }
    if (result.error != EINVAL)
        return result;
    // No exchange on this file system (NFS): the former file steps aside.
    result = folder.rename(name, formerName(name), TreeRenameMode::NoReplace);
    if (!result.ok())
        return result;
    if (const TreeResult refused = refusalToReplace(folder, name, folder.type(formerName(name))); !refused.ok()) {
        folder.rename(formerName(name), name, TreeRenameMode::NoReplace);
        return refused;
    }
    result = folder.rename(waiting, name, TreeRenameMode::NoReplace);
    if (!result.ok())
        folder.rename(formerName(name), name, TreeRenameMode::Replace);
    return result;
}

// Puts back what stood before `placement` was placed.
void takeBack(const OutsideTree &folder, const Placement &placement)
{
    const QByteArray &name = placement.file->name;
    if (placement.stood.type == TreeEntryType::Missing)
        folder.remove(name);
    else if (placement.exchanged)
        folder.rename(waitingName(name), name, TreeRenameMode::Exchange);
    else
        folder.rename(formerName(name), name, TreeRenameMode::Replace);
}

// Clears the hidden names of every file of the set, those left alone as
// unchanged too: a run killed once a file was placed left its names taken,
// and the next run, finding that file new already, places it no more.
void removeAside(const OutsideTree &folder, const QList<FileToPlace> &files)
{
    for (const FileToPlace &file : files) {
        folder.remove(waitingName(file.name));
        folder.remove(formerName(file.name));
    }
}

} // namespace

TreeResult placeTogether(const OutsideTree &folder, const QList<FileToPlace> &files)
{
    QList<Placement> placements;
    for (const FileToPlace &file : files) {
        const TreeEntryStatus stood = folder.status(file.name);
        if (const TreeResult refused = refusalToReplace(folder, file.name, stood.type); !refused.ok())
            return refused;
        if (stood.type == TreeEntryType::File) {
            QByteArray current;
            if (folder.readWhole(file.name, file.bytes.size(), current).ok() && current == file.bytes)
                continue;
        }
        placements.append(Placement{&file, stood});
    }
    removeAside(folder, files);
    for (const Placement &placement : std::as_const(placements)) {
        TreeWriteOptions options;
        if (placement.stood.type == TreeEntryType::File)
            options.mode = placement.stood.mode & 07777;
        if (TreeResult written = folder.writeNew(waitingName(placement.file->name), placement.file->bytes, options);
            !written.ok()) {
            removeAside(folder, files);
            return written;
        }
    }
    for (qsizetype i = 0; i < placements.size(); ++i) {
        if (TreeResult placed = place(folder, placements[i]); !placed.ok()) {
            for (qsizetype j = i - 1; j >= 0; --j)
                takeBack(folder, placements[j]);
            removeAside(folder, files);
            return placed;
        }
    }
    removeAside(folder, files);
    return {};
}

} // namespace lvx::standin
