/*
 * Finds the device database folder and the device support library folders that belong to a path. A
 * path without a board folder gets the manifest's default database; a board of kind BspComplete is
 * searched through its request files, then through the dependencies of its support libraries, then
 * the default; a board of another kind is looked up in the manifest by name and version. The
 * result is a DeviceLibraryPaths whose parts stay unset when nothing is found, while the findings
 * go to the error list and the logger.
 */
#include "queryapi/environment/devicelibrarydiscovery.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/app/assetrequestfiles.h"
#include "queryapi/app/bspinstance.h"
#include "queryapi/app/latestlockmgr.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/environment/envtext.h"
#include "queryapi/filehelpers.h"
#include "queryapi/logger.h"
#include "queryapi/manifestdb/libgroup.h"
#include "queryapi/manifestdb/libitem.h"
#include "queryapi/manifestdb/manifestdb.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/assetinstance.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <optional>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString libraryKindName(int kind)
{
    switch (kind) {
    case deviceDbLibraryKind:
        return QStringLiteral("DeviceDb");
    case deviceSupportLibraryKind:
        return QStringLiteral("device support library");
    default:
        return QStringLiteral("<unknown>");
    }
}

QString joinedFiles(const QStringList &files)
{
    return files.join(QLatin1Char(','));
}

// The assets one search asks about: those the application's projects hold,
// read when it loaded, else read from disk, each folder once. A search goes
// over every request of a project, and many requests (of every project) may
// name one large props.json.
class SearchedAssets
{
public:
    SearchedAssets(const std::shared_ptr<AppInfo> &app, QueryAPIErrorList &errors)
        : m_app(app)
        , m_errors(errors)
    {
    }

    // Null when the folder's asset does not read.
    std::shared_ptr<const AssetInstance> at(const QString &dir)
    {
        // The index is built at the first lookup, so a search settled by the manifest alone never
        // walks the projects.
        if (!m_indexed)
            indexLoadedAssets();
        // The match is by absolute path text; a folder unknown here gives null and goes on to the
        // disk read.
        if (auto loaded = m_loaded.value(QDir(dir).absolutePath()))
            return loaded;
        // Keyed by identity and not by path, so that two spellings of one folder share one read. A
        // folder without an identity has no key to be stored under and is read at each request.
        const std::optional<FileIdentity> identity = fileIdentity(dir);
        if (identity && m_read.contains(*identity))
            return m_read.value(*identity);
        std::shared_ptr<const AssetInstance> asset = makeAssetInstance(m_errors, QDir(dir));
        // A failed read is stored as null too. The lookup above tests with contains, so such a
        // folder is not tried again and its errors are not appended a second time.
        if (identity)
            m_read.insert(*identity, asset);
        return asset;
    }

private:
    // By the folder each was loaded from: another name of it is read again.
    void indexLoadedAssets()
    {
        m_indexed = true;
        if (!m_app)
            return;
        for (const std::shared_ptr<ProjectInfo> &project : m_app->projects()) {
            for (const std::shared_ptr<AssetInstance> &asset : project->assetInstances())
                m_loaded.insert(asset->directory().absolutePath(), asset);
        }
    }

    std::shared_ptr<AppInfo> m_app;
    QueryAPIErrorList &m_errors;
    bool m_indexed = false;
    QHash<QString, std::shared_ptr<const AssetInstance>> m_loaded;
    QHash<FileIdentity, std::shared_ptr<const AssetInstance>> m_read;
};

} // namespace

// Accepts two forms of the property, "key": true and "key": {"enabled": true}. Everything else
// counts as off, including a missing key, the number 1, the text "true" and an object whose
// "enabled" is not a boolean.
bool assetCapabilityEnabled(const AssetInstance &asset, const QString &key)
{
    if (!asset.hasProperty(key))
        return false;
    const QJsonValue value = asset.property(key);
    if (value.isBool())
        return value.toBool();
    if (!value.isObject())
        return false;
    const QJsonValue enabled = value.toObject().value(QStringLiteral("enabled"));
    return enabled.isBool() && enabled.toBool();
}

