#pragma once

#include <QDir>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

// Results of removeDirectoryTree.
enum DirectoryTreeRemoval : int { TreeRemoved = 0, TreeRemovalFailed = 1, TreeRemovalBusy = 2 };

// Removes `directory` with everything below it (OutsideTree::removeTree, its
// parent folder taken as it resolves). A link is removed itself and never
// followed; the only permission changed is the owner's write bit of a folder
// being emptied. 0 when the tree is gone (or never was), 2 when some entry
// was busy (worth retrying), otherwise 1; `errorText` tells the failure that
// set the result: a busy entry, else the first failure.
int removeDirectoryTree(const QDir &directory, QString &errorText);

} // namespace varentek::lvx::lvxqueryapi
