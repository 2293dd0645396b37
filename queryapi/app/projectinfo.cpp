/*
 * Holds what is known of one project and answers questions from it: its persistent id, where its
 * assets lie, which folders give device support, which documents apply and which packs its
 * requests need. The id is read from disk at construction and replaced when a new one is made.
 * Most other answers are worked out anew at each call from the folders, build variables and lists
 * of requests, assets and boards, so these must be filled first; before the scan the lists are
 * empty and the lookups find nothing. The application is held weakly and locked for each use,
 * while the change manager is made on demand and then kept.
 */
#include "queryapi/app/projectinfo.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/app/appprojectdataset.h"
#include "queryapi/app/assetrequestfiles.h"
#include "queryapi/app/bspinstance.h"
#include "queryapi/app/globalcontentmgr.h"
#include "queryapi/changes/projectchangemgr.h"
#include "queryapi/contentlocations.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/filehelpers.h"
#include "queryapi/jsonhelpers.h"
#include "queryapi/manifestdb/manifestdb.h"
#include "queryapi/manifestdb/manifestitem.h"
#include "queryapi/manifestdb/manifestsource.h"
#include "queryapi/tools/assetinstance.h"
#include "queryapi/tools/documentationentry.h"
#include "queryapi/wholefilewrite.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QUuid>