// The database and the application may each be null: without a database the manifest lookups are
// skipped, and without an application no asset is looked up on disk.
DeviceLibraryDiscovery::DeviceLibraryDiscovery(QueryAPIErrorList &errors, Logger &logger,
                                               std::shared_ptr<ManifestDb> db, std::shared_ptr<AppInfo> app,
                                               const QDir &globalDir)
    : m_errors(errors)
    , m_logger(logger)
    , m_db(std::move(db))
    , m_app(std::move(app))
    , m_globalDir(globalDir)
{
}

void DeviceLibraryDiscovery::log(LoggingLevels level, const QString &text)
{
    m_logger.writeMessage(level, 0, text);
}

// The arguments stand for the project, libs, shared and global folders, in the order
// collectAssetRequests passes them. No project takes part here, so the global folder also serves
// as the libs and shared ones, and the project folder is a default QDir, the current directory.
QString DeviceLibraryDiscovery::globalPath(const AssetRequest &request) const
{
    return request.resolvePath(QDir(), m_globalDir, m_globalDir, m_globalDir);
}

DeviceLibraryPaths DeviceLibraryDiscovery::searchFrom(const QString &path)
{
    DeviceLibraryPaths paths;
    const QString bspDir = bspDirectoryFromPath(path);
    if (bspDir.isEmpty()) {
        if (const std::shared_ptr<LibItem> item = findDefaultDeviceDb())
            paths.setDeviceDbDir(globalPath(*AssetRequest::fromItem(*item, GlobalLocation, true)));
        return paths;
    }
    const std::shared_ptr<BspInstance> bsp = BspInstance::fromDirectory(m_errors, QDir(bspDir));
    // A board folder that gives no instance ends with empty paths; the manifest's default is not
    // used in its place.
    if (!bsp)
        return paths;
    return bsp->kind() == BspComplete ? findDeviceDbInDependencies(*bsp) : findDeviceSupportLibOfBsp(*bsp);
}

// Each group offers one preferred item, the items are split into early access and others, and the
// first of the sorted pool is chosen. Null when there is no database, no group of this kind or no
// usable item; only the missing groups are reported as an error.
std::shared_ptr<LibItem> DeviceLibraryDiscovery::findDefaultDeviceDb()
{
    if (!m_db)
        return {};
    const QList<std::shared_ptr<LibGroup>> groups = m_db->libGroupsOfType(deviceDbLibraryKind);
    if (groups.isEmpty()) {
        const QString text = envText("No DeviceDb assets were found in the Manifest Database.");
        m_errors.append(QueryAPIError(LoggingLevels::ERROR, text));
        log(LoggingLevels::ERROR, text);
        return {};
    }

    ManifestItemList earlyAccess;
    ManifestItemList others;
    for (const std::shared_ptr<LibGroup> &group : groups) {
        const ManifestItemPtr item =
            group->preferredItem(ManifestGroup::PreferEarlyAccess | ManifestGroup::SkipLatestTags);
        // A group whose preferred item is not a library item adds nothing to either pool.
        if (!toLibItem(item))
            continue;
        (item->sourceKind() == ManifestSource::EarlyAccessPack ? earlyAccess : others).append(item);
    }
    // The pools are never mixed: with one early access item and three others, the three are not
    // even sorted, however new they are.
    const bool fromEarlyAccess = !earlyAccess.isEmpty();
    const ManifestItemList candidates = sortManifestItems(fromEarlyAccess ? earlyAccess : others);
    if (candidates.isEmpty())
        return {};
    const std::shared_ptr<LibItem> chosen = toLibItem(candidates.first());
    const QString text = (fromEarlyAccess ? envText("Using DeviceDb '%1 %2' from an early access pack.")
                                          : envText("Using DeviceDb '%1 %2' from the Manifest Database."))
                             .arg(chosen->name(), chosen->commit());
    m_errors.append(QueryAPIError(LoggingLevels::INFO, text));
    log(LoggingLevels::ERROR, text);
    return chosen;
}

