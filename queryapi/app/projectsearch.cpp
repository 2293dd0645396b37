#include "queryapi/app/projectsearch.h"

#include "queryapi/app/bspinstance.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/filehelpers.h"
#include "queryapi/nativepath.h"
#include "queryapi/queryapierror.h"

#include <QCoreApplication>
#include <QtDebug>

namespace varentek::lvx::lvxqueryapi {

namespace {

// "<folder>: …", said when a walk stops at its entry bound.
QString entryLimitText()
{
    return QCoreApplication::translate("", "%1: Directory search limit of %2 entries exceeded");
}

// One walk over project trees: the arguments that stay the same all the way
// down, and the search roots taken once rather than per folder.
class ProjectTreeWalk
{
public:
    ProjectTreeWalk(const ProjectInfo &project, bool filterActive, const QRegularExpression *pattern, bool wantFiles,
                    const UniqueFileList &ignore, UniqueFileList &result, QueryAPIErrorList &errors,
                    UniqueFileList &visited, qsizetype entryLimit)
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
    {
    }

    void walk(const QFileInfo &dir, int depth);

private:
    // Without a pattern every file is wanted.
    bool matches(const QFileInfo &entry) const
    {
        return !m_pattern || m_pattern->match(entry.fileName()).hasMatch();
    }
    // Lists a folder that is not ignored (or brought back): its matches,
    // then its subfolders.
    void walkOpenFolder(const QFileInfo &dir, int depth);
    void walkAddmeEntriesIn(const QFileInfo &dir, int depth);
    // Counts a folder's entries against the walk's bound; false, with the
    // error said once, when they would take it past the bound.
    bool withinEntryLimit(const QFileInfo &dir, qsizetype entries);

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
    qsizetype m_listed = 0;
    bool m_stopped = false;
};

void ProjectTreeWalk::walk(const QFileInfo &dir, int depth)
{
    // Folders are remembered by where they really are, not by the path that
    // reached them: links to a parent folder or around a loop would otherwise
    // enter the same folders again and again. A folder whose real place is
    // unknown (a dangling link) has nothing to list.
    const QFileInfo real(dir.canonicalFilePath());
    if (m_stopped || real.filePath().isEmpty() || m_visited.contains(real))
        return;
    if (depth < 0) {
        const QString message = QCoreApplication::translate("", "%1: Directory depth limit exceeded")
                                    .arg(withLineBreaksShown(dir.absoluteFilePath()));
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, message));
        qWarning().noquote() << message;
        return;
    }
    --depth;
    const size_t key = UniqueFileList::keyOf(dir);
    if (!m_ignore.contains(dir, key) || m_project.addmeList().contains(dir, key)) {
        m_visited.add(real);
        walkOpenFolder(dir, depth);
    } else {
        walkAddmeEntriesIn(dir, depth);
    }
}

void ProjectTreeWalk::walkOpenFolder(const QFileInfo &dir, int depth)
{
    // One listing serves the matches and the descent; links are followed.
    const QFileInfoList entries = QDir(dir.absoluteFilePath())
                                      .entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                                                     QDir::Name | QDir::IgnoreCase);
    if (!withinEntryLimit(dir, entries.size()))
        return;
    for (const QFileInfo &entry : entries) {
        const bool rightKind = m_wantFiles ? !entry.isDir() : entry.isDir();
        if (!rightKind || !matches(entry))
            continue;
        const size_t key = UniqueFileList::keyOf(entry);
        if (!m_ignore.contains(entry, key))
            m_result.add(entry, key);
    }
    for (const QFileInfo &subdir : entries) {
        if (!subdir.isDir() || m_project.ignoredDirNames().contains(subdir.fileName()) || m_roots.contains(subdir))
            continue;
        if (!m_filterActive || isActiveDirectory(subdir, m_project))
            walk(subdir, depth);
    }
}

bool ProjectTreeWalk::withinEntryLimit(const QFileInfo &dir, qsizetype entries)
{
    // Links are followed, so a link to "/" or to a mount takes the walk over
    // the whole system, each folder once: the bound keeps that from holding
    // up every search, and what lies outside from filling the results.
    if (entries <= m_entryLimit - m_listed) {
        m_listed += entries;
        return true;
    }
    m_stopped = true;
    const QString message =
        entryLimitText().arg(withLineBreaksShown(dir.absoluteFilePath()), QString::number(m_entryLimit));
    m_errors.append(QueryAPIError(LoggingLevels::ERROR, message));
    qWarning().noquote() << message;
    return false;
}

// An ignored folder is not listed, but what the addme list names inside it is.
void ProjectTreeWalk::walkAddmeEntriesIn(const QFileInfo &dir, int depth)
{
    for (const QFileInfo &wanted : m_project.addmeList()) {
        if (!isInside(wanted, dir))
            continue;
        if (wanted.isDir())
            walk(wanted, depth);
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

void ProjectInfo::scanTree(bool filterActive, const QFileInfo &dir, const UniqueFileList &ignore,
                           UniqueFileList &result, QueryAPIErrorList &errors, int depth, UniqueFileList &visited,
                           qsizetype entryLimit) const
{
    ProjectTreeWalk(*this, filterActive, nullptr, true, ignore, result, errors, visited, entryLimit).walk(dir, depth);
}

void ProjectInfo::searchTree(bool filterActive, const QRegularExpression &pattern, bool wantFiles, const QFileInfo &dir,
                             const UniqueFileList &ignore, UniqueFileList &result, QueryAPIErrorList &errors, int depth,
                             UniqueFileList &visited, qsizetype entryLimit) const
{
    ProjectTreeWalk(*this, filterActive, &pattern, wantFiles, ignore, result, errors, visited, entryLimit)
        .walk(dir, depth);
}

QList<QFileInfo> ProjectInfo::searchFrom(const QList<QFileInfo> &roots, bool filterActive,
                                         const QRegularExpression *pattern, bool wantFiles,
                                         const UniqueFileList &ignore, QueryAPIErrorList &errors) const
{
    UniqueFileList result;
    UniqueFileList visited;
    // One walk, so one bound for all the roots together.
    ProjectTreeWalk walk(*this, filterActive, pattern, wantFiles, ignore, result, errors, visited, m_searchEntryLimit);
    for (const QFileInfo &root : roots)
        walk.walk(root, searchDepth);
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

QList<QFileInfo> ProjectInfo::findProjectDirectories(const QRegularExpression &pattern,
                                                     QueryAPIErrorList &errors) const
{
    return searchFrom({QFileInfo(m_projectDir.absolutePath())}, true, &pattern, false, m_ignoreList, errors);
}

QList<QFileInfo> ProjectInfo::findBspsDirDirectories(const QRegularExpression &pattern,
                                                     QueryAPIErrorList &errors) const
{
    return searchFrom({QFileInfo(bspsDir().absolutePath())}, true, &pattern, false, m_ignoreList, errors);
}

} // namespace varentek::lvx::lvxqueryapi
