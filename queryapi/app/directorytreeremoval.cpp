#include "queryapi/app/directorytreeremoval.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varentek::lvx::lvxqueryapi {

namespace {

struct TreeRemovalState
{
    int result = TreeRemoved;
    QString text;
};

// A busy entry decides the result for the whole tree: later failures change
// neither result nor text.
void recordRemovalFailure(TreeRemovalState &state, const QByteArray &path, int error)
{
    if (state.result == TreeRemovalBusy)
        return;
    QString cause;
    if (error == EBUSY || error == ETXTBSY) {
        state.result = TreeRemovalBusy;
        cause = QStringLiteral("sharing violation access to the file from several processes, error code: %1");
    } else if (error == EACCES || error == EPERM) {
        state.result = TreeRemovalFailed;
        cause = QStringLiteral("access denied, error code: %1");
    } else {
        state.result = TreeRemovalFailed;
        cause = QStringLiteral("internal winapi error, code: %1");
    }
    state.text = QStringLiteral("Unable to remove file or directory: %1, %2")
                     .arg(QFile::decodeName(path), cause.arg(error));
}

// A folder left non-empty by a failure inside it has recorded why already.
void removeEmptiedDirectory(const QByteArray &path, TreeRemovalState &state)
{
    if (::rmdir(path.constData()) == 0)
        return;
    const int error = errno;
    if ((error == ENOTEMPTY || error == EEXIST) && state.result != TreeRemoved)
        return;
    recordRemovalFailure(state, path, error);
}

void emptyDirectory(const QByteArray &path, TreeRemovalState &state)
{
    struct stat info{};
    if (::lstat(path.constData(), &info) == 0 && !(info.st_mode & S_IWUSR))
        ::chmod(path.constData(), (info.st_mode & 07777) | S_IWUSR);

    DIR *listing = ::opendir(path.constData());
    if (!listing) {
        recordRemovalFailure(state, path, errno);
        return;
    }
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(listing);

    for (const QByteArray &name : names) {
        const QByteArray entryPath = path + '/' + name;
        struct stat entryInfo{};
        if (::lstat(entryPath.constData(), &entryInfo) != 0) {
            if (errno != ENOENT)
                recordRemovalFailure(state, entryPath, errno);
            continue;
        }
        if (S_ISDIR(entryInfo.st_mode)) {
            emptyDirectory(entryPath, state);
            removeEmptiedDirectory(entryPath, state);
        } else if (::unlink(entryPath.constData()) != 0) {
            recordRemovalFailure(state, entryPath, errno);
        }
    }
}

} // namespace

int removeDirectoryTree(const QDir &directory, QString &errorText)
{
    const QByteArray path = QFile::encodeName(directory.absolutePath());
    struct stat info{};
    if (::lstat(path.constData(), &info) != 0)
        return TreeRemoved;
    TreeRemovalState state;
    if (S_ISLNK(info.st_mode)) {
        // A link where the tree should be: the link goes, its target stays.
        if (::unlink(path.constData()) != 0)
            recordRemovalFailure(state, path, errno);
    } else if (S_ISDIR(info.st_mode)) {
        emptyDirectory(path, state);
        removeEmptiedDirectory(path, state);
    }
    if (state.result != TreeRemoved)
        errorText = state.text;
    return state.result;
}

} // namespace varentek::lvx::lvxqueryapi
