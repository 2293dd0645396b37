#pragma once

#include "queryapi/outsidetree.h"

#include <QString>

namespace varentek::lvx::lvxqueryapi {

// Single steps on the tree layer for callers that hold paths: `tree` is the
// path of the tree's root, `path` lies below it by its text. A path outside
// the tree, or reached through a link below its root, is refused and named.

// Makes `folder` with its missing parents. The root itself, when missing, is
// made as its path says: it is the caller's choice.
TreeResult makeFoldersInTree(const QString &tree, const QString &folder);

// Removes the file, link or empty folder at `path`; a missing one is fine.
TreeResult removeFromTree(const QString &tree, const QString &path);

// Removes `path` with everything below it, following no link.
TreeResult removeTreeFromTree(const QString &tree, const QString &path);

} // namespace varentek::lvx::lvxqueryapi
