#pragma once

#include "queryapi/filehelpers.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <limits>
#include <vector>

namespace varentek::lvx::lvxqueryapi {

class AppInfoWalkBudget;

// Why the make files a walk reaches are not known whole.
enum class MakeFileCut {
    None,
    // A make file includes a name built from make variables: only make
    // knows that file. The mildest: any other cut is told first.
    Unfollowed,
    // A make file that cannot be read whole.
    Unreadable,
    // The walk's own bound: its make files name more files than it takes.
    WalkBound,
    // A board folder holding more entries than a walk takes.
    BoardEntries,
    // The load's budget, of names or of bytes, is spent.
    NamesSpent,
    BytesSpent,
};

// The make files that the cache checks of one load meet. Each file, told
// apart by identity, is looked up, read and has its include lines resolved
// once per load, under the name that first reached it; each board folder is
// listed once. What the files below each one amount to (how many names,
// their newest times, whether all are known) is worked out once as well, so
// that a hundred folders including one chain walk it once. Lookups and
// reads are charged to the load's budget.
class MakeFileGraph
{
public:
    // The make files of one folder's walk.
    struct Walk
    {
        MakeFileCut cut = MakeFileCut::None;
        // The make file or folder where it was cut, and what it says.
        QString cutAt;
        QString detail;
        // Over every file of the walk, in milliseconds since the epoch; a
        // time the file system does not report counts as the earliest.
        qint64 newestModifiedMs = std::numeric_limits<qint64>::min();
        qint64 newestBornMs = std::numeric_limits<qint64>::min();
        // The nodes of the names the walk starts with: "makefile",
        // "Makefile", then the board make files; -1 for a name of no file.
        QList<int> firstNodes;

        bool complete() const { return cut == MakeFileCut::None; }
    };

    explicit MakeFileGraph(AppInfoWalkBudget &budget);

    // The walk over the make files of `folder` (absolute and clean): its
    // "makefile" and "Makefile", the bsp.mk files of its board folder (or of
    // its parent's when its own has none) and every file they include. It
    // takes at most the budget's walkLimit() names, each include name of each
    // file once, found or not.
    Walk walk(const QString &folder);

    // The files of a walk, each once, in the order first met, within the
    // walk's bound of names; up to and with the file where it was cut short.
    QStringList files(const Walk &walk) const;

private:
    // What a node and everything below it amount to.
    struct Reach
    {
        qsizetype names = 0;
        // False where files reached along two ways may be counted twice.
        bool exact = true;
        qint64 newestModifiedMs = std::numeric_limits<qint64>::min();
        qint64 newestBornMs = std::numeric_limits<qint64>::min();
        MakeFileCut cut = MakeFileCut::None;
        int cutNode = -1;
        // Files below that include a relative name, which make looks for in
        // the folder it runs in: the first met, and one of another folder
        // than the first's; -1 for none.
        int relativeNode = -1;
        int otherRelativeNode = -1;
    };

    struct Node
    {
        QString name;
        qint64 size = 0;
        // One entry per include name: the node it reaches, or -1 for a name
        // of no regular file. A board folder's entries are its make files.
        std::vector<int> includes;
        qint64 modifiedMs = std::numeric_limits<qint64>::min();
        qint64 bornMs = std::numeric_limits<qint64>::min();
        MakeFileCut cut = MakeFileCut::None;
        QString detail;
        // The first relative include name, looked for in the file's own
        // folder: right for a walk of that folder only.
        QString relativeName;
        bool expanded = false;
        // Index into m_reaches once everything below is known.
        int reach = -1;
    };

    static constexpr int noFile = -1;
    static constexpr int spent = -2;

    // The node of the regular file `name` names (noFile when none), one
    // name charged; spent when no name is left.
    int fileNode(const QString &name);
    // The node of a board folder ("<folder>/bsps"), listed on first use;
    // noFile when there is none.
    int boardNode(const QString &folder);
    void expand(int node);
    // Expands, breadth first, what the nodes reach and is not summed up
    // yet; false once that takes more than `room` names.
    bool expandWithin(const QList<int> &start, qsizetype room);
    // Sums up every node below `start` (strongly connected parts together).
    void sumUp(const QList<int> &start);
    void addReach(Reach &into, const Reach &from) const;
    void addRelativeNode(Reach &into, int node) const;
    QString folderOf(int node) const;
    // The names taken below `start`, each file counted once, counted up to
    // just past `room`.
    qsizetype namesBelow(const QList<int> &start, qsizetype room) const;

    AppInfoWalkBudget &m_budget;
    std::vector<Node> m_nodes;
    std::vector<Reach> m_reaches;
    QHash<FileIdentity, int> m_byIdentity;
};

} // namespace varentek::lvx::lvxqueryapi
