#pragma once

#include "queryapi/changes/stagedboardfolder.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

class OutsideTree;
struct TreeResult;

// The download of a fetched local board, "libs/<repository>", and the hidden
// name it takes while the board made from it is installed:
// ".<repository>+TARGET_<name>.installed". The install is a short journal
// over the download, the board's request file and its folder (whose own
// hidden names StagedBoardFolder keeps):
//   1. the board is put together from the download in its staging folder;
//   2. the download takes its hidden name: from here on the board counts as
//      installed, whatever stops the run;
//   3. the staging folder is renamed into the board's place, which nothing
//      may have taken;
//   4. the request file is removed;
//   5. the hidden download is deleted.
// A download is never deleted under its own name, so that none stands there
// in part. Before step 2 nothing is decided: the staging folder is an
// unfinished copy, which recovery deletes, and the download and its request
// stay as fetched.
// For each hidden download a killed run left, recovery renames a staging
// folder that still stands into the board's free place. Once the board
// stands that way, or stood already with its staging folder gone, steps 4
// and 5 are finished. Otherwise (the place is taken by a folder that is not
// this board, or the board is gone) the download gets its name back and the
// staging folder goes: the install starts again from the request.
class FetchedBoardDownload
{
public:
    struct Leftover
    {
        QString repoName;
        QString boardFolder; // "TARGET_<name>"
    };

    // `libs` is the open libs folder; it must outlive this object.
    FetchedBoardDownload(const OutsideTree &libs, const QString &repoName, const QString &boardFolder,
                         StagedBoardFolder::TreeRemover removeTree);

    QString path() const;
    QString hiddenPath() const;
    // A folder stands under the download's own name.
    bool isDownloaded() const;
    bool isHidden() const;

    // Step 2: renames the download to its hidden name, replacing nothing.
    TreeResult hide() const;
    // Gives the hidden download its name back. When a download stands there
    // again, fetched anew, the hidden one is deleted instead.
    TreeResult restore() const;
    // Step 5; a missing hidden download is fine.
    bool removeHidden(QString &why) const;

    // The hidden downloads of `libs`, by their names; the caller checks the
    // names before it acts on them.
    static QList<Leftover> leftovers(const OutsideTree &libs);

private:
    const OutsideTree &m_libs;
    StagedBoardFolder::TreeRemover m_removeTree;
    QByteArray m_name;
    QByteArray m_hiddenName;
};

} // namespace varentek::lvx::lvxqueryapi
