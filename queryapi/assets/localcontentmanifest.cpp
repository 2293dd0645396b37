// The storage's own manifest database: loading it from the storage's
// manifest set, writing it back, comparing and merging groups.
#include "queryapi/assets/localcontentstorage.h"

#include "queryapi/logger.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/manifests/manifestdblocmgr.h"
#include "queryapi/manifests/manifestloader.h"
#include "queryapi/manifests/manifestwriter.h"

#include <QFileInfo>

#include <map>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Equality in the map comes from this order too: two versions are the same key when neither sorts
// before the other, so texts that differ but compare as 0 share one entry.
struct TagVersionLess
{
    bool operator()(const TagVersion &a, const TagVersion &b) const { return a.compare(b) < 0; }
};

// The versions of a group's items, equal versions once (the first text).
using TagVersionSet = std::map<TagVersion, QString, TagVersionLess>;

// A null group gives an empty set, so missingVersions() counts each version of a group the storage
// does not hold as missing.
TagVersionSet storageVersionsOf(const ManifestGroup *group)
{
    TagVersionSet versions;
    if (!group)
        return versions;
    // emplace() leaves an existing key alone, which is what keeps the first commit text among
    // equal versions.
    for (const ManifestItemPtr &item : group->items())
        versions.emplace(item->commitVersion(), item->commit());
    return versions;
}

} // namespace

// Drops the current database before anything is read, so isLoaded() is false until
// manifestLoadComplete() installs the new one, and a failed load leaves the storage unloaded. A
// call while a load is running is refused with a logged warning and emits no loadComplete of its
// own.
void LocalContentStorage::load(LvxCancelToken::ptr_t cancelToken)
{
    if (!checkNotLoading())
        return;
    m_manifestDb.reset();
    m_loadingDb = std::make_shared<ManifestDbMaker>(m_toolsVersion);

    const QUrl url = ManifestDbLocMgr(localContentMode, QString(), m_settings).localContentSuperManifestUrl();
    const QString file = url.toLocalFile();
    // An absent manifest counts as a successful load of an empty database, so that a new storage
    // can be filled. Here loadComplete is emitted before load() returns, so receivers must be
    // connected beforehand.
    if (!QFileInfo::exists(file)) {
        const QString message = QStringLiteral("Local content manifest not present: %1").arg(file);
        if (m_logger)
            m_logger->writeMessage(LoggingLevels::INFO, 0, message);
        emit verboseOutput(0, message);
        manifestLoadComplete(true);
        return;
    }

    m_loader = new ManifestLoader(m_logger, m_downloadManager, m_errors, nullptr, m_loadingDb, localContentMode,
                                  m_settings, QString(), false, nullptr);
    connect(m_loader, &ManifestLoader::manifestLoadComplete, this, &LocalContentStorage::manifestLoadComplete);
    connect(m_loader, &ManifestLoader::startStep, this, &ILocalContentStorage::startStep);
    connect(m_loader, &ManifestLoader::finishStep, this, &ILocalContentStorage::finishStep);
    connect(m_loader, &ManifestLoader::verboseOutput, this, &ILocalContentStorage::verboseOutput);
    // On a false return manifestLoadComplete() lets go of the loader, so m_loader must not be used
    // after this call.
    if (!m_loader->loadLocalContentSuperManifest(std::move(cancelToken)))
        manifestLoadComplete(false);
}

// Common end of each load, with or without a loader. On failure m_loadingDb stays behind unused
// until the next load() replaces it.
void LocalContentStorage::manifestLoadComplete(bool success)
{
    if (success) {
        m_manifestDb = std::move(m_loadingDb);
        m_loadingDb.reset();
    }
    // Done with the loader before telling anyone, so that a receiver may load
    // again at once.
    if (m_loader) {
        m_loader->abandon();
        disconnect(m_loader, nullptr, this, nullptr);
        // This slot can be running inside one of the loader's own signals, so the loader is
        // deleted later from the event loop. Clearing m_loader is also what lets checkNotLoading()
        // pass again.
        m_loader->deleteLater();
        m_loader = nullptr;
    }
    emit loadComplete(success);
}

