#include "queryapi/app/makefilegraph.h"

#include "queryapi/app/appinfocache.h"
#include "queryapi/nativepath.h"
#include "queryapi/wholefileread.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

#include <sys/stat.h>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Names are summed along every way to a file: files reached along many
// ways could overflow a count.
constexpr qsizetype nameCountCap = qsizetype(1) << 40;

qsizetype cappedSum(qsizetype a, qsizetype b)
{
    return std::min(a + b, nameCountCap);
}

qint64 milliseconds(const timespec &time)
{
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// An include built from make variables still leaves the rest known; any
// other cut is worse.
bool isWorseCut(MakeFileCut cut, MakeFileCut than)
{
    return cut != MakeFileCut::None
        && (than == MakeFileCut::None || (than == MakeFileCut::Unfollowed && cut != MakeFileCut::Unfollowed));
}

} // namespace

MakeFileGraph::MakeFileGraph(AppInfoWalkBudget &budget)
    : m_budget(budget)
{
}

int MakeFileGraph::fileNode(const QString &name)
{
    if (!m_budget.takeFiles(1))
        return spent;
    // One status call tells a regular file, its identity, size and time.
    struct stat status {};
    if (::stat(toNativeBytes(name).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return noFile;
    // Files are known by identity: names through links to a folder of the
    // tree are new text each time (l/Makefile, l/m/Makefile, ...), so files
    // known by name would be read again, twice as often with each level, up
    // to the system's link limit.
    const FileIdentity identity{quint64(status.st_dev), quint64(status.st_ino)};
    if (const auto found = m_byIdentity.constFind(identity); found != m_byIdentity.cend())
        return *found;
    Node node;
    node.name = name;
    node.size = status.st_size;
    node.modifiedMs = milliseconds(status.st_mtim);
    if (const QDateTime born = QFileInfo(name).birthTime(); born.isValid())
        node.bornMs = born.toMSecsSinceEpoch();
    const int index = int(m_nodes.size());
    m_nodes.push_back(std::move(node));
    m_byIdentity.insert(identity, index);
    return index;
}

int MakeFileGraph::boardNode(const QString &folder)
{
    const QString bsps = folder + QStringLiteral("/bsps");
    struct stat status {};
    if (::stat(toNativeBytes(bsps).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return noFile;
    const FileIdentity identity{quint64(status.st_dev), quint64(status.st_ino)};
    if (const auto found = m_byIdentity.constFind(identity); found != m_byIdentity.cend())
        return *found;
    // Listed once per load: its make files are the includes of its node.
    const int index = int(m_nodes.size());
    m_nodes.push_back({});
    m_byIdentity.insert(identity, index);
    m_nodes[index].name = bsps;
    m_nodes[index].expanded = true;
    // Each entry is a name of the walk: a spent budget lists none.
    const qsizetype walkLimit = m_budget.walkLimit();
    const qsizetype listable = std::min(walkLimit, m_budget.filesLeft());
    QStringList makefiles;
    qsizetype entries = 0;
    bool complete = true;
    bspMakefiles(folder, makefiles, listable, entries, complete);
    m_budget.takeFiles(entries);
    if (!complete) {
        m_nodes[index].cut = listable < walkLimit ? MakeFileCut::NamesSpent : MakeFileCut::BoardEntries;
        return index;
    }
    for (const QString &makefile : makefiles) {
        const int child = fileNode(makefile);
        if (child == spent) {
            m_nodes[index].cut = MakeFileCut::NamesSpent;
            break;
        }
        m_nodes[index].includes.push_back(child);
    }
    return index;
}

void MakeFileGraph::expand(int index)
{
    m_nodes[index].expanded = true;
    const QString name = m_nodes[index].name;
    if (!m_budget.takeBytes(m_nodes[index].size)) {
        m_nodes[index].cut = MakeFileCut::BytesSpent;
        return;
    }
    const WholeFileRead read = readWholeFile(name, readcaps::makefileText);
    // What a make file that cannot be read includes is unknown, and may be
    // newer than the cache; make reads it, or says why it cannot.
    if (!read.ok()) {
        m_nodes[index].cut = MakeFileCut::Unreadable;
        m_nodes[index].detail = read.cause;
        return;
    }
    const qsizetype walkLimit = m_budget.walkLimit();
    QString unfollowed;
    // One more than any walk takes: enough to tell that there were more.
    const QStringList names = makefileIncludeNames(read.bytes, walkLimit + 1, &unfollowed);
    if (!unfollowed.isEmpty()) {
        m_nodes[index].cut = MakeFileCut::Unfollowed;
        m_nodes[index].detail = unfollowed;
    }
    // A file naming more than a walk takes puts every walk that reaches it
    // past its bound: its names are not looked up.
    if (names.size() > walkLimit) {
        m_nodes[index].cut = MakeFileCut::WalkBound;
        return;
    }
    // Every node's name is absolute and clean: its folder is the text
    // before its last '/'.
    const QString folder = name.left(name.lastIndexOf(QLatin1Char('/')));
    std::vector<int> includes;
    includes.reserve(size_t(names.size()));
    for (const QString &included : names) {
        const bool relative = !QDir::isAbsolutePath(included);
        if (relative && m_nodes[index].relativeName.isEmpty())
            m_nodes[index].relativeName = included;
        const int child = fileNode(QDir::cleanPath(relative ? folder + QLatin1Char('/') + included : included));
        if (child == spent) {
            m_nodes[index].cut = MakeFileCut::NamesSpent;
            break;
        }
        includes.push_back(child);
    }
    m_nodes[index].includes = std::move(includes);
}

bool MakeFileGraph::expandWithin(const QList<int> &start, qsizetype room)
{
    QList<int> queue = start;
    QSet<int> met(start.cbegin(), start.cend());
    qsizetype names = 0;
    for (qsizetype i = 0; i < queue.size(); ++i) {
        const int index = queue.at(i);
        // Summed up already: everything below it is known.
        if (m_nodes[index].reach >= 0)
            continue;
        if (!m_nodes[index].expanded)
            expand(index);
        // Each file is counted once and never what a summed-up one holds:
        // a count past the room is past it for certain.
        names += qsizetype(m_nodes[index].includes.size());
        if (names > room)
            return false;
        for (const int child : m_nodes[index].includes) {
            if (child >= 0 && !met.contains(child)) {
                met.insert(child);
                queue.append(child);
            }
        }
    }
    return true;
}

void MakeFileGraph::addReach(Reach &into, const Reach &from) const
{
    // Two ways that each name files may meet in the same files.
    if (into.names > 0 && from.names > 0)
        into.exact = false;
    into.exact = into.exact && from.exact;
    into.names = cappedSum(into.names, from.names);
    into.newestModifiedMs = std::max(into.newestModifiedMs, from.newestModifiedMs);
    into.newestBornMs = std::max(into.newestBornMs, from.newestBornMs);
    if (isWorseCut(from.cut, into.cut)) {
        into.cut = from.cut;
        into.cutNode = from.cutNode;
    }
    for (const int node : {from.relativeNode, from.otherRelativeNode}) {
        if (node >= 0)
            addRelativeNode(into, node);
    }
}

void MakeFileGraph::addRelativeNode(Reach &into, int node) const
{
    if (into.relativeNode < 0)
        into.relativeNode = node;
    else if (into.otherRelativeNode < 0 && folderOf(into.relativeNode) != folderOf(node))
        into.otherRelativeNode = node;
}

QString MakeFileGraph::folderOf(int node) const
{
    const QString &name = m_nodes[size_t(node)].name;
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    return slash == 0 ? QStringLiteral("/") : name.left(slash);
}

void MakeFileGraph::sumUp(const QList<int> &start)
{
    // Tarjan's strongly connected parts, without recursion: a chain of make
    // files is as deep as it is long. Files that include each other share
    // what they reach.
    struct Frame
    {
        int node;
        size_t next;
    };
    QHash<int, int> order;
    QHash<int, int> low;
    std::vector<int> stack;
    QSet<int> onStack;
    std::vector<Frame> frames;
    const auto visit = [&](int index) {
        const int number = int(order.size());
        order.insert(index, number);
        low.insert(index, number);
        stack.push_back(index);
        onStack.insert(index);
        frames.push_back({index, 0});
    };
    for (const int root : start) {
        if (m_nodes[root].reach >= 0 || order.contains(root))
            continue;
        visit(root);
        while (!frames.empty()) {
            const int index = frames.back().node;
            const std::vector<int> &includes = m_nodes[index].includes;
            if (frames.back().next < includes.size()) {
                const int child = includes[frames.back().next++];
                if (child < 0 || m_nodes[child].reach >= 0)
                    continue;
                if (!order.contains(child))
                    visit(child);
                else if (onStack.contains(child))
                    low[index] = std::min(low[index], order[child]);
                continue;
            }
            frames.pop_back();
            if (!frames.empty()) {
                const int parent = frames.back().node;
                low[parent] = std::min(low[parent], low[index]);
            }
            if (low[index] != order[index])
                continue;
            // The part headed by `index`: what lies above it on the stack.
            const int reachIndex = int(m_reaches.size());
            std::vector<int> part;
            for (int member = -1; member != index;) {
                member = stack.back();
                stack.pop_back();
                onStack.remove(member);
                m_nodes[member].reach = reachIndex;
                part.push_back(member);
            }
            // The part's own names are of its own files: only what lies
            // below it along two ways may be counted twice.
            Reach reach;
            Reach below;
            QSet<int> added;
            for (const int member : part) {
                const Node &node = m_nodes[size_t(member)];
                reach.names = cappedSum(reach.names, qsizetype(node.includes.size()));
                reach.newestModifiedMs = std::max(reach.newestModifiedMs, node.modifiedMs);
                reach.newestBornMs = std::max(reach.newestBornMs, node.bornMs);
                if (isWorseCut(node.cut, reach.cut)) {
                    reach.cut = node.cut;
                    reach.cutNode = member;
                }
                if (!node.relativeName.isEmpty())
                    addRelativeNode(reach, member);
                for (const int child : node.includes) {
                    if (child < 0)
                        continue;
                    const int childReach = m_nodes[size_t(child)].reach;
                    if (childReach == reachIndex || added.contains(childReach))
                        continue;
                    added.insert(childReach);
                    addReach(below, m_reaches[size_t(childReach)]);
                }
            }
            addReach(reach, below);
            reach.exact = below.exact;
            m_reaches.push_back(reach);
        }
    }
}

qsizetype MakeFileGraph::namesBelow(const QList<int> &start, qsizetype room) const
{
    QList<int> queue = start;
    QSet<int> met(start.cbegin(), start.cend());
    qsizetype names = 0;
    for (qsizetype i = 0; i < queue.size() && names <= room; ++i) {
        const Node &node = m_nodes[size_t(queue.at(i))];
        names += qsizetype(node.includes.size());
        for (const int child : node.includes) {
            if (child >= 0 && !met.contains(child)) {
                met.insert(child);
                queue.append(child);
            }
        }
    }
    return names;
}

MakeFileGraph::Walk MakeFileGraph::walk(const QString &folder)
{
    const qsizetype walkLimit = m_budget.walkLimit();
    Walk walk;
    const auto cut = [&walk](MakeFileCut why, const QString &at, const QString &detail = QString()) {
        walk.cut = why;
        walk.cutAt = at;
        walk.detail = detail;
        return walk;
    };
    QList<int> start;
    const auto startAt = [&start](int node) {
        if (node >= 0 && !start.contains(node))
            start.append(node);
    };
    for (const QString &name : {QStringLiteral("makefile"), QStringLiteral("Makefile")}) {
        const int node = fileNode(folder + QLatin1Char('/') + name);
        if (node == spent)
            return cut(MakeFileCut::NamesSpent, folder);
        walk.firstNodes.append(node);
        startAt(node);
    }
    // Names of no node's include list; the board make files are those of
    // their folder's node.
    const qsizetype firstNames = walk.firstNodes.size();
    int boards = boardNode(folder);
    const auto boardsAdd = [this](int node) { return node >= 0 && !m_nodes[size_t(node)].includes.empty(); };
    const auto boardsCut = [this](int node) { return node >= 0 && m_nodes[size_t(node)].cut != MakeFileCut::None; };
    if (!boardsAdd(boards) && !boardsCut(boards) && folder != QLatin1String("/")) {
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        boards = boardNode(slash == 0 ? QStringLiteral("/") : folder.left(slash));
    }
    if (boardsCut(boards))
        return cut(m_nodes[size_t(boards)].cut, folder);
    if (boards >= 0) {
        for (const int makefile : m_nodes[size_t(boards)].includes)
            walk.firstNodes.append(makefile);
        startAt(boards);
    }

    if (!expandWithin(start, walkLimit - firstNames))
        return cut(MakeFileCut::WalkBound, folder);
    sumUp(start);
    Reach reach;
    for (const int node : start)
        addReach(reach, m_reaches[size_t(m_nodes[size_t(node)].reach)]);
    qsizetype names = cappedSum(firstNames, reach.names);
    if (names > walkLimit && !reach.exact)
        names = firstNames + namesBelow(start, walkLimit - firstNames);
    if (names > walkLimit || reach.cut == MakeFileCut::WalkBound)
        return cut(MakeFileCut::WalkBound, folder);
    if (reach.cut == MakeFileCut::NamesSpent)
        return cut(reach.cut, folder);
    if (reach.cut != MakeFileCut::None && reach.cut != MakeFileCut::Unfollowed) {
        const Node &at = m_nodes[size_t(reach.cutNode)];
        return cut(reach.cut, at.name, at.detail);
    }
    // Make looks for a relative include name in the folder it runs in, not
    // beside the file naming it: one in a file of another folder (a shared
    // make file) names a file only make knows, as a name built from
    // variables does.
    // Of two files in two folders, one at least lies elsewhere.
    for (const int node : {reach.relativeNode, reach.otherRelativeNode}) {
        if (node >= 0 && folderOf(node) != folder) {
            const Node &at = m_nodes[size_t(node)];
            return cut(MakeFileCut::Unfollowed, at.name, at.relativeName);
        }
    }
    if (reach.cut != MakeFileCut::None) {
        const Node &at = m_nodes[size_t(reach.cutNode)];
        return cut(reach.cut, at.name, at.detail);
    }
    walk.newestModifiedMs = reach.newestModifiedMs;
    walk.newestBornMs = reach.newestBornMs;
    return walk;
}

QStringList MakeFileGraph::files(const Walk &walk) const
{
    const qsizetype walkLimit = m_budget.walkLimit();
    QList<int> work = walk.firstNodes;
    QSet<int> met;
    QStringList files;
    for (qsizetype i = 0; i < work.size() && i < walkLimit; ++i) {
        const int index = work.at(i);
        if (index < 0 || met.contains(index))
            continue;
        met.insert(index);
        const Node &node = m_nodes[size_t(index)];
        files.append(node.name);
        // The walk stops at a file whose includes are not known.
        if (node.cut == MakeFileCut::Unreadable || node.cut == MakeFileCut::BytesSpent
            || node.cut == MakeFileCut::NamesSpent)
            break;
        // Names past the bound are never taken: one is enough to show it.
        const qsizetype room = std::max<qsizetype>(walkLimit - work.size(), 0);
        const qsizetype taken = std::min<qsizetype>(room + 1, qsizetype(node.includes.size()));
        for (qsizetype k = 0; k < taken; ++k)
            work.append(node.includes[size_t(k)]);
    }
    return files;
}

} // namespace varentek::lvx::lvxqueryapi
