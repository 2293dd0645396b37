#pragma once

#include "queryapi/manifestdb/manifestgroup.h"

#include <QHash>
#include <QMap>
#include <QMetaObject>
#include <QString>

#include <set>

namespace varentek::lvx::lvxqueryapi {

// One view of the manifest database: groups by id, in id order, with a hash
// by id for lookups and an index from repository name to the ids that carry
// it. The index follows every insert and removal and a stored group's own URI
// changes, so that a lookup by repository name does not walk the whole view.
class ManifestGroupView
{
public:
    using GroupMap = QMap<QString, ManifestGroupPtr>;
    using IdSet = std::set<QString>;

    ManifestGroupView() = default;
    ~ManifestGroupView();
    ManifestGroupView(const ManifestGroupView &) = delete;
    ManifestGroupView &operator=(const ManifestGroupView &) = delete;

    const GroupMap &groups() const { return m_groups; }
    ManifestGroupPtr value(const QString &id) const { return m_byId.value(id); }
    bool contains(const QString &id) const { return m_byId.contains(id); }
    // The stored group without taking a share of it, or null.
    const ManifestGroup *find(const QString &id) const
    {
        const auto found = m_byId.constFind(id);
        return found == m_byId.cend() ? nullptr : found.value().get();
    }
    bool isEmpty() const { return m_groups.isEmpty(); }
    qsizetype size() const { return m_groups.size(); }

    // Stores `group` under its id, replacing whatever was stored there.
    void insert(const ManifestGroupPtr &group);
    void remove(const QString &id);
    void clear();

    // The ids of the stored groups with that repository name, in id order.
    const IdSet &idsWithRepoName(const QString &repoName) const;

private:
    void indexRepoName(const QString &repoName, const QString &id);
    void unindexRepoName(const QString &repoName, const QString &id);

    GroupMap m_groups;
    QHash<QString, ManifestGroupPtr> m_byId;
    QHash<QString, IdSet> m_idsByRepoName;
    QHash<QString, QMetaObject::Connection> m_uriWatches;
};

} // namespace varentek::lvx::lvxqueryapi
