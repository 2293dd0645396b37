#pragma once

#include "queryapi/outsidetree.h"

#include <QByteArray>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

// Where a writer puts a folder's files: the tree the folder belongs to, open,
// and the folder's name in it. Every writer into a project, an application or
// a board asks here, so that a link inside that tree (a cloned application's
// "bsps" folder, a project's output folder) is refused by the tree rather
// than followed into another of the user's boards or projects.
struct WriteTree
{
    OutsideTree tree;
    // The folder's name in `tree`; empty when the folder is the tree's root.
    QByteArray folder;

    bool isOpen() const { return tree.isOpen(); }
    // The name in `tree` of `name` ("a/b", raw bytes) below the folder.
    QByteArray nameOf(const QByteArray &name) const { return OutsideTree::join(folder, name); }
    QByteArray nameOf(const QString &name) const;
    QString pathOf(const QByteArray &name) const { return tree.pathOf(nameOf(name)); }
    // The first link of the tree at `name` ("a/b/c", in the tree) or on its
    // way from the root, looking only at what stands; empty when there is
    // none. For naming a refusal, or refusing before anything is changed.
    QByteArray linkOnTheWay(const QByteArray &name) const;
};

// The tree of `folder` when it belongs to the project (or application) at
// `root`, as writeTreeOfFolder picks it: `root` when the folder lies in it by
// its text, else the folder itself, which the make files name outside on
// purpose. An empty `root` makes the folder its own tree. With `make` the
// folder is made with its missing parents through the tree; a tree root that
// does not stand yet is made below its nearest standing folder. Not open on
// failure, with `result` naming the path.
WriteTree openWriteTree(const QString &root, const QString &folder, bool make, TreeResult &result);

// The application of a board folder by the board layout "<app>/bsps/TARGET_x":
// the folder that holds "bsps" (for a folder below the board too). A board
// folder outside that layout is its own.
QString applicationOfBoardFolder(const QString &boardFolder);

// openWriteTree of a board folder in its application.
WriteTree openBoardWriteTree(const QString &boardFolder, bool make, TreeResult &result);

} // namespace varentek::lvx::lvxqueryapi
