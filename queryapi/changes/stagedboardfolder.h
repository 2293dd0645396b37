#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include <functional>

namespace varentek::lvx::lvxqueryapi {

// A board folder of the bsps folder, put together under a hidden name beside
// its place and renamed into place whole, so that a failed or killed run
// never leaves part of a board where the project looks for one. Beside
// "TARGET_<name>":
//   ".TARGET_<name>.staging"   the board being put together;
//   ".TARGET_<name>.replaced"  the board it replaces, set aside only once the
//                              new one is whole, removed once that stands.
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
        bool ok = true;
        QString why; // the file system's reason when not ok
    };

    StagedBoardFolder(const QDir &bspsDir, const QString &folderName, TreeRemover removeTree);

    QDir destination() const { return QDir(m_destination); }
    QDir staging() const { return QDir(m_staging); }

    // Finishes or takes back what a killed run left for this board, so that
    // the board stands whole (the old or the new one) and no staging folder
    // is left. Call it before putting a board together. A link or a file
    // under either hidden name is nothing a run made: it is neither followed,
    // renamed nor deleted, and the recovery fails naming it.
    Recovery recover();
    // Removes the staging folder.
    void discard();
    // Renames the staging folder into place; a board standing there is set
    // aside first and removed once the new one stands. On failure the board
    // that stood there stays (or is put back) and the staging folder is kept.
    bool putInPlace(QString &why);
    // Renames the staging folder into place only while nothing stands there:
    // whatever came there since the caller looked (a folder, a file, a link)
    // is never replaced, merged with or set aside. On failure the staging
    // folder is kept.
    bool putInFreePlace(QString &why);

    // The names of the board folders of `bspsDir` that a killed run left a
    // staging or set-aside folder for.
    static QStringList interruptedFolders(const QDir &bspsDir);

private:
    TreeRemover m_removeTree;
    QString m_destination;
    QString m_staging;
    QString m_setAside;
};

} // namespace varentek::lvx::lvxqueryapi
