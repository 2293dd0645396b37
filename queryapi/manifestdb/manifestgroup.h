#pragma once

#include "queryapi/manifestdb/capabilitydefinition.h"
#include "queryapi/manifestdb/itemkey.h"
#include "queryapi/manifestdb/manifestitem.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVarLengthArray>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class Logger;
class ManifestGroup;
class QueryAPIErrorList;
struct Version;

// True when `text` is a UUID of versions 1 to 5 (8-4-4-4-12 hex digits).
bool isUuid(const QString &text);

// Told when a watched group's URI change gives it another repository name.
// The views that index their groups by name watch each group they store; a
// plain call, since a view stores thousands of groups and a signal
// connection for each costs more than the rest of storing it.
class RepoNameWatcher
{
public:
    virtual void repoNameChanged(const ManifestGroup &group, const QString &previous) = 0;

protected:
    ~RepoNameWatcher() = default;
};

// One board, library or application id with all its versions. Groups of one
// id from different manifests are merged pairwise: fields by precedence and
// merge mode, items by commit, conflicting versions excluded through the
// exclusion map. Held by shared pointers; items are shared with clones.
class ManifestGroup : public QObject
{
    Q_OBJECT

public:
    // Selection flags of preferredItem().
    enum SelectionFlag : int {
        PreferEarlyAccess = 1,
        SkipLatestTags = 2,
    };

    ManifestGroup(Logger &logger, const QString &id, const QString &name, const QUrl &uri,
                  const QString &description, const QString &category,
                  const QString &requiredCapabilitiesText, const QString &providedCapabilitiesText,
                  qint32 precedence, const CapabilityDefinitions &capabilityDefinitions);
    ~ManifestGroup() override;

    virtual bool matchesGroup(const ManifestGroup &other) const;
    virtual bool anyItemMatches(const ManifestItem &item) const;
    // The items in the item order; computed once until the items change.
    virtual const ManifestItemList &sortedItems() const;
    // The items in the order added.
    virtual const ManifestItemList &items() const { return m_items; }
    virtual bool isApp() const { return false; }
    virtual bool isBsp() const { return false; }
    virtual bool isLib() const { return false; }
    virtual QString kindName() const;
    // The group merge with merge mode 1; empty warnings when `other` is of
    // another kind or the merge ended in an error.
    virtual QStringList mergeGroupFields(const ManifestGroup &other, ItemExclusionMap &exclusions,
                                         QueryAPIErrorList &errors) = 0;
    // The group merge with `mode`; false when `other` is of another kind or
    // the URIs conflict (then reported in `errors`).
    virtual bool merge(const ManifestGroup &other, ItemExclusionMap &exclusions,
                       QStringList &warnings, int mode, QueryAPIErrorList &errors) = 0;
    // A new group of this kind with this group's effective fields, sharing
    // the item objects.
    virtual std::shared_ptr<ManifestGroup> clone() const = 0;
    // Removes the first item with the id and commit of `item`.
    virtual void removeItem(const ManifestItem &item);
    // Removes every entry that is this very item object.
    virtual void dropItem(const ManifestItemPtr &item);
    virtual void removeExcludedItems(const ItemExclusionMap &exclusions);
    // Merges `item` into this group's item of the same commit, which must
    // exist; true when that version is to be excluded.
    virtual bool mergeItems(const ManifestItemPtr &item, QueryAPIErrorList &errors,
                            ItemExclusionMap &exclusions, QStringList &warnings, int mode);

    const QString &id() const { return m_id; }
    // The first sorted item's name once the group has items.
    const QString &name() const;
    const QString &description() const;
    const QUrl &uri() const { return m_uri; }
    // Changes the repository URI only; lvxFileUrl keeps the manifest's value.
    void setUri(const QUrl &uri);
    // Each watcher added once; it removes itself before it goes.
    void addRepoNameWatcher(RepoNameWatcher *watcher) { m_repoNameWatchers.append(watcher); }
    void removeRepoNameWatcher(RepoNameWatcher *watcher)
    {
        m_repoNameWatchers.removeOne(watcher);
    }
    const QUrl &lvxFileUrl() const { return m_lvxFileUrl; }
    const QString &category() const { return m_category; }
    const QString &requiredCapabilitiesText() const { return m_requiredCapabilitiesText; }
    const QString &providedCapabilitiesText() const { return m_providedCapabilitiesText; }
    // The provided text when set, else the required one.
    const QString &capabilitiesText() const;
    const QString &packId() const { return m_packId; }
    void setPackId(const QString &packId) { m_packId = packId; }
    qint32 availability() const { return m_availability; }
    void setAvailability(qint32 availability) { m_availability = availability; }
    qint32 precedence() const { return m_precedence; }
    Logger &logger() const { return *m_logger; }
    const CapabilityDefinitions &capabilityDefinitions() const { return m_capabilityDefinitions; }
    const QString &repoName() const { return m_repoName; }

