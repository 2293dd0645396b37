#include "queryapi/app/appprojectdataset.h"
#include "queryapi/app/assetrequestfiles.h"
#include "queryapi/app/bspinstance.h"
#include "queryapi/app/ignorerules.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/app/projectscanload.h"
#include "queryapi/app/projectsearch.h"
#include "queryapi/contentlocations.h"
#include "queryapi/contentpathcheck.h"
#include "queryapi/environment/directorychecks.h"
#include "queryapi/nativepath.h"
#include "queryapi/outsidetreesteps.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/assetinstance.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>
#include <set>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString projectScanText(const char *text)
{
    return QCoreApplication::translate("", text);
}

// Set: request files are searched for anywhere below the project, and boards
// in every search root, as older build systems laid projects out.
bool searchBackwardCompatible()
{
    return !qEnvironmentVariableIsEmpty("LVX_SEARCH_BACKWARD_COMPAT");
}

// Adds the rules of the ignore file `path` to `ignore`, unless the project
// took that file already under another name. False once the load's budget
// is spent.
bool takeIgnoreFile(const ProjectInfo &project, const QString &path,
                    std::set<std::shared_ptr<IgnoreFileRules>> &taken, UniqueFileList &ignore,
                    QueryAPIErrorList &errors)
{
    const std::shared_ptr<IgnoreFileRules> rules = project.scanLoad().ignoreFile(path);
    if (!taken.insert(rules).second)
        return true;
    if (!project.scanLoad().takeIgnoreFile(*rules, path, errors))
        return false;
    rules->addTo(project, path, ignore, errors);
    return true;
}

} // namespace

bool ProjectInfo::createDepsDir(QueryAPIErrorList &errors, const QStringList &searchPaths,
                                const QStringList &ignorePaths)
{
    m_searchPaths = searchPaths;
    m_ignorePaths = ignorePaths;
    const QString deps = depsDir().absolutePath();
    // Made through the project's handle where it lies in the project.
    if (!QFileInfo(deps).isDir()
        && !makeFoldersInTree(writeTreeOfFolder(projectDir().absolutePath(), deps), deps).ok()) {
        errors.append(QueryAPIError(LoggingLevels::ERROR, projectScanText("unable to create 'deps' folder")));
        return false;
    }
    if (!m_scanLoad)
        m_scanLoad = std::make_shared<ProjectScanLoad>();
    return scanWithinLoad(errors);
}

// A rescan is a load of its own: its budget starts again, and files changed
// since are read anew.
bool ProjectInfo::rescan(QueryAPIErrorList &errors)
{
    m_scanLoad = std::make_shared<ProjectScanLoad>();
    return scanWithinLoad(errors);
}

// The load is let go with the scan: the searches made later for the build
// charge no load, and what the load read is not held for the project's life.
bool ProjectInfo::scanWithinLoad(QueryAPIErrorList &errors)
{
    resetScanLists();
    const bool scanned = scan(errors);
    m_scanLoad.reset();
    return scanned;
}

// Every scan starts from nothing: a conflict the user has resolved since, or
// a request file that lost one, must not outlive the files that caused it.
void ProjectInfo::resetScanLists()
{
    m_requestDirs.clear();
    m_searchRoots.clear();
    m_ignoreList.clear();
    m_addmeList.clear();
    m_stopAtList.clear();
    m_requests.clear();
    m_bspInstances.clear();
    m_bspFolders.clear();
    m_assetInstances.clear();
    m_missingRequests.clear();
    m_conflictingAssets.clear();
    m_obsoleteRequestFiles.clear();
}

bool ProjectInfo::scan(QueryAPIErrorList &errors)
{
    if (!collectAssetRequests(errors))
        return false;

    m_requestDirs.clear();
    m_searchRoots.clear();
    if (m_applicationKind == 2 && !m_isApplicationDir)
        m_searchRoots.add(QFileInfo(QDir::cleanPath(m_projectDir.absolutePath() + QStringLiteral("/../bsps"))));
    if (m_appPath.isEmpty())
        m_searchRoots.add(QFileInfo(m_projectDir.absolutePath()));
    else if (QFileInfo::exists(m_appPath))
        m_searchRoots.add(QFileInfo(m_appPath));
    m_searchRoots.addAll(resolvePathList(m_searchPaths));
    collectRequestDirs();

    m_ignoreList = resolvePathList(m_ignorePaths);
    if (!readRootIgnoreFiles(allSearchRoots(), m_ignoreList, errors))
        return false;
    if (!loadBspInstances(errors) || !loadAssetInstances(errors))
        return false;

    // The board's own ignore rules keep their messages to themselves; the
    // ignore files of the roots were read and reported above.
    QueryAPIErrorList boardRuleErrors;
    readBspIgnoreRules(m_ignoreList, boardRuleErrors);
    // A load past its budget is refused whichever step met the bound, this
    // project's or an earlier one's: what lay past it was never looked at.
    const ProjectScanBudget &budget = m_scanLoad->budget();
    if (budget.isSpent()) {
        errors.append(QueryAPIError(LoggingLevels::ERROR, budget.refusal()));
        return false;
    }

    filterAddmeList(errors);
    return true;
}