namespace varentek::lvx::lvxqueryapi {

namespace {

// "configurator_support" or "devicedb" set to the plain JSON true.
bool propertyIsTrue(const AssetInstance &instance, const QString &key)
{
    // The type is checked along with the value, so a string "true" or a number 1 does not switch
    // the property on.
    const QJsonValue value = instance.property(key);
    return value.isBool() && value.toBool();
}

} // namespace

ProjectInfo::ProjectInfo(const std::shared_ptr<AppInfo> &application, const QDir &projectDir, int applicationKind,
                         bool isApplicationDir)
    : m_application(application)
    , m_applicationKind(applicationKind)
    , m_projectDir(projectDir)
    , m_isApplicationDir(isApplicationDir)
{
    // Without an application or its environment the settings stay null, so users of settings()
    // must allow for that.
    if (application && application->environment())
        m_settings = application->environment()->settings();
    // Needs m_projectDir, which the initialiser list has set by now.
    readProjectInfoFile();
}

ProjectInfo::~ProjectInfo() = default;

const QString &ProjectInfo::sharedProjectId()
{
    // A function-local static, so the returned reference stays valid for the whole run. The text
    // has no braces while createProjectId makes braced ids, so a created id never equals this one
    // as text.
    static const QString id = QStringLiteral("844f8365-1086-443e-85a2-f240dbf5da4d");
    return id;
}

QString ProjectInfo::projectInfoFileName()
{
    return QStringLiteral("project_info.json");
}

QString ProjectInfo::projectName(const std::shared_ptr<const ProjectInfo> &project)
{
    // canonicalPath() is empty for a folder that does not exist, so such a project gets an empty
    // name, just as a null one does.
    return project ? QFileInfo(project->projectDir().canonicalPath()).fileName() : QString();
}

void ProjectInfo::readProjectInfoFile()
{
    const QString path = pathInFolder(m_projectDir, projectInfoFileName());
    if (!QFileInfo::exists(path)) {
        m_projectId = sharedProjectId();
        return;
    }
    // Qt's JSON accessors give empty values for a wrong type, so a root that is no object, a
    // missing key or an id that is no string all end as an empty string here.
    const QString id = readJsonFile(path).object().value(QLatin1String("project-id")).toString();
    // A file without a usable id leaves m_projectId as it was: empty during construction, the
    // earlier id on a later read. The shared id is for a missing file alone.
    if (!id.isEmpty())
        m_projectId = id;
}

bool ProjectInfo::createProjectId()
{
    const QString id = QUuid::createUuid().toString(QUuid::WithBraces);
    // The object starts empty, so the file written holds this one key and nothing carried over
    // from an earlier file.
    QJsonObject object;
    object.insert(QLatin1String("project-id"), id);
    // Written whole: a failed write leaves the old id in place.
    if (writeWholeFileInTree(m_projectDir, pathInFolder(m_projectDir, projectInfoFileName()),
                       QJsonDocument(object).toJson(QJsonDocument::Indented))
            .ok()) {
        // Set after the write has succeeded, so that the id in memory does not run ahead of the
        // one on disk.
        m_projectId = id;
        return true;
    }
    // Goes back to what the disk says; with no file there, the project takes the shared id.
    readProjectInfoFile();
    return false;
}

QString ProjectInfo::appToolsDir() const
{
    // The lock keeps the application alive until its folder has been copied into the result.
    const std::shared_ptr<AppInfo> application = m_application.lock();
    return application ? application->toolsDir() : QString();
}

void ProjectInfo::setDataSet(const AppProjectDataSet &dataSet)
{
    // A new object is made each time, so whoever copied the earlier pointer from dataSet() keeps
    // the old variables unchanged.
    m_dataSet = std::make_shared<AppProjectDataSet>(dataSet);
}

std::shared_ptr<BspInstance> ProjectInfo::currentBspInstance() const
{
    for (const std::shared_ptr<BspInstance> &board : m_bspInstances) {
        if (board->name() == m_target)
            return board;
    }
    return {};
}

bool ProjectInfo::hasBspInstanceAt(const QString &path) const
{
    return m_bspFolders.contains(QFileInfo(path));
}

bool ProjectInfo::readBspRequestFiles(const BspInstance &instance, AssetRequestList &requests,
                                      QueryAPIErrorList &errors) const
{
    return scanLvxxFiles(instance.directory(), requests, errors);
}

QString ProjectInfo::assetParentDir(const AssetRequest &request) const
{
    return request.resolveParentPath(m_projectDir, libsDir(), sharedDir(), globalDir());
}

QString ProjectInfo::assetPath(const AssetRequest &request) const
{
    // Hands the project's folders on as text so that this and the callers without a project share
    // one way of building the path.
    return assetPathIn(request, m_projectDir.path(), libsDir().path(), sharedDir().path(), globalDir().path(),
                       m_settings);
}

QString ProjectInfo::assetParentDirIn(const AssetRequest &request, const QString &projectDir, const QString &libsDir,
                                      const QString &sharedDir, const QString &globalDir,
                                      const std::shared_ptr<ISettings> &)
{
    return request.resolveParentPath(QDir(projectDir), QDir(libsDir), QDir(sharedDir), QDir(globalDir));
}

QString ProjectInfo::assetNameIn(const AssetRequest &request, const QString &projectDir, const QString &libsDir,
                                 const QString &sharedDir, const QString &globalDir,
                                 const std::shared_ptr<ISettings> &)
{
    return request.resolveDirName(QDir(projectDir), QDir(libsDir), QDir(sharedDir), QDir(globalDir));
}

QString ProjectInfo::assetPathIn(const AssetRequest &request, const QString &projectDir, const QString &libsDir,
                                 const QString &sharedDir, const QString &globalDir,
                                 const std::shared_ptr<ISettings> &settings)
{
    const QString parent = assetParentDirIn(request, projectDir, libsDir, sharedDir, globalDir, settings);
    // A request that resolves nowhere names no folder, never "/".
    if (parent.isEmpty())
        return {};
    // A parent "/w/libs" and a name "foo" give "/w/libs/foo". With an empty parent the same line
    // would give "/foo", a folder at the file system's root.
    return parent + QLatin1Char('/') + assetNameIn(request, projectDir, libsDir, sharedDir, globalDir, settings);
}

AssetRequestPtr ProjectInfo::requestForDir(const QDir &dir) const
{
    const QString path = dir.absolutePath();
    for (const AssetRequestPtr &request : m_requests) {
        // Compares text, not files: absolutePath() does not resolve links, so a folder reached
        // through a link matches only if the request resolves to that same spelling.
        if (request->resolvePath(m_projectDir, libsDir(), sharedDir(), globalDir()) == path)
            return request;
    }
    return {};
}

QString ProjectInfo::requestPathByName(const QString &name) const
{
    for (const AssetRequestPtr &request : m_requests) {
        if (request->repoName() == name)
            return assetPath(*request);
    }
    return {};
}

QString ProjectInfo::requestParentByName(const QString &name) const
{
    for (const AssetRequestPtr &request : m_requests) {
        if (request->repoName() == name)
            return assetParentDir(*request);
    }
    return {};
}

int ProjectInfo::deviceSupportDirs(QList<QDir> &dirs) const
{
    // Evidence is tried in three stages, and the first stage that finds something decides the
    // answer. One asset with the property therefore hides every devicesupport.xml, and folders of
    // different kinds are not mixed in one result. Entries the caller already had in `dirs` stay,
    // as folders are appended.
    bool found = false;
    for (const std::shared_ptr<AssetInstance> &instance : m_assetInstances) {
        // Only the plain boolean counts here; the object form is for one folder.
        if (propertyIsTrue(*instance, QStringLiteral("configurator_support"))) {
            dirs.append(instance->directory());
            found = true;
        }
    }
    if (found)
        return ConfiguratorSupport;

    for (const std::shared_ptr<AssetInstance> &instance : m_assetInstances) {
        if (QFileInfo::exists(pathInFolder(instance->directory(), QStringLiteral("devicesupport.xml")))) {
            dirs.append(instance->directory());
            found = true;
        }
    }
    if (found)
        return DeviceSupportXml;

    // The last resort, reached when no asset gave evidence. The variables may not be set yet,
    // which counts as an empty search path.
    const QString searchPath
        = m_dataSet ? m_dataSet->value(QStringLiteral("LVX_DEVICESUPPORT_SEARCH_PATH")) : QString();
    if (!searchPath.isEmpty()) {
        const QFileInfo file(absolutePathFrom(m_projectDir, searchPath));
        if (file.exists()) {
            // The variable names the file itself, but callers expect folders. A relative
            // "cfg/devicesupport.xml" in project "/w/app" adds "/w/app/cfg".
            dirs.append(file.absoluteDir());
            return DeviceSupportXml;
        }
    }
    return NoDeviceSupport;
}

int ProjectInfo::deviceSupportKind(const QDir &dir)
{
    const QString propsPath = pathInFolder(dir, QStringLiteral("props.json"));
    if (QFileInfo::exists(propsPath)) {
        const QJsonValue support = readJsonFile(propsPath).object().value(QLatin1String("configurator_support"));
        // For the plain boolean form toObject() is an empty object and `enabled` is undefined, so
        // both forms can be tested together. {"configurator_support": {"enabled": true}} counts as
        // on, and so does {"configurator_support": true}.
        const QJsonValue enabled = support.toObject().value(QLatin1String("enabled"));
        if ((support.isBool() && support.toBool()) || (enabled.isBool() && enabled.toBool()))
            return ConfiguratorSupport;
    }
    // Also reached when props.json exists but does not turn the support on, so the XML file still
    // counts then.
    return QFileInfo::exists(pathInFolder(dir, QStringLiteral("devicesupport.xml"))) ? DeviceSupportXml
                                                                                           : NoDeviceSupport;
}

QString ProjectInfo::deviceDbDir() const
{
    // The first asset in list order wins, and a global copy is then not looked for.
    for (const std::shared_ptr<AssetInstance> &instance : m_assetInstances) {
        if (propertyIsTrue(*instance, QStringLiteral("devicedb")))
            return instance->directory().absolutePath();
    }
    static const QString deviceDbAsset = QStringLiteral("device-db");
    const QList<TagVersion> versions = GlobalContentMgr::globalAssetVersions(globalDir(), deviceDbAsset);
    if (versions.isEmpty())
        return {};
    // Takes the last list entry as the newest, so this relies on globalAssetVersions returning
    // versions in ascending order. The result has the form <global>/device-db/<version>.
    return globalDir().absolutePath() + QLatin1Char('/') + deviceDbAsset + QLatin1Char('/') + versions.last().text;
}

QList<DocumentationEntry> ProjectInfo::documentationOf(const AssetInstance &instance)
{
    const QJsonValue documents
        = instance.property(QStringLiteral("opt")).toObject().value(QLatin1String("documentation"));
    // Only a missing or non-array value falls back to the HTML pages. An empty array is a valid
    // answer and means the asset has no documents.
    if (!documents.isArray())
        return htmlDocumentation(instance.directory(), true);

    QList<DocumentationEntry> entries;
    for (const QJsonValue &document : documents.toArray()) {
        const DocumentationEntry entry(document.toObject(), instance.directory());
        if (entry.isValid())
            entries.append(entry);
    }
    return entries;
}

QList<DocumentationEntry> ProjectInfo::htmlDocumentation(const QDir &dir, bool recursive)
{
    QList<DocumentationEntry> entries;
    // QDirIterator does not sort, so the order of the pages follows the file system and callers
    // should not depend on it.
    QDirIterator pages(dir.absolutePath(), {QStringLiteral("index.html"), QStringLiteral("index.htm")}, QDir::Files,
                       recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (pages.hasNext()) {
        const QString path = pages.next();
        const DocumentationEntry entry(parseRedirectHtml(path, true), path, QStringLiteral("text/html"));
        if (entry.isValid())
            entries.append(entry);
    }
    return entries;
}

QList<DocumentationEntry> ProjectInfo::documentation() const
{
    // Not recursive: the assets below this folder are gone through one by one in the loop, and a
    // deep search here would list their pages twice.
    QList<DocumentationEntry> entries = htmlDocumentation(libsDir(), false);
    std::shared_ptr<BspInstance> board = currentBspInstance();
    for (const std::shared_ptr<AssetInstance> &instance : m_assetInstances) {
        entries.append(documentationOf(*instance));
        // A board that is also one of the assets is listed once.
        if (board && board->directory() == instance->directory())
            board.reset();
    }
    if (board)
        entries.append(documentationOf(*board));

    // Filtering comes last, so the pages of the libs folder, the assets and the board all pass the
    // same component test.
    QList<DocumentationEntry> applying;
    for (const DocumentationEntry &entry : entries) {
        if (entry.matchesComponents(m_components))
            applying.append(entry);
    }
    return applying;
}

AssetRequestList ProjectInfo::unresolvedRequests(const ManifestDb &db) const
{
    AssetRequestList unresolved;
    for (const AssetRequestPtr &request : m_requests) {
        // A request known to an inactive pack is not unresolved: requiredPackIds names that pack
        // for it instead.
        if (!request->manifestItem(db) && db.inactivePackFor(request->repoName(), request->commit()).isEmpty())
            unresolved.append(request);
    }
    return unresolved;
}

QStringList ProjectInfo::requiredPackIds(const ManifestDb &db) const
{
    // An item's pack is listed once; an inactive pack for each request.
    QStringList packIds;
    QSet<QString> listed;
    for (const AssetRequestPtr &request : m_requests) {
        if (const std::shared_ptr<ManifestItem> item = request->manifestItem(db)) {
            const int kind = item->sourceKind();
            const QString &location = item->source().location;
            // Items from other kinds of source need no pack and add nothing.
            if ((kind == ManifestSource::Pack || kind == ManifestSource::EarlyAccessPack) && !listed.contains(location)) {
                listed.insert(location);
                packIds.append(location);
            }
            // A request that has an item is settled here, whatever its source, and is not looked
            // up among the inactive packs.
            continue;
        }
        const QString inactivePack = db.inactivePackFor(request->repoName(), request->commit());
        if (!inactivePack.isEmpty()) {
            // Recorded so that a later item from the same pack is not added again. Two requests
            // for inactive pack P followed by an item from P give P, P.
            listed.insert(inactivePack);
            packIds.append(inactivePack);
        }
    }
    return packIds;
}

std::shared_ptr<ProjectChangeMgr> ProjectInfo::changeManager(Logger &logger, QueryAPIErrorList &errors,
                                                            ILumivexEnv *environment,
                                                            std::shared_ptr<ManifestDb> manifestDb,
                                                            std::shared_ptr<IToolDb> toolDb,
                                                            std::shared_ptr<GitJobCmdMgr> gitJobMgr,
                                                            GitQuietPolicy gitQuietPolicy)
{
    // Drops this call's references at once, so the databases are not kept alive while the manager
    // is built.
    manifestDb.reset();
    toolDb.reset();
    // Gives null for a null environment or another implementation. The call then returns the
    // manager made earlier, or null if there is none.
    auto *lumivexEnv = dynamic_cast<LumivexEnv *>(environment);
    if (!m_changeMgr && lumivexEnv) {
        // Passes on the asset-reference flag alone; other data the environment was asked for does
        // not reach the manager.
        const int loadFlags = lumivexEnv->isDataRequested(LoadFlags::ASSET_REFS)
                                  ? static_cast<int>(LoadFlags::ASSET_REFS)
                                  : 0;
        // Later calls return this same manager, so their logger, error list, job manager and quiet
        // policy have no effect on it.
        m_changeMgr = std::make_shared<ProjectChangeMgr>(logger, errors, *this, std::move(gitJobMgr), gitQuietPolicy,
                                                         loadFlags, lumivexEnv->toolsDirOrEmpty());
        // Runs once, for the new manager; later calls return it without reloading.
        m_changeMgr->reloadWorkingState();
    }
    return m_changeMgr;
}

void ProjectInfo::setDeviceProgramIds(const QString &text)
{
    if (text.isEmpty())
        return;
    const QStringList ids = text.trimmed().split(QLatin1Char(' '));
    // Splitting an empty string gives a list with one empty entry, which is turned into an empty
    // list here. Blanks only thus give no ids, while "a b" gives "a" and "b".
    m_deviceProgramIds = ids == QStringList{QString()} ? QStringList() : ids;
}

} // namespace varentek::lvx::lvxqueryapi
