#pragma once

#include <QString>

namespace varentek::lvx::lvxqueryapi {

// Whether the asset folder at `path` is whole: a folder with entries whose
// repository, when it has one, has been checked out (git writes the index
// only then, so a clone ended before its checkout has none). Folders that
// whole fetches of any version left count; a missing or empty folder, or a
// lone repository without a checkout, does not.
bool isWholeAssetFolder(const QString &path);

// The hidden folder beside an asset's target that a fresh fetch fills: only
// a whole asset is moved to the target's name, so that no reader ever takes
// a half one. Its name, ".<target>.fetching-<pid>-<n>", keeps two fetches of
// one target apart and lets a later run take away what a killed one left.
class AssetStagingFolder
{
public:
    AssetStagingFolder(const QString &parentDir, const QString &targetDirName);

    const QString &name() const { return m_name; }
    QString path() const;

    // Takes away the folders that ended runs of this program left for the
    // same target, one that had this process's pid too; called before this
    // folder is made.
    void removeLeftovers() const;
    // Moves the whole asset to the target's name; an empty text when it is
    // there, else why not. A target that another fetch made whole meanwhile
    // is kept, and this folder goes.
    QString publish() const;
    // Takes the folder away with everything in it; a missing one is fine.
    void remove() const;

private:
    QString m_parentDir;
    QString m_targetDirName;
    QString m_name;
};

} // namespace varentek::lvx::lvxqueryapi