bool ProjectInfo::collectAssetRequests(QueryAPIErrorList &errors)
{
    QList<QFileInfo> files;
    const ProjectScanBudget &budget = scanLoad().budget();
    if (!searchBackwardCompatible()) {
        const qsizetype room = qsizetype(qMax<qint64>(
            budget.limit(ProjectScanBudget::Work::Requests) - budget.taken(ProjectScanBudget::Work::Requests), 0));
        std::optional<QList<QFileInfo>> listed = listRequestFiles(room);
        // More than the load has left: the take says so.
        if (!listed) {
            scanLoad().budget().take(ProjectScanBudget::Work::Requests, room + 1, m_projectDir.absolutePath(),
                                     errors);
            return false;
        }
        files = std::move(*listed);
    } else {
        static const QRegularExpression requestFileName(QStringLiteral(".*\\.lvx$"));
        QueryAPIErrorList searchErrors;
        UniqueFileList found;
        UniqueFileList visited;
        searchTree(false, requestFileName, true, QFileInfo(m_projectDir.absolutePath()), UniqueFileList(), found,
                   searchErrors, searchDepth, visited);
        // Warnings (a deep folder, a link leading out) are passed on; the
        // request files found are all there are within the bounds.
        errors.append(searchErrors);
        if (searchErrors.errorCount() > 0)
            return false;
        files = found.entries();
    }
    if (!scanLoad().budget().take(ProjectScanBudget::Work::Requests, files.size(), m_projectDir.absolutePath(),
                                  errors))
        return false;

    bool allRead = true;
    for (const QFileInfo &file : files) {
        const AssetRequestPtr request = readRequestFile(file.filePath(), errors);
        if (request)
            addRequest(request);
        else
            allRead = false;
    }
    for (const QString &name : m_conflictingAssets)
        errors.append(QueryAPIError(
            LoggingLevels::ERROR,
            projectScanText("Found conflicting asset '%1' in several .lvx files. All '%1' assets will be discarded.")
                .arg(name)));
    return allRead;
}

// Settles a second request for the same repository by the direct flags: a
// direct request beats an indirect one, two of the same kind cancel out.
void ProjectInfo::addRequest(const AssetRequestPtr &request)
{
    const QString &name = request->repoName();
    const auto old = std::find_if(m_requests.begin(), m_requests.end(), [&name](const AssetRequestPtr &earlier) {
        return !name.isEmpty() && earlier->repoName() == name;
    });
    if (old == m_requests.end()) {
        if (m_conflictingAssets.count(name) == 0)
            m_requests.append(request);
        return;
    }

    const AssetRequestPtr previous = *old;
    const bool previousDirect = previous->dependencyType();
    const bool newDirect = request->dependencyType();
    if (previousDirect == newDirect) {
        m_requests.erase(old);
        m_conflictingAssets.insert(name);
        if (!newDirect) {
            m_obsoleteRequestFiles.append(QFileInfo(previous->sourceFile()));
            m_obsoleteRequestFiles.append(QFileInfo(request->sourceFile()));
        }
    } else if (newDirect) {
        m_requests.erase(old);
        m_requests.append(request);
        m_obsoleteRequestFiles.append(QFileInfo(previous->sourceFile()));
    } else {
        m_obsoleteRequestFiles.append(QFileInfo(request->sourceFile()));
    }
}

// Each folder's request files are counted by name before it is listed, so
// that one holding more than a load has left costs no more than that.
std::optional<QList<QFileInfo>> ProjectInfo::listRequestFiles(qsizetype room) const
{
    static const QStringList requestFiles{QStringLiteral("*.lvx")};
    // A folder named twice (deps and libs at the same place) gives its files once.
    UniqueFileList files;
    for (const QDir &folder : {depsDir(), libsDir()}) {
        qsizetype counted = 0;
        for (QDirIterator file(folder.absolutePath(), requestFiles, QDir::Files | QDir::CaseSensitive);
             counted <= room && file.hasNext(); file.next())
            ++counted;
        if (counted > room)
            return std::nullopt;
        const QFileInfoList entries
            = QDir(folder.absolutePath()).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo &entry : entries) {
            if (entry.suffix() == QLatin1String("lvx"))
                files.add(entry);
        }
    }
    return files.entries();
}

