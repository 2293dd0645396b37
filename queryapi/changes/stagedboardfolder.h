#pragma once

#include "queryapi/outsidetree.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

#include <functional>

namespace varentek::lvx::lvxqueryapi {

// A board folder of the bsps folder, changed only through hidden names
// beside it, so that a failed or killed run never leaves part of a board
// where the project looks for one. Every step is one rename that replaces
// nothing, or the deletion of a hidden folder. Beside "TARGET_<name>":
//   ".TARGET_<name>.staging"   the board being put together, then renamed
//                              into the free place;
//   ".TARGET_<name>.replaced"  the board a new one replaces, set aside only
//                              once the new one is whole and the old one's
//                              backup exists, deleted once the new one stands;
//   ".TARGET_<name>.removed"   a board being removed, set aside only once its
//                              backup exists, then deleted.
// How recover() reads what a killed run left:
//   .removed                        deleted (its backup exists);
//   .replaced, the board in place   the new board stood: .replaced deleted;
//   .replaced and .staging          the new board is whole: put in place,
//                                   .replaced deleted;
//   .replaced alone                 the old board is put back;
//   .staging alone                  an unfinished copy: deleted (the old board,
//                                   if any, still stands).
// A link, file or anything but a folder under a hidden name is nothing a run
// made: it is neither followed, renamed nor deleted, and recovery fails
// naming it.
class StagedBoardFolder
{
public:
    // Removes a folder tree as removeDirectoryTree does.
    using TreeRemover = std::function<int(const QDir &, QString &)>;

    // What recover() found a killed run had left, and did about it.
    enum class Leftover {
        None,
        UnfinishedCopy,   // a staging folder: removed
        ReplacedBoard,    // a replacement that had put the new board in place: old one removed
        UnfinishedSwap,   // a whole new board and the old one set aside: new one put in place
        SetAsideBoard,    // the old board set aside, no new one: put back
    };
    struct Recovery
    {
        Leftover leftover = Leftover::None;
        // A board set aside for removal was deleted.
        bool removalFinished = false;
        bool ok = true;
        QString why; // the path and the file system's reason when not ok
    };

    // `bsps` is the open bsps folder; it must outlive this object.
    StagedBoardFolder(const OutsideTree &bsps, const QString &folderName, TreeRemover removeTree);

    QDir destination() const { return QDir(m_destinationPath); }
    QDir staging() const { return QDir(m_stagingPath); }
    QByteArray folderName() const { return m_destination; }
    QByteArray stagingName() const { return m_staging; }

    // Finishes or takes back what a killed run left for this board (see
    // above), so that the board stands whole, the old or the new one, and no
    // hidden folder is left. Call it before changing the board.
    Recovery recover();
    // Makes the staging folder new and returns it open, for the copy to go
    // through its handle and never through its name again. Something that
    // stands under its name (another run's staging folder) is neither
    // re-opened nor taken over: that fails, and it stays for recovery.
    OutsideTree makeStaging(TreeResult &result) const;
    // Removes the staging folder; false with the reason when it stays.
    bool discard(QString &why);
    void discard();
    // Sets the board standing in place aside and renames the staging folder
    // into its place. On failure the board that stood there stays (or is put
    // back) and the staging folder is kept. The board set aside goes with
    // removeReplaced().
    bool putInPlace(QString &why);
    // Deletes the board that putInPlace() set aside; what stays of it is
    // deleted at the next recovery.
    bool removeReplaced(QString &why);
    // Renames the staging folder into place only while nothing stands there:
    // whatever came there since the caller looked (a folder, a file, a link)
    // is never replaced, merged with or set aside. On failure the staging
    // folder is kept.
    bool putInFreePlace(QString &why);
    // Takes the board out of its place for its removal, once its backup
    // exists: from here on it is gone for the project, and a killed run's
    // recovery deletes what stays of it. False, with the board still in
    // place, when it cannot be set aside.
    bool setAsideForRemoval(QString &why);
    // Deletes the board set aside for removal.
    bool finishRemoval(QString &why);

    // The names of the board folders of `bsps` that a killed run left a
    // hidden folder for.
    static QStringList interruptedFolders(const OutsideTree &bsps);

private:
    bool renameFolder(const QByteArray &from, const QByteArray &to, QString &why) const;
    bool removeFolder(const QByteArray &name, QString &why) const;

    const OutsideTree &m_bsps;
    TreeRemover m_removeTree;
    QByteArray m_destination;
    QByteArray m_staging;
    QByteArray m_setAside;
    QByteArray m_removed;
    QString m_destinationPath;
    QString m_stagingPath;
};

} // namespace varentek::lvx::lvxqueryapi