// Goes through the files in order and keeps each request that names an asset of the wanted kind.
// The manifest is asked first and its answer is final for the libraries it knows; for the rest the
// asset's folder on disk decides, by `key`. Duplicates are kept, so callers must expect equal
// requests.
AssetRequestList DeviceLibraryDiscovery::collectAssetRequests(const QStringList &files, int kind, const QString &key)
{
    AssetRequestList collected;
    SearchedAssets assets(m_app, m_errors);
    for (const QString &file : files) {
        const AssetRequestPtr request = readLvxFile(file, true, m_errors);
        if (!request)
            continue;

        if (m_db) {
            const ManifestGroupPtr group = m_db->groupByRepoName(request->repoName());
            const ManifestItemPtr item = group ? group->itemByCommit(request->commit()) : ManifestItemPtr();
            if (const std::shared_ptr<LibItem> library = toLibItem(item)) {
                if (library->libType() == kind) {
                    collected.append(request);
                    reportFoundAsset(file, *request, kind);
                }
                // This stands outside the kind test on purpose of order: a library the manifest
                // knows under another kind is settled as no match and must not reach the disk
                // check below. An unknown commit or an item that is no library does go on.
                continue;
            }
        }

        const ProjectInfoList projects = m_app ? m_app->projects() : ProjectInfoList();
        if (projects.isEmpty())
            continue;
        // Only the first project's folders are used to resolve the request, whatever the number of
        // projects.
        const ProjectInfo &project = *projects.first();
        const QString dir =
            request->resolvePath(project.projectDir(), project.libsDir(), project.sharedDir(), project.globalDir());
        if (dir.isEmpty())
            continue;
        // Without a props.json no capability can be read, so devicesupport.xml alone is enough
        // here, and neither `kind` nor `key` is consulted.
        if (QFileInfo(QDir(dir), QStringLiteral("devicesupport.xml")).exists()
            && !QFileInfo(QDir(dir), QStringLiteral("props.json")).exists()) {
            collected.append(request);
            reportFoundAsset(file, *request, kind);
            continue;
        }
        // From here on the asset's own properties decide: the request is kept only when the asset
        // reads and has the capability `key` switched on.
        const std::shared_ptr<const AssetInstance> asset = assets.at(dir);
        if (asset && assetCapabilityEnabled(*asset, key))
            collected.append(request);
    }
    return collected;
}

void DeviceLibraryDiscovery::reportFoundAsset(const QString &file, const AssetRequest &request, int kind)
{
    m_errors.append(QueryAPIError(LoggingLevels::INFO, envText("Found %1 (%2,%3) in %4")
                                                           .arg(libraryKindName(kind), request.repoName(),
                                                                request.commit(), file)));
}

// The first request in file order wins. Equal requests from several files pass silently; a
// differing one adds an error entry but does not change the choice. Null when nothing matches.
AssetRequestPtr DeviceLibraryDiscovery::findDeviceDbInAssetFiles(const QStringList &files)
{
    const AssetRequestList found = collectAssetRequests(files, deviceDbLibraryKind, QStringLiteral("devicedb"));
    if (found.isEmpty()) {
        log(LoggingLevels::ERROR,
            envText("No DeviceDb found when searching the LVX/LVXX files (%1).").arg(joinedFiles(files)));
        return {};
    }
    const AssetRequestPtr &first = found.first();
    for (const AssetRequestPtr &other : found) {
        if (!(*other == *first)) {
            m_errors.append(QueryAPIError(
                LoggingLevels::ERROR, envText("Multiple LVX/LVXX files refered to a DeviceDb. Using '%1 version %2'.")
                                          .arg(first->repoName(), first->commit())));
            // One differing request is enough for the message, so three different databases still
            // give one entry.
            break;
        }
    }
    return first;
}