AssetRequestPtr ProjectInfo::readRequestFile(const QString &path, QueryAPIErrorList &errors) const
{
    const bool direct
        = QDir(QFileInfo(path).absolutePath()) != libsDir() && !path.endsWith(QLatin1String(".lvxx"));
    return readLvxFile(path, direct, errors);
}

void ProjectInfo::collectRequestDirs()
{
    const QString currentBoard = boardFolderPrefix() + m_target;
    for (const bool localPass : {true, false}) {
        for (const AssetRequestPtr &request : m_requests) {
            if ((request->locationKind() == LocalLocation) != localPass)
                continue;
            const QString &name = request->repoName();
            if (name.startsWith(boardFolderPrefix()) && name != currentBoard)
                continue;
            const QFileInfo dir(assetPath(*request));
            if (!dir.filePath().isEmpty() && dir.isDir())
                m_requestDirs.add(dir);
        }
    }
}

// A folder named by several roots (its spellings, links to it) gives its
// ignore file once.
bool ProjectInfo::readRootIgnoreFiles(const UniqueFileList &roots, UniqueFileList &ignore,
                                      QueryAPIErrorList &errors) const
{
    QueryAPIErrorList ignoreFileErrors;
    std::set<std::shared_ptr<IgnoreFileRules>> taken;
    for (const QFileInfo &root : roots) {
        if (!root.isDir())
            continue;
        const QFileInfo ignoreFile(root.absoluteFilePath() + QLatin1Char('/') + QLatin1String(ignoreFileName));
        if (ignoreFile.isFile()
            && !takeIgnoreFile(*this, ignoreFile.absoluteFilePath(), taken, ignore, ignoreFileErrors))
            break;
    }
    if (ignoreFileErrors.isEmpty())
        return true;
    errors.append(ignoreFileErrors);
    return false;
}

bool ProjectInfo::loadBspInstances(QueryAPIErrorList &errors)
{
    bool allAdded = true;
    for (const QFileInfo &root : allSearchRoots()) {
        if (!root.isDir())
            continue;
        const QString parentName = QFileInfo(root.absolutePath()).fileName();
        const bool board = (parentName.startsWith(boardFolderPrefix()) && isBspVersionDirectory(root))
                           || (root.fileName().startsWith(boardFolderPrefix())
                               && isBspDirectory(root, root.fileName().mid(boardFolderPrefix().size())));
        if (board && !hasBspInstanceAt(root.absoluteFilePath()))
            allAdded = takeBoardFolder(root, errors) && addBspInstance(root, errors) && allAdded;
    }

    // The pattern finds "TARGET_" anywhere in a name.
    static const QRegularExpression boardFolderName(QStringLiteral("TARGET_.*"));
    QueryAPIErrorList searchErrors;
    QList<QFileInfo> found;
    if (!searchBackwardCompatible()) {
        // Every board folder found is charged: the searches stop at one past
        // what the load has left, so that a tree of more holds no more.
        const qsizetype room = boardFoldersLeft();
        found = findProjectDirectories(boardFolderName, searchErrors, room);
        if (found.size() <= room)
            found.append(findBspsDirDirectories(boardFolderName, searchErrors, room - found.size()));
    } else {
        found = searchEntries(true, AllRoots, boardFolderName, false, QString(), searchErrors);
    }
    // Its warnings (a deep folder, a link leading out) are the user's to see.
    errors.append(searchErrors);
    if (searchErrors.errorCount() > 0)
        return false;

    for (const QFileInfo &dir : found) {
        if (!takeBoardFolder(dir, errors))
            return false;
        if (isBspDirectory(dir, dir.fileName().mid(boardFolderPrefix().size())))
            allAdded = addBspInstance(dir, errors) && allAdded;
    }
    return allAdded;
}

qsizetype ProjectInfo::boardFoldersLeft() const
{
    if (!m_scanLoad)
        return std::numeric_limits<qsizetype>::max();
    const ProjectScanBudget &budget = m_scanLoad->budget();
    return qsizetype(qMax<qint64>(budget.limit(ProjectScanBudget::Work::BoardFolders)
                                      - budget.taken(ProjectScanBudget::Work::BoardFolders),
                                  0));
}

bool ProjectInfo::takeBoardFolder(const QFileInfo &path, QueryAPIErrorList &errors)
{
    return !m_scanLoad
           || m_scanLoad->budget().take(ProjectScanBudget::Work::BoardFolders, 1,
                                        withLineBreaksShown(path.absoluteFilePath()), errors);
}