bool LocalContentStorage::isLoaded()
{
    return bool(m_manifestDb);
}

// The check serves only for its log warning; the result is null while no database is loaded.
std::shared_ptr<ManifestDb> LocalContentStorage::manifestDb()
{
    checkReady();
    return m_manifestDb;
}

bool LocalContentStorage::writeManifests()
{
    if (!checkReady())
        return false;
    const QDir folder(m_dir.filePath(QStringLiteral("manifests-v2.X")));
    if (!folder.exists())
        folder.mkpath(QStringLiteral("."));
    // A separate list makes the result depend on this write alone, not on entries m_errors already
    // held.
    QueryAPIErrorList writeErrors;
    ManifestWriter(ManifestWriter::SourceMode).writeManifests(m_manifestDb, m_capabilityDefinitions, folder, writeErrors);
    m_errors->append(writeErrors, true);
    return writeErrors.errorCount() == 0;
}

// With versions 1.0, 1.1 and 2.0 in `db` and only 1.0 in the storage, the group's entry lists the
// commits of 1.1 and 2.0, in that order. Groups that lack nothing get no entry. An empty map also
// comes back when the storage is not ready or `db` is null.
QMap<QString, QStringList> LocalContentStorage::missingVersions(std::shared_ptr<ManifestDb> db)
{
    QMap<QString, QStringList> missing;
    if (!checkReady() || !db)
        return missing;
    for (const ManifestDb::ConstGroupPtr &group : std::as_const(*db).allGroups()) {
        const TagVersionSet theirs = storageVersionsOf(group.get());
        const TagVersionSet ours = storageVersionsOf(m_manifestDb->rawGroup(group->id()).get());
        QStringList commits;
        for (const auto &[version, commit] : theirs) {
            if (ours.find(version) == ours.end())
                commits.append(commit);
        }
        if (!commits.isEmpty())
            missing.insert(group->id(), commits);
    }
    return missing;
}

bool LocalContentStorage::addGroup(std::shared_ptr<ManifestGroup> group, std::shared_ptr<ManifestDb> source)
{
    if (!checkReady() || !group)
        return false;
    const QueryAPIErrorList mergeErrors = m_manifestDb->addGroup(group, 1);
    // Warnings of a merge that went through are not the caller's concern.
    if (mergeErrors.errorCount() > 0) {
        m_errors->append(mergeErrors, true);
        return false;
    }
    // The merge rules may drop a group without an error (an id discarded by
    // an earlier conflict, a repository held at a higher precedence): not
    // added is not a success.
    if (!m_manifestDb->rawGroup(group->id())) {
        m_errors->append(QueryAPIError(
            LoggingLevels::ERROR,
            QStringLiteral("The group \"%1\" was not added to the local content manifest.").arg(group->id())));
        return false;
    }
    // Dependencies are replaced, not merged: the old ones of each item go first, then those in
    // `source` are copied. With a null `source` the items end up with none.
    for (const ManifestItemPtr &item : group->items()) {
        const ItemKeyPair key(group->id(), item->commit());
        m_manifestDb->removeDependencies(key);
        if (!source)
            continue;
        for (const ItemKeyPair &dependee : source->dependencies(key))
            m_manifestDb->addDependency(key, dependee);
    }
    return true;
}

// Works without a loaded database. load() leaves the gathered definitions alone, and
// writeManifests() passes them to the writer.
void LocalContentStorage::addCapabilityDefinitions(const CapabilityDefinitions &definitions)
{
    m_capabilityDefinitions.append(definitions);
}

bool LocalContentStorage::removeGroup(const QString &id)
{
    if (!checkReady())
        return false;
    const ManifestGroupPtr group = m_manifestDb->rawGroup(id);
    if (!group)
        return false;
    // Removal goes by repository name, while the dependencies cleared below are those of the group
    // found by id. That group is fetched beforehand because its items are still needed afterwards.
    m_manifestDb->removeGroupsByRepoName(group->repoName());
    for (const ManifestItemPtr &item : group->items())
        m_manifestDb->removeDependencies(ItemKeyPair(id, item->commit()));
    return true;
}

} // namespace varentek::lvx::lvxqueryapi
