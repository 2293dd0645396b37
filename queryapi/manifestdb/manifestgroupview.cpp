#include "queryapi/manifestdb/manifestgroupview.h"

#include "queryapi/manifestdb/textorder.h"

#include <QObject>
#include <QStringList>

namespace varentek::lvx::lvxqueryapi {

ManifestGroupView::~ManifestGroupView()
{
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
            ids.append(entry.key().text);
            stored.append(entry.value().group);
        }
        m_ordered.reserve(stored.size());
        for (const quint32 position : textOrder(ids))
            m_ordered.append(stored.at(position));
        m_orderedValid = true;
    }
    return m_ordered;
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
    remove(id);
    orderChanged();
    indexRepoName(group->repoName(), id);
    const QMetaObject::Connection uriWatch
        = QObject::connect(group.get(), &ManifestGroup::repoNameChanged,
                           [this, id](const QString &previous) {
                               unindexRepoName(previous, id);
                               indexRepoName(value(id)->repoName(), id);
                           });
    m_byId.insert(HashedText(id), {group, uriWatch});
}

void ManifestGroupView::remove(const QString &id)
{
    const auto found = m_byId.find(HashedText(id));
    if (found == m_byId.end())
        return;
    const Stored stored = found.value();
    m_byId.erase(found);
    QObject::disconnect(stored.uriWatch);
    unindexRepoName(stored.group->repoName(), id);
    orderChanged();
}

void ManifestGroupView::clear()
{
    for (const Stored &stored : std::as_const(m_byId))
        QObject::disconnect(stored.uriWatch);
    m_idsByRepoName.clear();
    m_byId.clear();
    orderChanged();
}

const ManifestGroupView::IdSet &ManifestGroupView::idsWithRepoName(const QString &repoName) const
{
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