bool ProjectInfo::addBspInstance(const QFileInfo &path, QueryAPIErrorList &errors)
{
    if (hasBspInstanceAt(path.absoluteFilePath()))
        return true;
    const std::shared_ptr<BspInstance> board = BspInstance::fromDirectory(errors, QDir(path.absoluteFilePath()));
    if (!board)
        return false;
    if (m_conflictingAssets.count(boardFolderPrefix() + board->name()) == 0) {
        m_bspInstances.append(board);
        m_bspFolders.add(path);
    }
    return true;
}

// Each request gets an instance of its own, at its own path; a folder that
// several requests reach is read once per load, and its messages and opt
// lists count once per project.
bool ProjectInfo::loadAssetInstances(QueryAPIErrorList &errors)
{
    bool allLoaded = true;
    std::set<std::shared_ptr<const AssetFolderRead>> taken;
    for (const AssetRequestPtr &request : m_requests) {
        const QString path = assetPath(*request);
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            m_missingRequests.append(request);
            continue;
        }
        const std::shared_ptr<const AssetFolderRead> folder = scanLoad().assetFolder(path, errors);
        if (!folder)
            return false;
        const bool first = taken.insert(folder).second;
        if (first)
            errors.append(folder->messages);
        if (!folder->asset) {
            allLoaded = false;
            m_missingRequests.append(request);
            continue;
        }
        if (first) {
            const std::shared_ptr<const OptPaths> opt
                = scanLoad().takeOptPaths(path, folder->asset->property(QStringLiteral("opt")), errors);
            if (!opt)
                return false;
            const OptLists lists = opt->from(QDir(path));
            m_stopAtList.addAll(lists.stopAt);
            m_ignoreList.addAll(lists.ignore);
            m_addmeList.addAll(lists.addme);
            if (!lists.ignore.isEmpty() && QFileInfo::exists(path + QLatin1Char('/') + QLatin1String(ignoreFileName)))
                errors.append(QueryAPIError(LoggingLevels::WARNING,
                                            projectScanText("%1: .zvignore should not be used with opt.ignore")
                                                .arg(path)));
        }
        m_assetInstances.append(folder->asset->copyAt(QDir(path)));
    }
    return allLoaded;
}

void ProjectInfo::readBspIgnoreRules(UniqueFileList &ignore, QueryAPIErrorList &errors)
{
    static const QRegularExpression ignoreFilePattern(QStringLiteral("\\.zvignore"));
    std::set<std::shared_ptr<IgnoreFileRules>> taken;
    for (const QFileInfo &file : findBspFiles(ignoreFilePattern, errors)) {
        if (!takeIgnoreFile(*this, file.absoluteFilePath(), taken, ignore, errors))
            return;
    }

    // A board that is one of the project's assets had its opt lists read
    // with the assets; its props.json was read with the board.
    const std::shared_ptr<BspInstance> board = currentBspInstance();
    if (!board || requestForDir(board->directory()))
        return;
    const std::shared_ptr<const OptPaths> opt
        = scanLoad().takeOptPaths(board->directory().absolutePath(), board->property(QStringLiteral("opt")), errors);
    if (!opt)
        return;
    const OptLists lists = opt->from(board->directory());
    m_stopAtList.addAll(lists.stopAt);
    ignore.addAll(lists.ignore);
    m_addmeList.addAll(lists.addme);
}

void ProjectInfo::filterAddmeList(QueryAPIErrorList &errors)
{
    // Each entry's folders, from its own up, looked up in the ignore list:
    // as many lookups as the path is deep, however long the lists. A folder
    // that several entries share is looked up once.
    QHash<QString, bool> folderIgnored;
    const auto isIgnoredFolder = [this, &folderIgnored](const QString &folder) {
        auto known = folderIgnored.constFind(folder);
        if (known == folderIgnored.cend())
            known = folderIgnored.insert(folder, m_ignoreList.contains(QFileInfo(folder)));
        return *known;
    };
    UniqueFileList kept;
    for (const QFileInfo &entry : m_addmeList) {
        bool inIgnored = m_ignoreList.contains(entry);
        for (QString folder = enclosingFolder(entry.absoluteFilePath()); !inIgnored && !folder.isEmpty();
             folder = enclosingFolder(folder))
            inIgnored = isIgnoredFolder(folder);
        if (inIgnored)
            kept.add(entry);
        else
            errors.append(QueryAPIError(LoggingLevels::DEBUG,
                                        projectScanText("addme path has no effect: %1").arg(entry.filePath())));
    }
    m_addmeList = kept;
}

} // namespace varentek::lvx::lvxqueryapi
