#pragma once

#include "queryapi/outsidetree.h"

#include <QByteArray>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

// How two folders compared.
struct FolderComparison
{
    bool same = false;
    // When they differ: the first entry that does and how ("<path>: ...").
    QString difference;
    // When a folder or file could not be read; the folders then count as
    // different.
    TreeResult failure;
};

// Whether the folder `left` of `leftTree` and the folder `right` of
// `rightTree` (empty: the tree's root) hold the same tree: the same names as
// raw bytes, hidden ones included, each entry of the same type, links with
// the same target text (never followed), files with the same bytes, and so
// on below every folder. Fifos, sockets and devices hold no content and
// compare by type.
FolderComparison compareFolders(const OutsideTree &leftTree, const QByteArray &left, const OutsideTree &rightTree,
                                const QByteArray &right);

} // namespace varentek::lvx::lvxqueryapi
