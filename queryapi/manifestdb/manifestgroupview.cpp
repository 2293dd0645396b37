/*
 * Keeps each stored group in a hash by id and its id in a second index by repository name.
 * Insertion, removal and clearing update both and add or take off the view as the group's watcher,
 * and a name change reported by a group moves its id between index entries. The id-ordered list is
 * built on demand and emptied by changes to the stored groups.
 */
#include "queryapi/manifestdb/manifestgroupview.h"

#include "queryapi/manifestdb/textorder.h"

#include <QStringList>

namespace varentek::lvx::lvxqueryapi {

ManifestGroupView::~ManifestGroupView()
{
    // Groups are shared and may outlive the view, so the view takes itself off their watcher lists
    // before it goes.
    clear();
}

const ManifestGroupView::GroupList &ManifestGroupView::groups() const
{
    if (!m_orderedValid) {
        QStringList ids;
        GroupList stored;
        ids.reserve(m_byId.size());
        stored.reserve(m_byId.size());
        for (auto entry = m_byId.cbegin(); entry != m_byId.cend(); ++entry) {
            ids.append(entry.key().key);
            stored.append(entry.value());
        }
        // The list is empty here: whatever clears the valid flag also clears the list, so
        // appending cannot duplicate groups.
        m_ordered.reserve(stored.size());
        for (const quint32 position : textOrder(ids))
            m_ordered.append(stored.at(position));
        m_orderedValid = true;
    }
    return m_ordered;
}

std::vector<const ManifestGroupPtr *> ManifestGroupView::storedGroups() const
{
    std::vector<const ManifestGroupPtr *> stored;
    stored.reserve(std::size_t(m_byId.size()));
    for (auto entry = m_byId.cbegin(); entry != m_byId.cend(); ++entry)
        stored.push_back(&entry.value());
    return stored;
}

void ManifestGroupView::orderChanged()
{
    if (!m_orderedValid)
        return;
    m_ordered.clear();
    m_orderedValid = false;
}

void ManifestGroupView::insert(const ManifestGroupPtr &group)
{
    const QString id = group->id();
    // Overwriting the hash entry alone would leave the replaced group watched and its id under the
    // old repository name.
    remove(id);
    orderChanged();
    indexRepoName(group->repoName(), id);
    group->addRepoNameWatcher(this);
    m_byId.insert(HashedText(id), group);
}

void ManifestGroupView::repoNameChanged(const ManifestGroup &group, const QString &previous)
{
    // The group already reports its new name, so the old entry can only be found through
    // `previous`.
    unindexRepoName(previous, group.id());
    indexRepoName(group.repoName(), group.id());
}

void ManifestGroupView::remove(const QString &id)
{
    // The taken pointer keeps the group alive for the steps below.
    const ManifestGroupPtr stored = m_byId.take(HashedText(id));
    if (!stored)
        return;
    stored->removeRepoNameWatcher(this);
    unindexRepoName(stored->repoName(), id);
    orderChanged();
}

void ManifestGroupView::clear()
{
    for (const ManifestGroupPtr &stored : std::as_const(m_byId))
        stored->removeRepoNameWatcher(this);
    m_idsByRepoName.clear();
    m_byId.clear();
    orderChanged();
}

const ManifestGroupView::IdSet &ManifestGroupView::idsWithRepoName(const QString &repoName) const
{
    // Lets an unknown name return a reference too.
    static const IdSet none;
    const auto found = m_idsByRepoName.constFind(HashedText(repoName));
    return found == m_idsByRepoName.cend() ? none : found.value();
}

void ManifestGroupView::indexRepoName(const QString &repoName, const QString &id)
{
    m_idsByRepoName[HashedText(repoName)].insert(id);
}

void ManifestGroupView::unindexRepoName(const QString &repoName, const QString &id)
{
    const auto found = m_idsByRepoName.find(HashedText(repoName));
    if (found == m_idsByRepoName.end())
        return;
    found.value().erase(id);
    if (found.value().empty())
        m_idsByRepoName.erase(found);
}

} // namespace varentek::lvx::lvxqueryapi
