#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace varentek::lvx::lvxqueryapi {

// What tells two names of one file apart from names of two files on this
// platform: device and inode. Walks that follow links or includes remember
// files by it, since every name of a link loop is new text.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;

    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
    friend size_t qHash(const FileIdentity &id, size_t seed = 0) { return qHashMulti(seed, id.device, id.inode); }
};

// The identity of the file `path` names, links followed; nothing when it
// does not exist or cannot be reached.
std::optional<FileIdentity> fileIdentity(const QString &path);

// The identities of the folders that enclose the absolute `path` by its
// text, from "/" down to its parent, each as fileIdentity() of that prefix
// gives it; those past the first prefix that cannot be reached are left
// out. Each prefix is opened from the one above it: a path of d folders
// costs d steps, where looking each prefix up by name costs d².
QList<FileIdentity> enclosingFolderIdentities(const QString &path);

} // namespace varentek::lvx::lvxqueryapi
