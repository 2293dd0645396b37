#include "queryapi/app/directorytreeremoval.h"

#include "queryapi/outsidetree.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace varentek::lvx::lvxqueryapi {

namespace {

// The result and text of a removal that stopped at `failure`: a busy entry
// is worth trying again.
int removalFailure(const TreeResult &failure, QString &errorText)
{
    const int error = failure.error;
    int result = TreeRemovalFailed;
    QString cause;
    if (error == EBUSY || error == ETXTBSY) {
        result = TreeRemovalBusy;
        cause = QStringLiteral("sharing violation access to the file from several processes, error code: %1").arg(error);
    } else if (error == EACCES || error == EPERM) {
        cause = QStringLiteral("access denied, error code: %1").arg(error);
    } else if (error != 0) {
        cause = QStringLiteral("internal winapi error, code: %1").arg(error);
    } else {
        cause = failure.cause;
    }
    errorText = QStringLiteral("Unable to remove file or directory: %1, %2").arg(failure.path, cause);
    return result;
}

} // namespace

int removeDirectoryTree(const QDir &directory, QString &errorText)
{
    // The folder that holds the tree is the caller's choice and taken as it
    // resolves; the tree itself is removed on the layer, its links never
    // followed.
    const QFileInfo entry(QDir::cleanPath(directory.absolutePath()));
    TreeResult result;
    const OutsideTree parent = OutsideTree::open(entry.absolutePath(), &result);
    if (!parent.isOpen())
        return result.error == ENOENT || result.error == ENOTDIR ? int(TreeRemoved) : removalFailure(result, errorText);
    const QByteArray name = QFile::encodeName(entry.fileName());
    const TreeEntryType type = parent.type(name);
    // A file in the tree's place is no tree of ours to remove.
    if (type != TreeEntryType::Folder && type != TreeEntryType::Link)
        return TreeRemoved;
    result = parent.removeTree(name);
    return result.ok() ? int(TreeRemoved) : removalFailure(result, errorText);
}

} // namespace varentek::lvx::lvxqueryapi