    // The first item in the item order with that commit.
    ManifestItemPtr itemByCommit(const QString &commit) const;
    bool hasItemWithCommit(const QString &commit) const { return indexOfCommit(commit) >= 0; }
    bool hasItemWithCommitOf(const ManifestItem &item) const
    {
        return hasItemWithCommit(item.commit());
    }
    bool hasItems() const { return !m_items.isEmpty(); }
    // Hints for walks over many groups, which would otherwise wait for each
    // group, its item list and its items in turn: asked a few groups ahead,
    // they let those waits overlap. They change nothing.
    void prefetchGroup() const;
    void prefetchItemList() const;
    void prefetchItems() const;
    // By the items' source kinds, which the group keeps beside their commits:
    // a walk over many groups then reads no item.
    qsizetype itemCountFromSource(int sourceKind) const;
    ManifestItemList itemsFromSource(int sourceKind) const;
    void keepItemsFromSource(int sourceKind);
    bool supportsFlowVersion(int flowVersion) const;
    // Equal URIs, or equal up to the last ".git" of their texts.
    bool isSameRepository(const QUrl &url) const;

    void addItem(const ManifestItemPtr &item);
    void setItems(const ManifestItemList &items);
    void clearItems();
    // Orders the items list newest tag first; leaves the sorted view alone.
    void sortItemsByCommit();

    ManifestItemPtr firstCompatibleItem(const ManifestItem &item) const;
    ManifestItemPtr preferredItem(int flags) const;
    // The newest release vMAJOR.x.y that may be locked, preferring versions of
    // early-access packs.
    ManifestItemPtr latestReleaseItem(int major) const;
    std::shared_ptr<ManifestGroup> copyWithoutExcluded(const ItemExclusionMap &exclusions) const;
    std::shared_ptr<ManifestGroup> compatibleCopy(const Version &toolsVersion) const;

    // The common group merge; throws QueryAPIError on a URI or LvxFileUrl
    // conflict at equal precedence, before any item is merged.
    QStringList mergeFieldsChecked(const ManifestGroup &other, ItemExclusionMap &exclusions,
                                   int mode, QueryAPIErrorList &errors);

    // A DEBUG message of the given verbosity in the log, and verboseOutput.
    void logMessage(int verbosity, const QString &text);

signals:
    void startStep(int level, const QString &step);
    void finishStep(int level, const QString &step, bool success);
    void verboseOutput(int level, const QString &step) const;

protected:
    // Whether the group fields of `other` replace this group's fields.
    bool takesOverFields(const ManifestGroup &other, int mode) const;
    void fieldConflictWarning(const QString &label, QStringList &warnings);
    void itemFieldConflictWarning(const ManifestItem &item, const QString &label,
                                  QStringList &warnings);
    static void itemConflictExclusion(const ManifestItem &item, const QString &label,
                                      QueryAPIErrorList &errors);
    void mergeCapabilityDefinitions(const CapabilityDefinitions &incoming,
                                    QueryAPIErrorList &errors);
    // Copies packId and availability and shares the items of this group.
    void finishClone(ManifestGroup &copy) const;

private:
    // The commit of each item in the stored order, as its qHash and its place
    // in one text of all commits, with the item's source kind: a lookup by
    // commit compares hashes and then a few adjacent characters, not the
    // items, which in a large database are rarely in the cache. Kept current
    // by the changes that add, remove or reorder items while the items are at
    // hand; the others drop it until the next lookup. A removed commit's text
    // stays unused in the text.
    struct CommitEntry
    {
        size_t hash;
        qsizetype offset;
        qsizetype size;
        int sourceKind;
    };
    void itemsChanged();
    // Keeps the items at the positions for which `keep(position)` holds, in
    // order, with their commits; asked in order, before anything moves there.
    template<class Keep> void keepItems(Keep keep);
    void appendCommit(const ManifestItem &item) const;
    const QList<CommitEntry> &commitEntries() const;
    // The stored position of the first item from `from` on with that commit, or -1.
    qsizetype indexOfCommit(const QString &commit, qsizetype from = 0) const;
    bool isExcluded(const ManifestItem &item, const ItemExclusionMap &exclusions) const;

    Logger *m_logger;
    QString m_id;
    QString m_name;
    QUrl m_uri;
    QUrl m_lvxFileUrl;
    QString m_repoName;
    QString m_description;
    QString m_category;
    QString m_requiredCapabilitiesText;
    QString m_providedCapabilitiesText;
    QString m_packId;
    qint32 m_availability = 0;
    qint32 m_precedence = 0;
    ManifestItemList m_items;
    mutable ManifestItemList m_sortedCache;
    mutable bool m_sortedValid = false;
    mutable QList<CommitEntry> m_commits;
    mutable QString m_commitTexts;
    mutable bool m_commitsValid = true;
    CapabilityDefinitions m_capabilityDefinitions;
    // Mostly the one view that stores the group.
    QVarLengthArray<RepoNameWatcher *, 1> m_repoNameWatchers;
};

using ManifestGroupPtr = std::shared_ptr<ManifestGroup>;

} // namespace varentek::lvx::lvxqueryapi