// Unlike the database search this returns every match in file order, since a board may use several
// support libraries.
AssetRequestList DeviceLibraryDiscovery::findDeviceSupportLibsInAssetFiles(const QStringList &files)
{
    const AssetRequestList found =
        collectAssetRequests(files, deviceSupportLibraryKind, QStringLiteral("configurator_support"));
    if (found.isEmpty())
        log(LoggingLevels::ERROR,
            envText("No DSL assets found when searching the LVX/LVXX files (%1).").arg(joinedFiles(files)));
    return found;
}

// Walks the dependencies breadth first, each repository and commit pair once. If A needs B and C,
// B needs D and D needs A again, the result is B, C, D. Two commits of one repository are
// different pairs and are both listed.
AssetRequestList DeviceLibraryDiscovery::allDependencies(const AssetRequest &request)
{
    AssetRequestList result;
    if (!m_db)
        return result;
    // The request itself is marked as seen at the start, which keeps it out of the result and ends
    // a cycle that leads back to it.
    QSet<ItemKeyPair> seen{{request.repoName(), request.commit()}};
    AssetRequestList pending = request.resolveDependencies(m_db, m_errors);
    while (!pending.isEmpty()) {
        const AssetRequestPtr dependency = pending.takeFirst();
        const ItemKeyPair key(dependency->repoName(), dependency->commit());
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append(dependency);
        pending.append(dependency->resolveDependencies(m_db, m_errors));
    }
    return result;
}

// Each place is searched for a database only when the earlier ones gave none. The support
// libraries are collected from the request files in any case, because their folders belong to the
// result whether or not a database is found.
DeviceLibraryPaths DeviceLibraryDiscovery::findDeviceDbInDependencies(const BspInstance &bsp)
{
    DeviceLibraryPaths paths;
    const QStringList files = bsp.requestFiles();
    const AssetRequestList libraries = findDeviceSupportLibsInAssetFiles(files);
    AssetRequestList candidates;
    if (const AssetRequestPtr candidate = findDeviceDbInAssetFiles(files))
        candidates.append(candidate);

    if (candidates.isEmpty() && m_db) {
        const std::shared_ptr<LatestLockMgr> locks = LatestLockMgr::createInMemory(m_db, m_errors);
        for (const AssetRequestPtr &library : libraries) {
            for (const AssetRequestPtr &dependency : allDependencies(*library)) {
                const std::shared_ptr<LibItem> item = toLibItem(dependency->manifestItem(*m_db));
                if (!item || item->libType() != deviceDbLibraryKind)
                    continue;
                // The locked request, not the dependency as written, becomes the candidate, so the
                // comparison of candidates further down works on locked versions.
                const AssetRequestPtr locked = locks->latestLock(dependency, true);
                candidates.append(locked);
                m_errors.append(QueryAPIError(LoggingLevels::INFO,
                                              envText("Found DeviceDb (%1,%2) as a dependency of %3,%4")
                                                  .arg(locked->repoName(), locked->commit(), library->repoName(),
                                                       library->commit())));
            }
        }
    }
    // Also reached without a database, where findDefaultDeviceDb returns null and the list stays
    // empty.
    if (candidates.isEmpty()) {
        if (const std::shared_ptr<LibItem> item = findDefaultDeviceDb())
            candidates.append(AssetRequest::fromItem(*item, GlobalLocation, true));
    }

    if (candidates.isEmpty()) {
        log(LoggingLevels::ERROR, envText("No DeviceDb found when searching the dependencies of the assets referred "
                                          "to by the LVXX files (%1).")
                                      .arg(joinedFiles(files)));
    } else {
        const AssetRequestPtr &first = candidates.first();
        if (candidates.size() > 1) {
            // Two libraries depending on the same database give two equal candidates and only a
            // warning; a single differing one makes it an error. The first candidate is used
            // either way.
            const bool allSame = std::all_of(candidates.cbegin(), candidates.cend(),
                                             [&first](const AssetRequestPtr &other) { return *other == *first; });
            if (allSame)
                m_errors.append(QueryAPIError(LoggingLevels::WARNING,
                                              envText("Multiple assets have dependencies on DeviceDb. They all refer "
                                                      "to the same DeviceDb.")));
            else
                m_errors.append(QueryAPIError(
                    LoggingLevels::ERROR, envText("Multiple assets refer to different DeviceDb assets. Using '%1 "
                                                  "version %2'.")
                                              .arg(first->repoName(), first->commit())));
        }
        paths.setDeviceDbDir(globalPath(*first));
    }
    for (const AssetRequestPtr &library : libraries)
        paths.addLibraryDir(globalPath(*library));
    return paths;
}

