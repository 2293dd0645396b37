#pragma once

#include "queryapi/manifestdb/itemkey.h"
#include "queryapi/manifestdb/manifestgroup.h"

#include <QHash>
#include <QList>
#include <QString>

#include <set>
#include <vector>

namespace varentek::lvx::lvxqueryapi {

// One view of the manifest database: groups by id, with an index from
// repository name to the ids that carry it. The index follows every insert
// and removal and a stored group's own URI changes, so that a lookup by
// repository name does not walk the whole view.
//
// The groups are held by id in a hash and put in id order when next listed:
// a load inserts and removes thousands of groups before the first listing, and
// an ordered map would compare each new id with a dozen stored ids spread
// over the heap.
class ManifestGroupView : private RepoNameWatcher
{
public:
    using GroupList = QList<ManifestGroupPtr>;
    using IdSet = std::set<QString>;

    ManifestGroupView() = default;
    ~ManifestGroupView();
    ManifestGroupView(const ManifestGroupView &) = delete;
    ManifestGroupView &operator=(const ManifestGroupView &) = delete;

    // The stored groups in id order. Valid until the view next changes.
    const GroupList &groups() const;
    // Calls `visit` with each stored group, asking the memory for the groups
    // and their item lists a few steps ahead, and for the items too when
    // `visit` reads them. `visit` must not change the view. In no particular
    // order: each walk treats or counts every group on its own, and putting
    // thousands of groups in id order would read every id.
    enum class Reads { GroupsOnly, Items };
    template<class Visit> void walk(Reads reads, Visit visit) const;
    ManifestGroupPtr value(const QString &id) const { return m_byId.value(HashedText(id)); }
    bool contains(const QString &id) const { return m_byId.contains(HashedText(id)); }
    // The stored group without taking a share of it, or null.
    const ManifestGroup *find(const QString &id) const
    {
        const auto found = m_byId.constFind(HashedText(id));
        return found == m_byId.cend() ? nullptr : found.value().get();
    }
    bool isEmpty() const { return m_byId.isEmpty(); }
    qsizetype size() const { return m_byId.size(); }

    // Stores `group` under its id, replacing whatever was stored there.
    void insert(const ManifestGroupPtr &group);
    void remove(const QString &id);
    void clear();

    // The ids of the stored groups with that repository name, in id order.
    const IdSet &idsWithRepoName(const QString &repoName) const;

private:
    // The stored groups in the hash's order; valid until the view changes.
    std::vector<const ManifestGroupPtr *> storedGroups() const;
    void repoNameChanged(const ManifestGroup &group, const QString &previous) override;
    void indexRepoName(const QString &repoName, const QString &id);
    void unindexRepoName(const QString &repoName, const QString &id);
    // Lets go of the ordered list, and so of its shares of removed groups.
    void orderChanged();

    // Keyed by hashed texts: growing them then reads no stored text.
    QHash<HashedText, ManifestGroupPtr> m_byId;
    QHash<HashedText, IdSet> m_idsByRepoName;
    mutable GroupList m_ordered;
    mutable bool m_orderedValid = true;
};

template<class Visit> void ManifestGroupView::walk(Reads reads, Visit visit) const
{
    const std::vector<const ManifestGroupPtr *> stored = storedGroups();
    const std::size_t count = stored.size();
    // Each stage reads what the one before asked for two steps earlier.
    constexpr std::size_t groupAhead = 6;
    constexpr std::size_t listAhead = 4;
    constexpr std::size_t itemsAhead = 2;
    for (std::size_t i = 0; i < count; ++i) {
        if (i + groupAhead < count)
            (*stored[i + groupAhead])->prefetchGroup();
        if (i + listAhead < count)
            (*stored[i + listAhead])->prefetchItemList();
        if (reads == Reads::Items && i + itemsAhead < count)
            (*stored[i + itemsAhead])->prefetchItems();
        visit(*stored[i]);
    }
}

} // namespace varentek::lvx::lvxqueryapi
