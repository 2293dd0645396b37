#include "queryapi/manifestdb/manifestdbmaker.h"

#include "queryapi/version.h"

#include <QMetaObject>

#include <algorithm>
#include <vector>

namespace varentek::lvx::lvxqueryapi {

ManifestDbMaker::ManifestDbMaker(const Version &toolsVersion)
    : ManifestDb(toolsVersion)
{
}

ManifestDbMaker::~ManifestDbMaker() = default;

QueryAPIErrorList ManifestDbMaker::addGroup(const ManifestGroupPtr &group, int mergeMode)
{
    QueryAPIErrorList errors;
    if (!group)
        return errors;

    const ManifestGroupPtr sameRepo = groupByRepoName(group->repoName());
    if (sameRepo && sameRepo->id() != group->id() && !(group->isApp() && sameRepo->isApp())) {
        if (group->precedence() < sameRepo->precedence())
            return errors;
        if (group->precedence() == sameRepo->precedence()) {
            discardGroup(*sameRepo);
            discardGroup(*group);
            reportSameRepoDiscard(*group, errors);
            reportSameRepoDiscard(*sameRepo, errors);
            return errors;
        }
        m_currentView->remove(sameRepo->id());
    }

    const ManifestGroupPtr kept = group->copyWithoutExcluded(m_excludedItems);
    if (!kept->hasItems()) {
        errors.append(QueryAPIError(
            LoggingLevels::INFO,
            tr("%1 with ID \"%2\" will be skipped since all items were filtered out due to merge "
               "conflicts.")
                .arg(kept->kindName(), kept->id())));
        return errors;
    }
    if (!isDiscarded(*kept, errors))
        insertOrMerge(kept, mergeMode, errors);
    dropIfEmpty(kept->id());
    return errors;
}

bool ManifestDbMaker::isDiscarded(const ManifestGroup &group, QueryAPIErrorList &errors) const
{
    const auto byId = m_discardedIds.constFind(group.id());
    if (byId != m_discardedIds.cend() && byId.value() >= group.precedence())
        return true;
    const auto byUrl = m_discardedRepoUrls.constFind(normalizedRepoUrl(group.uri()));
    if (byUrl != m_discardedRepoUrls.cend() && byUrl.value() >= group.precedence()) {
        reportSameRepoDiscard(group, errors);
        return true;
    }
    return false;
}

void ManifestDbMaker::discardGroup(const ManifestGroup &group)
{
    m_currentView->remove(group.id());
    m_discardedIds.insert(group.id(), group.precedence());
    if (!group.isApp())
        m_discardedRepoUrls.insert(normalizedRepoUrl(group.uri()), group.precedence());
}

void ManifestDbMaker::discardById(const QString &id)
{
    if (const ManifestGroupPtr stored = m_currentView->value(id))
        discardGroup(*stored);
}

void ManifestDbMaker::insertOrMerge(const ManifestGroupPtr &group, int mergeMode,
                                    QueryAPIErrorList &errors)
{
    const ManifestGroupPtr existing = m_currentView->value(group->id());
    if (!existing)
        m_currentView->insert(group);
    else
        mergeWithExisting(group->id(), group, existing, mergeMode, errors);
}

void ManifestDbMaker::mergeWithExisting(const QString &id, const ManifestGroupPtr &incoming,
                                        const ManifestGroupPtr &existing, int mergeMode,
                                        QueryAPIErrorList &errors)
{
    const QMetaObject::Connection relay
        = connect(existing.get(), &ManifestGroup::verboseOutput, this, &ManifestDb::verboseOutput);
    QStringList warnings;
    const bool merged = existing->merge(*incoming, m_excludedItems, warnings, mergeMode, errors);
    disconnect(relay);
    existing->removeExcludedItems(m_excludedItems);

    if (merged) {
        existing->sortItemsByCommit();
        return;
    }
    if (existing->kindName() == incoming->kindName()) {
        discardById(id);
        return;
    }
    if (existing->precedence() == incoming->precedence()) {
        errors.append(QueryAPIError(LoggingLevels::WARNING,
                                    tr("\"%1\" and \"%2\" items with ID \"%3\" were found in this "
                                       "super-manifest. All items "
                                       "with ID \"%3\" in this super-manifest will be discarded.")
                                        .arg(existing->kindName(), incoming->kindName(), id)));
        discardById(id);
        return;
    }
    if (mergeMode == 3 || (mergeMode == 1 && incoming->precedence() > existing->precedence())) {
        m_currentView->remove(id);
        insertOrMerge(incoming, mergeMode, errors);
    }
}

void ManifestDbMaker::dropIfEmpty(const QString &id)
{
    const ManifestGroupPtr stored = m_currentView->value(id);
    if (stored && !stored->hasItems())
        m_currentView->remove(id);
}

void ManifestDbMaker::reportSameRepoDiscard(const ManifestGroup &group, QueryAPIErrorList &errors)
{
    const QString kinds = group.isBsp()   ? tr("Boards")
                          : group.isApp() ? tr("Applications")
                                          : tr("Middleware");
    errors.append(QueryAPIError(
        LoggingLevels::ERROR,
        tr("All %1 with ID \"%2\" in this super-manifest will be discarded because found other "
           "item which refers to the same git reponame (%3).")
            .arg(kinds, group.id(), group.repoName())));
}

void ManifestDbMaker::addInactivePackItem(const QString &packText, const QString &repoName,
                                          const QString &commit)
{
    m_inactivePackItems.insert({repoName, commit}, packText);
}

void ManifestDbMaker::addSdkGroups(const SdkGroupList &groups, QueryAPIErrorList &errors)
{
    QStringList duplicates;
    for (const SdkGroupPtr &incoming : groups) {
        for (const SdkGroupPtr &stored : std::as_const(m_sdkGroups)) {
            if (incoming->id().compare(stored->id(), Qt::CaseInsensitive) == 0)
                duplicates.append(stored->id());
        }
    }
    for (const QString &id : std::as_const(duplicates)) {
        errors.append(
            QueryAPIError(
                LoggingLevels::WARNING,
                tr("Duplicate SDK definitions with ID '%1' detected. Discarding all of them.")
                    .arg(id)),
            true);
    }
    const auto isDuplicate = [&duplicates](const SdkGroupPtr &group) {
        return duplicates.contains(group->id(), Qt::CaseInsensitive);
    };
    m_sdkGroups.removeIf(isDuplicate);
    for (const SdkGroupPtr &incoming : groups) {
        if (!isDuplicate(incoming))
            m_sdkGroups.append(incoming);
    }
}

void ManifestDbMaker::preferEarlyAccessItems()
{
    for (const ManifestGroupPtr &group : m_currentView->groups()) {
        if (!group->isApp() && !group->isLib())
            continue;
        const ManifestItemList items = group->items();
        const qsizetype earlyAccess
            = std::count_if(items.cbegin(), items.cend(), [](const auto &item) {
                  return item->sourceKind() == ManifestSource::EarlyAccessPack;
              });
        if (earlyAccess == 0 || earlyAccess == items.size())
            continue;
        for (const ManifestItemPtr &item : items) {
            if (item->sourceKind() != ManifestSource::EarlyAccessPack)
                group->dropItem(item);
        }
    }
}

void ManifestDbMaker::keepEarlyAccessBoardsOnly()
{
    QList<ManifestGroupPtr> emptied;
    for (const ManifestGroupPtr &group : m_currentView->groups()) {
        if (!group->isBsp())
            continue;
        const ManifestItemList items = group->items();
        for (const ManifestItemPtr &item : items) {
            if (item->sourceKind() != ManifestSource::EarlyAccessPack)
                group->dropItem(item);
        }
        if (!group->hasItems())
            emptied.append(group);
    }
    for (const ManifestGroupPtr &group : std::as_const(emptied))
        removeGroup(group);
}

void ManifestDbMaker::applySdkFilter(const SdkItemPtr &sdkVersion)
{
    m_sdkView.clear();
    if (sdkVersion) {
        for (const ManifestGroupPtr &group : m_fullView.groups()) {
            const ManifestGroupPtr copy = group->clone();
            copy->clearItems();
            for (const ManifestItemPtr &item : group->items()) {
                if (sdkVersion->containsAsset(item->repoName(), item->commit()))
                    copy->addItem(item);
            }
            if (copy->hasItems())
                m_sdkView.insert(copy);
        }
    }
    m_currentView = sdkVersion ? &m_sdkView : &m_fullView;
    m_sdkFilter = sdkVersion;
}

void ManifestDbMaker::removeGroup(const ManifestGroupPtr &group)
{
    if (group)
        m_currentView->remove(group->id());
}

void ManifestDbMaker::removeGroupsByRepoName(const QString &repoName)
{
    const ManifestGroupView::IdSet ids = m_currentView->idsWithRepoName(repoName);
    for (const QString &id : ids)
        m_currentView->remove(id);
}

void ManifestDbMaker::addDependency(const ItemKeyPair &depender, const ItemKeyPair &dependee)
{
    QList<ItemKeyPair> &dependees = m_dependencyMap[HashedItemKey(depender)];
    if (!dependees.contains(dependee))
        dependees.append(dependee);
}

void ManifestDbMaker::removeDependencies(const ItemKeyPair &depender)
{
    m_dependencyMap.remove(HashedItemKey(depender));
}

void ManifestDbMaker::validateDependencies(QueryAPIErrorList &errors,
                                           const QSet<ItemKeyPair> *skippedKeys)
{
    // The map is hashed for the adds; the check reports in key order. It
    // walks the entries in place and drops unknown dependers after the walk,
    // which the walk itself never reads back.
    struct Entry
    {
        const HashedItemKey *depender;
        QList<ItemKeyPair> *dependees;
    };
    std::vector<Entry> entries;
    entries.reserve(std::size_t(m_dependencyMap.size()));
    for (auto entry = m_dependencyMap.begin(); entry != m_dependencyMap.end(); ++entry)
        entries.push_back({&entry.key(), &entry.value()});
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return compareStringPairs(a.depender->pair, b.depender->pair) < 0;
    });

    QList<HashedItemKey> unknownDependers;
    // Dependers of one id come in a row: their group is looked up once.
    const QString *groupId = nullptr;
    const ManifestGroup *group = nullptr;
    for (const Entry &entry : entries) {
        const ItemKeyPair &depender = entry.depender->pair;
        if (!groupId || *groupId != depender.first) {
            groupId = &depender.first;
            group = m_currentView->find(depender.first);
        }
        if (!group || !group->hasItemWithCommit(depender.second)) {
            if (skippedKeys && skippedKeys->contains(depender))
                continue;
            errors.append(
                QueryAPIError(
                    LoggingLevels::WARNING,
                    tr("Found unknown depender \"%1\" \"%2\" in the dependency manifest data.")
                        .arg(depender.first, depender.second)),
                true);
            unknownDependers.append(*entry.depender);
            continue;
        }
        QList<ItemKeyPair> &dependees = *entry.dependees;
        for (auto dependee = dependees.begin(); dependee != dependees.end();) {
            if (*dependee == depender) {
                errors.append(
                    QueryAPIError(LoggingLevels::WARNING,
                                  tr("Dependee \"%1\" \"%2\" is the same as the depender.")
                                      .arg(dependee->first, dependee->second)),
                    true);
                dependee = dependees.erase(dependee);
                continue;
            }
            if (!hasItem(*dependee)) {
                errors.append(QueryAPIError(LoggingLevels::WARNING,
                                            tr("\"%1\" \"%2\" requires \"%3\" \"%4\" which is not "
                                               "present in the manifest data.")
                                                .arg(depender.first, depender.second,
                                                     dependee->first, dependee->second)),
                              true);
            }
            ++dependee;
        }
    }
    for (const HashedItemKey &depender : std::as_const(unknownDependers))
        m_dependencyMap.remove(depender);
}

} // namespace varentek::lvx::lvxqueryapi