// Looks for exactly one support library among the direct dependencies of the board's manifest
// item; allDependencies is not used, so libraries further down are not found. None or several
// leave the paths empty.
DeviceLibraryPaths DeviceLibraryDiscovery::findDeviceSupportLibOfBsp(const BspInstance &bsp)
{
    DeviceLibraryPaths paths;
    const QString name = bsp.name();
    const Version &version = bsp.version();
    QList<std::shared_ptr<LibItem>> candidates;
    if (m_db) {
        // The board's name is tried as a repository name first and then as a group id, the same
        // key the dependency pairs below carry.
        ManifestGroupPtr group = m_db->groupByRepoName(name);
        if (!group)
            group = m_db->getGroup(name);
        ManifestItemPtr item;
        if (group) {
            const QString major = QString::number(version.major);
            const QString minor = QString::number(version.minor);
            // The tag with two numbers goes first: version 2.3.1 asks for release-v2.3 and, only
            // when that is missing, for release-v2.3.1.
            item = group->itemByCommit(QStringLiteral("release-v%1.%2").arg(major, minor));
            if (!item)
                item = group->itemByCommit(
                    QStringLiteral("release-v%1.%2.%3").arg(major, minor, QString::number(version.patch)));
        }
        if (item) {
            for (const ItemKeyPair &dependency : m_db->dependencies(ItemKeyPair(item->id(), item->commit()))) {
                const ManifestGroupPtr dependee = m_db->getGroup(dependency.first);
                // A dependency whose group or commit is not in the manifest gives a null library
                // and is skipped below.
                const std::shared_ptr<LibItem> library =
                    toLibItem(dependee ? dependee->itemByCommit(dependency.second) : ManifestItemPtr());
                if (!library || library->libType() != deviceSupportLibraryKind)
                    continue;
                candidates.append(library);
                m_errors.append(QueryAPIError(LoggingLevels::INFO,
                                              envText("Found device support library (%1,%2) as a dependency of %3,%4")
                                                  .arg(library->repoName(), library->commit(), item->repoName(),
                                                       item->commit())));
            }
        }
    }

    // The one library's folder is entered twice, as the database folder and as a library folder,
    // so that callers asking for either get it.
    if (candidates.size() == 1) {
        const AssetRequestPtr request = AssetRequest::fromItem(*candidates.first(), GlobalLocation, true);
        const QString dir = globalPath(*request);
        paths.setDeviceDbDir(dir);
        paths.addLibraryDir(dir);
        m_errors.append(QueryAPIError(
            LoggingLevels::INFO,
            envText("This appears to be a 2.x BSP. Using the device support library (%1,%2) as the DeviceDb.")
                .arg(request->repoName(), request->commit())));
    } else if (candidates.isEmpty()) {
        // Having no library is logged at DEBUG level and having several at ERROR; both messages go
        // to the logger only, not to the error list.
        log(LoggingLevels::DEBUG,
            envText("No device support library found when searching the dependencies of the BSP '%1'.").arg(name));
    } else {
        QStringList names;
        for (const std::shared_ptr<LibItem> &library : std::as_const(candidates))
            names.append(library->name());
        log(LoggingLevels::ERROR, envText("Too many device support libraries found when searching the dependencies "
                                          "of the BSP '%1'. Found the following: '%2'")
                                      .arg(name, names.join(QLatin1Char(','))));
    }
    return paths;
}

} // namespace varentek::lvx::lvxqueryapi
