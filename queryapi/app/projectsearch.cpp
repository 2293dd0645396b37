#include "queryapi/app/projectsearch.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/app/bspinstance.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/app/projectscanload.h"
#include "queryapi/filehelpers.h"
#include "queryapi/nativepath.h"
#include "queryapi/queryapierror.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QHash>
#include <QSet>
#include <QtDebug>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>

namespace varentek::lvx::lvxqueryapi {

namespace {

// "<folder>: …", said when a walk stops at its entry bound.
QString entryLimitText()
{
    return QCoreApplication::translate("", "%1: Directory search limit of %2 entries exceeded");
}

QString searchText(const char *text)
{
    return QCoreApplication::translate("", text);
}

// Whether the absolute, clean `path` is `folder` or lies below it.
bool liesWithin(const QString &path, const QString &folder)
{
    if (!path.startsWith(folder))
        return false;
    return path.size() == folder.size() || folder.endsWith(QLatin1Char('/'))
           || path.at(folder.size()) == QLatin1Char('/');
}

// The system's views of processes, devices and the kernel: their links lead
// into other processes' folders and their files never end.
bool isSystemFolder(const QString &canonicalPath)
{
    static const QString folders[] = {QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev")};
    return std::any_of(std::begin(folders), std::end(folders),
                       [&canonicalPath](const QString &folder) { return liesWithin(canonicalPath, folder); });
}

// What a walk lists of a folder: sockets, devices and dangling links are
// left out.
constexpr QDir::Filters walkedEntries = QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot;

// How many entries of `folder` a walk would list, counted up to `bound` + 1
// and none of them held. The names are counted first, as the folder gives
// them without a look at each; only a folder with more than `bound` has its
// entries looked at, to leave out what the listing would.
qsizetype walkedEntriesUpTo(const QString &folder, qsizetype bound)
{
    std::error_code error;
    qsizetype names = 0;
    for (std::filesystem::directory_iterator name(toNativePath(folder), error), end;
         !error && name != end && names <= bound; name.increment(error))
        ++names;
    if (names <= bound)
        return names;
    qsizetype entries = 0;
    for (QDirIterator entry(folder, walkedEntries); entries <= bound && entry.hasNext(); entry.next())
        ++entries;
    return entries;
}

// Where a walk may be led: the project and application folders and the
// root being walked, by their real paths; never into the system's folders.
class WalkHomes
{
public:
    explicit WalkHomes(const ProjectInfo &project)
    {
        m_folders.append(QFileInfo(project.projectDir().absolutePath()).canonicalFilePath());
        if (const std::shared_ptr<AppInfo> application = project.application().lock())
            m_folders.append(QFileInfo(application->appDir().absolutePath()).canonicalFilePath());
        m_folders.removeAll(QString());
    }

    void setRoot(const QString &real) { m_root = real; }

    // `real` is a canonical path.
    bool hold(const QString &real) const
    {
        if (isSystemFolder(real))
            return false;
        return (!m_root.isEmpty() && liesWithin(real, m_root))
               || std::any_of(m_folders.cbegin(), m_folders.cend(),
                              [&real](const QString &folder) { return liesWithin(real, folder); });
    }

private:
    QStringList m_folders;
    QString m_root;
};

// The addme entries below each folder above one, by the folder's identity:
// an ignored folder finds what it brings back in one lookup, however long
// the list. A folder shared by many entries is looked up once.
class AddmeByFolder
{
public:
    explicit AddmeByFolder(const UniqueFileList &addme)
    {
        // Entries side by side share their chain of folders.
        QHash<QString, QList<FileIdentity>> chains;
        for (const QFileInfo &wanted : addme) {
            const QString path = wanted.absoluteFilePath();
            const QString parent = enclosingFolder(path);
            auto chain = chains.constFind(parent);
            if (chain == chains.cend())
                chain = chains.insert(parent, enclosingFolderIdentities(path));
            // Two spellings of one folder in the chain (a link to a parent)
            // list the entry once.
            QSet<FileIdentity> above;
            for (const FileIdentity &folder : *chain) {
                if (!above.contains(folder)) {
                    above.insert(folder);
                    m_below[folder].append(wanted);
                }
            }
        }
    }

    // In the order of the addme list.
    QList<QFileInfo> below(const FileIdentity &folder) const { return m_below.value(folder); }

private:
    QHash<FileIdentity, QList<QFileInfo>> m_below;
};

// One walk over project trees: the arguments that stay the same all the way
// down, and the search roots taken once rather than per folder.
//
// Folders are known by the file they name, so a folder reached again, by
// any spelling, is not entered again. Links are followed only where they
// stay in the project, the application or the root being walked; nothing
// in the system's own folders is walked.
class ProjectTreeWalk
{
public:
    ProjectTreeWalk(const ProjectInfo &project, bool filterActive, const QRegularExpression *pattern, bool wantFiles,
                    const UniqueFileList &ignore, UniqueFileList &result, QueryAPIErrorList &errors,
                    UniqueFileList &visited, qsizetype entryLimit, ProjectScanBudget *budget)
        : m_project(project)
        , m_filterActive(filterActive)
        , m_pattern(pattern)
        , m_wantFiles(wantFiles)
        , m_ignore(ignore)
        , m_result(result)
        , m_errors(errors)
        , m_visited(visited)
        , m_roots(project.allSearchRoots())
        , m_entryLimit(entryLimit)
        , m_budget(budget)
        , m_homes(project)
    {
    }

    // Walks below `root`, which links may lead back into.
    void walkRoot(const QFileInfo &root, int depth);
    // Stops the walk, with nothing said, once it has found more than `most`.
    void setMostResults(qsizetype most) { m_mostResults = most; }

private:
    void walk(const QFileInfo &dir, const UniqueFileList::Key &key, int depth);
    // Without a pattern every file is wanted.
    bool matches(const QFileInfo &entry) const
    {
        return !m_pattern || m_pattern->match(entry.fileName()).hasMatch();
    }
    // Lists a folder that is not ignored (or brought back): its matches,
    // then its subfolders.
    void walkOpenFolder(const QFileInfo &dir, int depth);
    void walkAddmeEntriesIn(const FileIdentity &dir, int depth);
    // Counts a folder's entries against the walk's bound and the load's
    // budget; false, with the error said once, when they would take either
    // past its bound.
    bool withinEntryLimit(const QFileInfo &dir, qsizetype entries);
    // The entries the walk's bound and the load's budget have left.
    qsizetype roomForEntries() const;
    // Whether the walk may take `entry`, which may lead elsewhere (a link, an
    // addme entry): where it really is must lie in the project, the
    // application or the root. Said, naming it, when it may not.
    bool mayFollow(const QFileInfo &entry);
    // Whether `subdir` is a link to a folder that holds it: a loop, which
    // would walk what lies around the walk (every project beside this one)
    // once for each such link. Said, naming it; a folder already walked is
    // passed over before this is asked.
    bool leadsAboveItself(const QFileInfo &subdir);

    const ProjectInfo &m_project;
    bool m_filterActive;
    const QRegularExpression *m_pattern;
    bool m_wantFiles;
    const UniqueFileList &m_ignore;
    UniqueFileList &m_result;
    QueryAPIErrorList &m_errors;
    UniqueFileList &m_visited;
    const UniqueFileList m_roots;
    const qsizetype m_entryLimit;
    ProjectScanBudget *m_budget;
    WalkHomes m_homes;
    qsizetype m_listed = 0;
    qsizetype m_mostResults = std::numeric_limits<qsizetype>::max();
    bool m_stopped = false;
    // Made when the walk first meets an ignored folder.
    std::optional<AddmeByFolder> m_addmeByFolder;
    // The ignored folders whose addme entries the walk has taken.
    QSet<FileIdentity> m_ignoredMet;
};

void ProjectTreeWalk::walkRoot(const QFileInfo &root, int depth)
{
    const QString real = root.canonicalFilePath();
    if (real.isEmpty())
        return;
    if (isSystemFolder(real)) {
        m_errors.append(QueryAPIError(
            LoggingLevels::WARNING,
            searchText("%1: not searched, as it lies in a system folder ('%2')")
                .arg(withLineBreaksShown(root.absoluteFilePath()), withLineBreaksShown(real))));
        return;
    }
    m_homes.setRoot(real);
    walk(root, UniqueFileList::keyOf(root), depth);
}

void ProjectTreeWalk::walk(const QFileInfo &dir, const UniqueFileList::Key &key, int depth)
{
    // A folder that names no file (a dangling link) has nothing to list.
    if (m_stopped || !key.identity || m_visited.contains(key))
        return;
    if (depth < 0) {
        // Boards and request files lie near the top: a deep build tree is
        // left out, not a reason to fail.
        const QString message = searchText("%1: Directory depth limit exceeded")
                                    .arg(withLineBreaksShown(dir.absoluteFilePath()));
        m_errors.append(QueryAPIError(LoggingLevels::WARNING, message));
        qWarning().noquote() << message;
        return;
    }
    --depth;
    if (!m_ignore.contains(key) || m_project.addmeList().contains(key)) {
        m_visited.add(dir, key);
        walkOpenFolder(dir, depth);
    } else if (!m_ignoredMet.contains(*key.identity)) {
        // Met again through a link, it brings back nothing new: its entries
        // are not looked at once per name that leads to it.
        m_ignoredMet.insert(*key.identity);
        walkAddmeEntriesIn(*key.identity, depth);
    }
}

void ProjectTreeWalk::walkOpenFolder(const QFileInfo &dir, int depth)
{
    // A folder past what the walk and the load have left is refused before
    // it is listed: a huge one costs no more than the bound.
    const qsizetype room = roomForEntries();
    const qsizetype counted = walkedEntriesUpTo(dir.absoluteFilePath(), room);
    if (counted > room) {
        withinEntryLimit(dir, counted);
        return;
    }
    // One listing serves the matches and the descent.
    QFileInfoList entries = QDir(dir.absoluteFilePath()).entryInfoList(walkedEntries, QDir::Name | QDir::IgnoreCase);
    if (!withinEntryLimit(dir, entries.size()))
        return;
    // A link out of the project is neither a result nor walked.
    entries.removeIf([this](const QFileInfo &entry) { return entry.isSymLink() && !mayFollow(entry); });
    for (const QFileInfo &entry : entries) {
        const bool rightKind = m_wantFiles ? !entry.isDir() : entry.isDir();
        if (!rightKind || !matches(entry))
            continue;
        const UniqueFileList::Key key = UniqueFileList::keyOf(entry);
        if (!m_ignore.contains(key))
            m_result.add(entry, key);
        if (m_result.size() > m_mostResults) {
            m_stopped = true;
            return;
        }
    }
    for (const QFileInfo &subdir : entries) {
        if (!subdir.isDir() || m_project.ignoredDirNames().contains(subdir.fileName()))
            continue;
        if (m_filterActive && !isActiveDirectory(subdir, m_project))
            continue;
        const UniqueFileList::Key key = UniqueFileList::keyOf(subdir);
        if (!m_roots.contains(key) && !m_visited.contains(key) && !leadsAboveItself(subdir))
            walk(subdir, key, depth);
    }
}

bool ProjectTreeWalk::leadsAboveItself(const QFileInfo &subdir)
{
    if (!subdir.isSymLink())
        return false;
    const QString real = subdir.canonicalFilePath();
    if (!liesWithin(QFileInfo(subdir.absolutePath()).canonicalFilePath(), real))
        return false;
    m_errors.append(QueryAPIError(
        LoggingLevels::WARNING,
        searchText("%1: not searched, as it leads back to '%2', a folder holding it")
            .arg(withLineBreaksShown(subdir.absoluteFilePath()), withLineBreaksShown(real))));
    return true;
}

qsizetype ProjectTreeWalk::roomForEntries() const
{
    qsizetype room = m_entryLimit - m_listed;
    if (m_budget) {
        const qint64 left = m_budget->limit(ProjectScanBudget::Work::Entries)
                            - m_budget->taken(ProjectScanBudget::Work::Entries);
        room = qMin(room, qsizetype(qMax<qint64>(left, 0)));
    }
    return qMax<qsizetype>(room, 0);
}

bool ProjectTreeWalk::withinEntryLimit(const QFileInfo &dir, qsizetype entries)
{
    // The walk's own bound keeps one search from holding up the build; the
    // load's budget keeps the scans of all projects of a load together.
    const QString folder = withLineBreaksShown(dir.absoluteFilePath());
    if (entries > m_entryLimit - m_listed) {
        m_stopped = true;
        const QString message = entryLimitText().arg(folder, QString::number(m_entryLimit));
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, message));
        qWarning().noquote() << message;
        return false;
    }
    if (m_budget && !m_budget->take(ProjectScanBudget::Work::Entries, entries, folder, m_errors)) {
        m_stopped = true;
        return false;
    }
    m_listed += entries;
    return true;
}

bool ProjectTreeWalk::mayFollow(const QFileInfo &entry)
{
    const QString real = entry.canonicalFilePath();
    if (real.isEmpty())
        return false;
    const bool home = m_homes.hold(real);
    if (!home)
        m_errors.append(QueryAPIError(
            LoggingLevels::WARNING,
            searchText("%1: not searched, as it leads out of the project and application folders (to '%2')")
                .arg(withLineBreaksShown(entry.absoluteFilePath()), withLineBreaksShown(real))));
    return home;
}

// An ignored folder is not listed, but what the addme list names inside it is.
void ProjectTreeWalk::walkAddmeEntriesIn(const FileIdentity &dir, int depth)
{
    if (!m_addmeByFolder)
        m_addmeByFolder.emplace(m_project.addmeList());
    const QList<QFileInfo> wantedHere = m_addmeByFolder->below(dir);
    for (const QFileInfo &wanted : wantedHere) {
        if (!mayFollow(wanted))
            continue;
        if (wanted.isDir())
            walk(wanted, UniqueFileList::keyOf(wanted), depth);
        else if (m_wantFiles && matches(wanted))
            m_result.add(wanted);
    }
}

bool nameHasPrefix(const QString &name, QLatin1String prefix, QString &rest)
{
    if (!name.startsWith(prefix))
        return false;
    rest = name.mid(prefix.size());
    return true;
}

} // namespace

