#pragma once

#include "queryapi/manifestdb/manifestdb.h"
#include "queryapi/queryapierror.h"

#include <QSet>

namespace varentek::lvx::lvxqueryapi {

// The writable manifest database: the manifest loader adds groups, SDK
// definitions, inactive-pack versions and dependency pairs, then runs the
// finishing steps. Decides which group survives when two manifests describe
// the same id or repository; the groups merge fields and items themselves.
// No meta-object of its own: it reports itself as the database it builds.
class ManifestDbMaker : public ManifestDb
{
public:
    explicit ManifestDbMaker(const Version &toolsVersion);
    ~ManifestDbMaker() override;

    // Adds or merges a copy of `group`; the messages of this call only.
    QueryAPIErrorList addGroup(const ManifestGroupPtr &group, int mergeMode);
    void addInactivePackItem(const QString &packText, const QString &repoName,
                             const QString &commit);
    void addSdkGroups(const SdkGroupList &groups, QueryAPIErrorList &errors);
    // Libraries and applications with versions from an early-access pack keep
    // only those.
    void preferEarlyAccessItems();
    // Boards keep only early-access versions; boards left without any go.
    void keepEarlyAccessBoardsOnly();
    // Rebuilds the SDK view from the full view and makes it current; an
    // empty version clears the filter and makes the full view current.
    void applySdkFilter(const SdkItemPtr &sdkVersion);
    void removeGroup(const ManifestGroupPtr &group);
    void removeGroupsByRepoName(const QString &repoName);

    void addSuperManifestUrl(const QUrl &url) { m_superManifestUrls.append(url); }
    void addDownloadedManifestUrl(const QUrl &requested, const QUrl &final)
    {
        m_downloadedManifestUrls.append({requested, final});
    }

    void addDependency(const ItemKeyPair &depender, const ItemKeyPair &dependee);
    void removeDependencies(const ItemKeyPair &depender);
    // Drops unknown dependers (unless skipped) and self-dependencies with a
    // WARNING each; reports missing dependees and keeps them.
    void validateDependencies(QueryAPIErrorList &errors,
                              const QSet<ItemKeyPair> *skippedKeys = nullptr);

private:
    void insertOrMerge(const ManifestGroupPtr &group, int mergeMode, QueryAPIErrorList &errors);
    void mergeWithExisting(const QString &id, const ManifestGroupPtr &incoming,
                           const ManifestGroupPtr &existing, int mergeMode,
                           QueryAPIErrorList &errors);
    // What groupByRepoName's stored group for the repository of `group` is
    // when it has another id; null otherwise.
    ManifestGroupPtr sameRepoGroupOfOtherId(const ManifestGroup &group) const;
    bool isDiscarded(const ManifestGroup &group, QueryAPIErrorList &errors) const;
    void discardGroup(const ManifestGroup &group);
    void discardById(const QString &id);
    void dropIfEmpty(const QString &id);
    static void reportSameRepoDiscard(const ManifestGroup &group, QueryAPIErrorList &errors);
};

} // namespace varentek::lvx::lvxqueryapi
