#pragma once

#include "queryapi/outsidetree.h"

#include <QByteArray>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

// What a copy does with an entry that stands at a target name already.
enum class TreeCopyMode {
    // Fails the copy (a dangling link counts); a folder that stands is
    // copied into.
    KeepExisting,
    // Replaces a file or link there by a whole copy (a link itself, never
    // what it names); a link where a folder goes gives way to the folder.
    Replace,
};

// Copies everything below the folder `from` of `source` (empty: its root)
// into the folder `to` of `target` (made where missing), on the layer: names
// as raw bytes, hidden entries included; a link is copied as a link with its
// own target text and never followed on either side; fifos, sockets and
// devices are left out. Each file is written whole under a fresh name and
// renamed into place, so a target name holds the old entry or the whole new
// one. Stops at the first failure and names its path; what was copied
// before it stays.
TreeResult copyTreeFolder(const OutsideTree &source, const QByteArray &from, const OutsideTree &target,
                          const QByteArray &to, TreeCopyMode mode);

// copyTreeFolder from the folder at `source` into the folder at
// `destination`, both named by the caller and taken as they resolve; the
// destination and its missing parents are made. A missing source copies
// nothing and succeeds.
TreeResult copyFolderTree(const QString &source, const QString &destination, TreeCopyMode mode);
// The same into the open folder `destination`, which the caller made: the
// copy never looks it up by name again.
TreeResult copyFolderTree(const QString &source, const OutsideTree &destination, TreeCopyMode mode);

} // namespace varentek::lvx::lvxqueryapi
