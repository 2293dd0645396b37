#pragma once

#include "queryapi/manifestdb/capabilitydefinition.h"
#include "queryapi/manifestdb/dependencymap.h"
#include "queryapi/manifestdb/itemkey.h"
#include "queryapi/manifestdb/manifestgroup.h"
#include "queryapi/manifestdb/manifestgroupview.h"
#include "queryapi/manifestdb/sdkdefinitions.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace varentek::lvx::lvxqueryapi {

class AppGroup;
class BspGroup;
class BspItem;
class LibGroup;
class LibItem;
struct Version;

// Called once for every tools-compatible item a matching query visits, in
// the stored item order; an empty predicate keeps every item.
using ItemPredicate = std::function<bool(const ManifestItemPtr &)>;

// The repository URL with one trailing ".git" (any case) removed after
// trailing slashes are stripped; otherwise the URL unchanged, slash and all.
QUrl normalizedRepoUrl(const QUrl &url);

// The merged content of every manifest of one load: groups by id in two
// views (the stored groups, and the copies an SDK filter keeps), the SDK
// definitions, the dependency map and the bookkeeping of the building step.
// Filtered queries answer copies that hold only the versions the tools
// version supports; the stored-group queries answer the groups themselves.
class ManifestDb : public QObject
{
    Q_OBJECT

public:
    using ConstGroupPtr = std::shared_ptr<const ManifestGroup>;

    explicit ManifestDb(const Version &toolsVersion);
    ~ManifestDb() override;

    const Version &toolsVersion() const { return *m_toolsVersion; }

    ManifestGroupPtr getGroup(const QString &id) const;
    ManifestGroupPtr rawGroup(const QString &id) const;
    ManifestGroupPtr groupByRepoName(const QString &repoName) const;
    ManifestGroupPtr groupByRepoUrl(const QUrl &url) const;
    ManifestGroupPtr rawGroupByRepoUrl(const QUrl &url) const;
    QList<ManifestGroupPtr> groups(const ItemPredicate &predicate);
    QList<ConstGroupPtr> groups(const ItemPredicate &predicate) const;
    QList<ManifestGroupPtr> allGroups();
    QList<ConstGroupPtr> allGroups() const;
    ManifestGroupView &currentView() { return *m_currentView; }
    const ManifestGroupView &currentView() const { return *m_currentView; }
    // Every stored group, whichever view is current.
    const ManifestGroupView &fullView() const { return m_fullView; }

    std::shared_ptr<AppGroup> appGroup(const QString &id) const;
    std::shared_ptr<AppGroup> appGroupUnfiltered(const QString &id) const;
    std::shared_ptr<AppGroup> appGroupByRepoUrl(const QUrl &url) const;
    QList<std::shared_ptr<AppGroup>> appGroups() const;
    QList<std::shared_ptr<AppGroup>> appGroupsMatching(ItemPredicate predicate) const;
    std::shared_ptr<BspGroup> bspGroup(const QString &id) const;
    std::shared_ptr<BspGroup> bspGroupUnfiltered(const QString &id) const;
    std::shared_ptr<BspGroup> bspGroupByRepoUrl(const QUrl &url) const;
    QList<std::shared_ptr<BspGroup>> bspGroups() const;
    QList<std::shared_ptr<BspGroup>> bspGroupsMatching(ItemPredicate predicate) const;
    std::shared_ptr<LibGroup> libGroup(const QString &id) const;
    std::shared_ptr<LibGroup> libGroupUnfiltered(const QString &id) const;
    std::shared_ptr<LibGroup> libGroupByRepoUrl(const QUrl &url) const;
    QList<std::shared_ptr<LibGroup>> libGroups() const;
    QList<std::shared_ptr<LibGroup>> libGroupsMatching(ItemPredicate predicate) const;

    // Per board display name the first version that belongs to the kit.
    QList<std::shared_ptr<const BspItem>> bspItemsForKit(const QString &kitId) const;
    QList<std::shared_ptr<LibGroup>> libGroupsOfType(int libType) const;
    // The newest device-database version that is not a latest tag.
    std::shared_ptr<LibItem> defaultDeviceDbItem() const;
    // The first definition of each token, over the filtered or all groups.
    CapabilityDefinitions capabilityDefinitions() const;
    CapabilityDefinitions allCapabilityDefinitions() const;
    int earlyAccessBoardItemCount() const;
    int earlyAccessLibItemCount() const;
    // Every item that an early-access pack provides, of any kind and tools version.
    int earlyAccessItemCount() const;
    QString inactivePackFor(const QString &repoName, const QString &commit) const;
    // The git folders of local pack repositories, read from the full view.
    QStringList localRepoPaths() const;
    const SdkGroupList &sdkGroups() const { return m_sdkGroups; }
    bool hasSdkFilter() const { return bool(m_sdkFilter); }
    const SdkItemPtr &sdkFilter() const { return m_sdkFilter; }
    // The SDK view when asked for and a filter is set, else the full view.
    ManifestGroupView *selectView(bool useSdkView);

    // What the load that built the database read: every super-manifest
    // delivered, and (URL first requested, final URL) of every other document.
    const QList<QUrl> &superManifestUrls() const { return m_superManifestUrls; }
    const QList<QPair<QUrl, QUrl>> &downloadedManifestUrls() const { return m_downloadedManifestUrls; }

    QList<ItemKeyPair> dependencies(const ItemKeyPair &depender) const;
    QList<ItemKeyPair> dependencies(const ItemKeyPtr &depender) const;
    // The stored version (no tools filter) of the current view.
    ManifestItemPtr itemByKey(const ItemKeyPair &key) const;
    // Whether itemByKey finds a version, without sharing group or item.
    bool hasItem(const ItemKeyPair &key) const;

signals:
    void startStep(int level, const QString &step);
    void finishStep(int level, const QString &step, bool success);
    void verboseOutput(int level, const QString &step) const;

protected:
    std::shared_ptr<const Version> m_toolsVersion;
    ManifestGroupView m_fullView;
    ManifestGroupView m_sdkView;
    ManifestGroupView *m_currentView = &m_fullView;
    QMap<QString, qint32> m_discardedIds;
    ItemExclusionMap m_excludedItems;
    QMap<QUrl, qint32> m_discardedRepoUrls;
    DependencyMap m_dependencyMap;
    QMap<ItemKeyPair, QString> m_inactivePackItems;
    SdkGroupList m_sdkGroups;
    SdkItemPtr m_sdkFilter;
    QList<QUrl> m_superManifestUrls;
    QList<QPair<QUrl, QUrl>> m_downloadedManifestUrls;

    // The stored group whose copy groupByRepoName answers, or null.
    ManifestGroupPtr storedGroupByRepoName(const QString &repoName) const;

private:
    bool hasCompatibleItem(const ManifestGroup &group) const;
    // The tools-filtered copy, or empty when no version is compatible.
    ManifestGroupPtr filteredCopy(const ManifestGroup &group) const;
    QList<ManifestGroupPtr> matchingCopies(const ItemPredicate &predicate) const;
    template<class Kind> QList<std::shared_ptr<Kind>> groupsOfKind() const;
    template<class Kind>
    QList<std::shared_ptr<Kind>> groupsOfKindMatching(const ItemPredicate &predicate) const;
    template<class Kind>
    int earlyAccessItemCountOf() const;
};

} // namespace varentek::lvx::lvxqueryapi
