#pragma once

#include <QByteArray>
#include <QString>

namespace lvxtest {

// A chain of `depth` folders "d/d/…" below the folder `root`, made by handle
// so that it may pass any path length, with the file `leaf` holding `bytes`
// in the deepest. Each folder is held open only while the next is made.
bool makeFolderChain(const QString &root, int depth, const QByteArray &leaf = "leaf",
                     const QByteArray &bytes = "x");

// Removes what makeFolderChain made below `root`, with no walk of the code
// under test: the chain's second folder is moved up beside the first, which
// is then removed when it is all that is left of it, until the chain is gone.
void removeFolderChain(const QString &root, const QByteArray &leaf = "leaf");

// Whether the chain below `root` holds `depth` folders and its file `leaf`.
bool folderChainStands(const QString &root, int depth, const QByteArray &leaf = "leaf");

} // namespace lvxtest