QString resolveProjectPath(const QString &text, const QDir &dir)
{
    return absolutePathFrom(dir, text);
}

QString enclosingFolder(const QString &path)
{
    if (path.size() <= 1)
        return {};
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

bool isInside(const QFileInfo &entry, const QFileInfo &directory)
{
    if (entry.isRelative() || directory.isRelative())
        return false;
    QString folder = QDir::fromNativeSeparators(directory.absoluteFilePath());
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return QDir::fromNativeSeparators(entry.absoluteFilePath()).startsWith(folder, Qt::CaseInsensitive);
}

bool isActiveDirectory(const QFileInfo &directory, const ProjectInfo &project)
{
    const QString name = directory.fileName();
    QString rest;
    if (nameHasPrefix(name, QLatin1String("TARGET_"), rest))
        return rest == project.target();
    if (nameHasPrefix(name, QLatin1String("TOOLCHAIN_"), rest))
        return rest == project.toolchain();
    if (nameHasPrefix(name, QLatin1String("COMPONENT_"), rest))
        return project.components().contains(rest);
    if (nameHasPrefix(name, QLatin1String("CONFIG_"), rest))
        return rest == project.config();
    return true;
}

UniqueFileList ProjectInfo::resolvePathList(const QStringList &texts) const
{
    UniqueFileList paths;
    for (const QString &text : texts) {
        if (text.isEmpty())
            continue;
        const QFileInfo entry(resolveProjectPath(text, m_projectDir));
        if (entry.exists())
            paths.add(entry);
    }
    return paths;
}

UniqueFileList ProjectInfo::allSearchRoots() const
{
    UniqueFileList roots = m_searchRoots;
    roots.addAll(m_requestDirs);
    return roots;
}

bool ProjectInfo::expandSearchReference(const QString &line, QString &output) const
{
    static const QString marker = QStringLiteral("$(SEARCH_");
    output.clear();
    const qsizetype start = line.indexOf(marker);
    if (start < 0) {
        output = line;
        return true;
    }
    const qsizetype nameStart = start + marker.size();
    const qsizetype close = line.indexOf(QLatin1Char(')'), nameStart);
    if (close < 0)
        return false;
    output = line.left(start) + requestPathByName(line.mid(nameStart, close - nameStart));
    if (!output.isEmpty() && close != line.size() - 1)
        output += line.mid(close + 1);
    return true;
}

// While the project is scanned, a walk charges the load's budget as well.
ProjectScanBudget *ProjectInfo::scanBudget() const
{
    return m_scanLoad ? &m_scanLoad->budget() : nullptr;
}

void ProjectInfo::scanTree(bool filterActive, const QFileInfo &dir, const UniqueFileList &ignore,
                           UniqueFileList &result, QueryAPIErrorList &errors, int depth, UniqueFileList &visited,
                           qsizetype entryLimit) const
{
    ProjectTreeWalk(*this, filterActive, nullptr, true, ignore, result, errors, visited, entryLimit, scanBudget())
        .walkRoot(dir, depth);
}

void ProjectInfo::searchTree(bool filterActive, const QRegularExpression &pattern, bool wantFiles, const QFileInfo &dir,
                             const UniqueFileList &ignore, UniqueFileList &result, QueryAPIErrorList &errors, int depth,
                             UniqueFileList &visited, qsizetype entryLimit) const
{
    ProjectTreeWalk(*this, filterActive, &pattern, wantFiles, ignore, result, errors, visited, entryLimit,
                    scanBudget())
        .walkRoot(dir, depth);
}

QList<QFileInfo> ProjectInfo::searchFrom(const QList<QFileInfo> &roots, bool filterActive,
                                         const QRegularExpression *pattern, bool wantFiles,
                                         const UniqueFileList &ignore, QueryAPIErrorList &errors,
                                         qsizetype mostFound) const
{
    UniqueFileList result;
    UniqueFileList visited;
    // One walk, so one bound for all the roots together.
    ProjectTreeWalk walk(*this, filterActive, pattern, wantFiles, ignore, result, errors, visited, m_searchEntryLimit,
                         scanBudget());
    walk.setMostResults(mostFound);
    for (const QFileInfo &root : roots)
        walk.walkRoot(root, searchDepth);
    return result.entries();
}

bool ProjectInfo::searchStoppedAtEntryLimit(const QueryAPIErrorList &errors) const
{
    // The folder comes first, its line breaks shown: the end is the walk's own.
    const QString stop = entryLimitText().arg(QString(), QString::number(m_searchEntryLimit));
    for (const QueryAPIError &error : errors) {
        if (QString::fromUtf8(error.what()).endsWith(stop))
            return true;
    }
    return false;
}

namespace {

UniqueFileList rootsOfSet(const ProjectInfo &project, int rootSet)
{
    switch (rootSet) {
    case ProjectInfo::AllRoots:
        return project.allSearchRoots();
    case ProjectInfo::SearchRoots:
        return project.searchRoots();
    case ProjectInfo::RequestDirs:
        return project.requestDirs();
    default:
        return {};
    }
}

} // namespace

QList<QFileInfo> ProjectInfo::allFiles(bool filterActive, int rootSet, QueryAPIErrorList &errors) const
{
    return searchFrom(rootsOfSet(*this, rootSet).entries(), filterActive, nullptr, true, m_ignoreList, errors);
}

QList<QFileInfo> ProjectInfo::searchEntries(bool filterActive, int rootSet, const QRegularExpression &pattern,
                                            bool wantFiles, const QString &within, QueryAPIErrorList &errors) const
{
    QList<QFileInfo> roots = rootsOfSet(*this, rootSet).entries();
    if (!within.isEmpty()) {
        const QFileInfo withinDir(within);
        roots.removeIf([&withinDir](const QFileInfo &root) { return !isInside(root, withinDir); });
    }
    return searchFrom(roots, filterActive, &pattern, wantFiles, m_ignoreList, errors);
}

QList<QFileInfo> ProjectInfo::findBspFiles(const QRegularExpression &pattern, QueryAPIErrorList &errors) const
{
    const std::shared_ptr<BspInstance> board = currentBspInstance();
    if (!board)
        return {};
    return searchFrom({QFileInfo(board->directory().absolutePath())}, true, &pattern, true, m_ignoreList, errors);
}

QList<QFileInfo> ProjectInfo::findProjectFiles(const QRegularExpression &pattern, QueryAPIErrorList &errors) const
{
    UniqueFileList ignore = m_ignoreList;
    // The board's tree is searched on its own.
    if (const std::shared_ptr<BspInstance> board = currentBspInstance())
        ignore.add(QFileInfo(board->directory().absolutePath()));
    return searchFrom({QFileInfo(m_projectDir.absolutePath())}, true, &pattern, true, ignore, errors);
}

QList<QFileInfo> ProjectInfo::findProjectDirectories(const QRegularExpression &pattern, QueryAPIErrorList &errors,
                                                     qsizetype mostFound) const
{
    return searchFrom({QFileInfo(m_projectDir.absolutePath())}, true, &pattern, false, m_ignoreList, errors, mostFound);
}

QList<QFileInfo> ProjectInfo::findBspsDirDirectories(const QRegularExpression &pattern, QueryAPIErrorList &errors,
                                                     qsizetype mostFound) const
{
    return searchFrom({QFileInfo(bspsDir().absolutePath())}, true, &pattern, false, m_ignoreList, errors, mostFound);
}

} // namespace varentek::lvx::lvxqueryapi
