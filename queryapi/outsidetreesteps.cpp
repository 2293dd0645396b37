/*
 * Runs one make or remove step on a tree for callers that hold only path strings. Each public
 * function hands stepInTree a lambda; nameInTree turns the path into a name below the tree and
 * opens the tree, and the lambda works on that open tree by the relative name. Nothing is kept
 * between calls, so each call opens the tree anew.
 */
#include "queryapi/outsidetreesteps.h"

#include <QDir>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString cleanAbsolute(const QString &path)
{
    // Works on the text alone, so links are not resolved: /a/b/../c/ and /a/c both give /a/c.
    return QDir::cleanPath(QDir(path).absolutePath());
}

// Opens `tree` and gives `path`'s name below it, or the refusal.
std::optional<QByteArray> nameInTree(const QString &tree, const QString &path, OutsideTree &opened,
                                     TreeResult &result)
{
    const std::optional<QByteArray> relative = OutsideTree::relativeNameOf(tree, path);
    if (!relative) {
        result = TreeResult::refusal(cleanAbsolute(path),
                                     QStringLiteral("refused, the path lies outside %1").arg(cleanAbsolute(tree)));
        return std::nullopt;
    }
    opened = OutsideTree::open(tree, &result);
    if (!opened.isOpen())
        return std::nullopt;
    return relative;
}

template<typename Step>
TreeResult stepInTree(const QString &tree, const QString &path, Step step)
{
    OutsideTree opened;
    TreeResult result;
    const std::optional<QByteArray> relative = nameInTree(tree, path, opened, result);
    // Without a name, result already holds the refusal or the error from opening, and the step
    // never runs.
    return relative ? step(opened, *relative) : result;
}

} // namespace

TreeResult makeFoldersInTree(const QString &tree, const QString &folder)
{
    const QString root = cleanAbsolute(tree);
    // The missing root is made on the layer too, so that a link put where
    // one of its folders goes is refused.
    if (TreeResult made; !OutsideTree::openMade(root, &made).isOpen())
        return made;
    // The root was made just above, so folder /a/ with tree /a ends here.
    if (cleanAbsolute(folder) == root)
        return {};
    return stepInTree(tree, folder,
                      [](const OutsideTree &opened, const QByteArray &relative) { return opened.makeFolders(relative); });
}

TreeResult removeFromTree(const QString &tree, const QString &path)
{
    return stepInTree(tree, path,
                      [](const OutsideTree &opened, const QByteArray &relative) { return opened.remove(relative); });
}

TreeResult removeTreeFromTree(const QString &tree, const QString &path)
{
    return stepInTree(tree, path,
                      [](const OutsideTree &opened, const QByteArray &relative) { return opened.removeTree(relative); });
}

} // namespace varentek::lvx::lvxqueryapi
