/*
 * Fills the database: it adds groups to the current view, settling conflicts over ids and
 * repositories, and later narrows the views and checks the dependencies. An added group is first
 * compared with a stored group of the same repository, then stripped of excluded versions, checked
 * against earlier discards, and finally inserted or merged. Discards are remembered with their
 * precedence, so later groups of the same id or repository can be refused as well. Validation
 * compares the dependency map with the view that is current at that moment, so the groups have to
 * be in place first.
 */
#include "queryapi/manifestdb/manifestdbmaker.h"

#include "queryapi/version.h"

#include <QMetaMethod>
#include <QMetaObject>

#include <algorithm>
#include <vector>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Whether each depender and dependee of a dependency map names a stored
// version of the view. The keys are looked up in key order, so that each id's
// group is found once and read while at hand, not once per pair in the heap's
// random order, and each key only once.
class StoredKeys
{
public:
    StoredKeys(const DependencyMap &map, const ManifestGroupView &view)
    {
        map.fold();
        m_dependers = map.size();
        // Each depender and dependee as (key, slot): dependers take the
        // slots 0 .. size() - 1, dependees the following ones.
        std::vector<std::pair<DependencyMap::Key, std::size_t>> keyed;
        // One entry per depender and per dependee, so the reserved space is exact and the vector
        // does not grow while it is filled.
        keyed.reserve(map.size() + map.dependeeCount());
        for (std::size_t position = 0; position < map.size(); ++position)
            keyed.emplace_back(map.depender(position), position);
        for (std::size_t index = 0; index < map.dependeeCount(); ++index)
            keyed.emplace_back(map.dependee(index), m_dependers + index);
        using Keyed = std::pair<DependencyMap::Key, std::size_t>;
        // Sorts by the minor key first and the major key second. The entries end up ordered by id
        // and then commit as long as the second pass keeps the order among equal ids: (1,5),
        // (0,7), (1,2) becomes (1,2), (1,5), (0,7) and then (0,7), (1,2), (1,5).
        sortByBucket(keyed, map.commitCount(),
                     [](const Keyed &entry) { return DependencyMap::commitNumber(entry.first); });
        sortByBucket(keyed, map.idCount(),
                     [](const Keyed &entry) { return DependencyMap::idNumber(entry.first); });

        const std::vector<const ManifestGroup *> groups = groupsById(map, view);
        m_stored.resize(keyed.size());
        const ManifestGroup *group = nullptr;
        // Differs from every id number, so the first entry always fetches its group.
        qint64 groupId = -1;
        for (std::size_t first = 0; first < keyed.size();) {
            const DependencyMap::Key key = keyed[first].first;
            if (DependencyMap::idNumber(key) != groupId) {
                groupId = DependencyMap::idNumber(key);
                group = groups[std::size_t(groupId)];
                prefetchAhead(groups, std::size_t(groupId));
            }
            // An id without a stored group makes all its commits count as not stored, with no
            // commit lookup.
            const bool stored = group && group->hasItemWithCommit(map.commit(key));
            // Gives one answer to every slot that has the same key. This loop also advances the
            // outer one, which has no step of its own.
            for (; first < keyed.size() && keyed[first].first == key; ++first)
                m_stored[keyed[first].second] = stored;
        }
    }

    bool hasDepender(std::size_t position) const { return m_stored[position]; }
    // With two dependers and three dependees, slots 0 and 1 belong to the dependers and dependee 1
    // reads slot 3. The indexes are those of the map as it was at construction, so answers must be
    // read before the map is changed.
    bool hasDependee(std::size_t index) const { return m_stored[m_dependers + index]; }

private:
    // The stored group of each id number, or null.
    static std::vector<const ManifestGroup *> groupsById(const DependencyMap &map,
                                                         const ManifestGroupView &view)
    {
        std::vector<const ManifestGroup *> groups(map.idCount());
        for (std::size_t id = 0; id < groups.size(); ++id)
            groups[id] = view.find(map.idText(quint32(id)));
        return groups;
    }

    // The ids come in number order: the groups and commit lists of the next
    // few are asked for while this one is checked.
    static void prefetchAhead(const std::vector<const ManifestGroup *> &groups, std::size_t id)
    {
        constexpr std::size_t groupAhead = 4;
        constexpr std::size_t listAhead = 2;
        // The group is asked for earlier than its list: at id 10 these lines ask for group 14 and
        // the list of group 12, and group 12 itself was asked for at id 8. Ids past the end and
        // ids without a group are skipped.
        if (id + groupAhead < groups.size() && groups[id + groupAhead])
            groups[id + groupAhead]->prefetchGroup();
        if (id + listAhead < groups.size() && groups[id + listAhead])
            groups[id + listAhead]->prefetchItemList();
    }

    std::size_t m_dependers = 0;
    std::vector<bool> m_stored;
};

} // namespace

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

    const ManifestGroupPtr sameRepo = sameRepoGroupOfOtherId(*group);
    // Two applications may share a repository under different ids; any other pairing is a conflict
    // that precedence decides. With a stored precedence of 2, an incoming 1 is dropped without a
    // message, an incoming 2 discards both groups with an error for each, and an incoming 3 takes
    // the stored group's place.
    if (sameRepo && !(group->isApp() && sameRepo->isApp())) {
        if (group->precedence() < sameRepo->precedence())
            return errors;
        if (group->precedence() == sameRepo->precedence()) {
            discardGroup(*sameRepo);
            discardGroup(*group);
            reportSameRepoDiscard(*group, errors);
            reportSameRepoDiscard(*sameRepo, errors);
            return errors;
        }
        // The outranked group is only removed. It gets no entry in the discard maps, unlike the
        // groups of a tie.
        m_currentView->remove(sameRepo->id());
    }

    // Versions excluded by earlier merges must not return with a later source. The result of this
    // step, not the caller's group, is what goes into the view.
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
    // A merge can exclude the last version of the stored group, and no empty group should stay in
    // the view.
    dropIfEmpty(kept->id());
    return errors;
}

ManifestGroupPtr ManifestDbMaker::sameRepoGroupOfOtherId(const ManifestGroup &group) const
{
    // Its own id alone under the name, as for a group met again in another
    // source, cannot answer another id: no stored version is read then.
    const ManifestGroupView::IdSet &ids = m_currentView->idsWithRepoName(group.repoName());
    if (ids.empty() || (ids.size() == 1 && *ids.cbegin() == group.id()))
        return {};
    // The stored group, not the filtered copy that groupByRepoName makes of
    // it: only its id, kind, precedence and URI matter here.
    ManifestGroupPtr stored = storedGroupByRepoName(group.repoName());
    // A stored group with the same id is no conflict: it is left to the merge in insertOrMerge.
    return stored && stored->id() != group.id() ? stored : ManifestGroupPtr();
}

bool ManifestDbMaker::isDiscarded(const ManifestGroup &group, QueryAPIErrorList &errors) const
{
    const auto byId = m_discardedIds.constFind(group.id());
    // A discard holds for its own precedence and lower ones: one recorded at 2 refuses groups of 1
    // and 2 but lets a 3 in. A refusal by id adds no message, one by URL reports an error.
    if (byId != m_discardedIds.cend() && byId.value() >= group.precedence())
        return true;
    const auto byUrl = m_discardedRepoUrls.constFind(normalizedRepoUrl(group.uri()));
    if (byUrl != m_discardedRepoUrls.cend() && byUrl.value() >= group.precedence()) {
        reportSameRepoDiscard(group, errors);
        return true;
    }
    return false;
}

// The group is still read after it has left the view, so the caller must hold a shared pointer to
// it; otherwise the removal could destroy it. Discarding the same id again overwrites the recorded
// precedence.
void ManifestDbMaker::discardGroup(const ManifestGroup &group)
{
    m_currentView->remove(group.id());
    m_discardedIds.insert(group.id(), group.precedence());
    // Applications may share a repository, so discarding one must not block others by URL.
    if (!group.isApp())
        m_discardedRepoUrls.insert(normalizedRepoUrl(group.uri()), group.precedence());
}

void ManifestDbMaker::discardById(const QString &id)
{
    // The local pointer keeps the group alive through the removal in discardGroup. An unknown id
    // does nothing.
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
    // Relayed only when someone listens: a connection costs more than most
    // merges, and leaves the group its connection data.
    QMetaObject::Connection relay;
    if (isSignalConnected(QMetaMethod::fromSignal(&ManifestDb::verboseOutput))) {
        relay = connect(existing.get(), &ManifestGroup::verboseOutput, this,
                        &ManifestDb::verboseOutput);
    }
    QStringList warnings;
    // Works on the stored group in place, so a successful merge needs no new insertion into the
    // view.
    const bool merged = existing->merge(*incoming, m_excludedItems, warnings, mergeMode, errors);
    // Without a listener the handle is unset, and disconnecting an unset handle has no effect.
    disconnect(relay);
    // The merge can add exclusions, so the stored group is cleaned after it, whether or not the
    // merge succeeded.
    existing->removeExcludedItems(m_excludedItems);

    if (merged) {
        existing->sortItemsByCommit();
        return;
    }
    // A failed merge between groups of the same kind discards the whole id, so neither side stays.
    if (existing->kindName() == incoming->kindName()) {
        discardById(id);
        return;
    }
    // With different kinds of equal precedence neither can be preferred. The id is recorded as
    // discarded, so a third group with it and no higher precedence is refused too.
    if (existing->precedence() == incoming->precedence()) {
        errors.append(QueryAPIError(LoggingLevels::WARNING,
                                    tr("\"%1\" and \"%2\" items with ID \"%3\" were found in this "
                                       "super-manifest. All items "
                                       "with ID \"%3\" in this super-manifest will be discarded.")
                                        .arg(existing->kindName(), incoming->kindName(), id)));
        discardById(id);
        return;
    }
    // Mode 3 always lets the incoming kind replace the stored one; mode 1 does so only for a
    // higher precedence, such as 2 over 1. Otherwise the stored group stays and the incoming one
    // is dropped without a message.
    if (mergeMode == 3 || (mergeMode == 1 && incoming->precedence() > existing->precedence())) {
        m_currentView->remove(id);
        // The id has just been removed, so this call finds no stored group and inserts at once;
        // the recursion goes no deeper.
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
    // A group that is neither a board nor an application is reported as middleware.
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
    // A second entry for the same repository and commit replaces the first text.
    m_inactivePackItems.insert({repoName, commit}, packText);
}

void ManifestDbMaker::addSdkGroups(const SdkGroupList &groups, QueryAPIErrorList &errors)
{
    // Duplicates are collected before m_sdkGroups changes, because both sides have to go. With
    // "Sdk-A" stored and "sdk-a" incoming, the ids match regardless of case, the warning names
    // "Sdk-A", and neither definition remains.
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
    // Stored duplicates go first, then the loop below appends the incoming groups that are not
    // duplicates.
    m_sdkGroups.removeIf(isDuplicate);
    for (const SdkGroupPtr &incoming : groups) {
        if (!isDuplicate(incoming))
            m_sdkGroups.append(incoming);
    }
}

void ManifestDbMaker::preferEarlyAccessItems()
{
    m_currentView->walk(ManifestGroupView::Reads::GroupsOnly, [](const ManifestGroupPtr &group) {
        if (!group->isApp() && !group->isLib())
            return;
        const qsizetype earlyAccess = group->itemCountFromSource(ManifestSource::EarlyAccessPack);
        // With no early-access version the regular ones stay, and with nothing else there is
        // nothing to remove. In a mixed group, say 2 of 5, only the 2 remain, so this step never
        // empties a group.
        if (earlyAccess == 0 || earlyAccess == group->items().size())
            return;
        group->keepItemsFromSource(ManifestSource::EarlyAccessPack);
    });
}

void ManifestDbMaker::keepEarlyAccessBoardsOnly()
{
    // Emptied groups are collected and removed after the walk, so the view does not change while
    // it is being walked.
    QList<ManifestGroupPtr> emptied;
    const auto keepEarlyAccess = [&emptied](const ManifestGroupPtr &group) {
        if (!group->isBsp())
            return;
        // Unlike preferEarlyAccessItems, this has no exception for boards without an early-access
        // version: they lose all versions and then their group.
        group->keepItemsFromSource(ManifestSource::EarlyAccessPack);
        if (!group->hasItems())
            emptied.append(group);
    };
    m_currentView->walk(ManifestGroupView::Reads::GroupsOnly, keepEarlyAccess);
    for (const ManifestGroupPtr &group : std::as_const(emptied))
        removeGroup(group);
}

void ManifestDbMaker::applySdkFilter(const SdkItemPtr &sdkVersion)
{
    m_sdkView.clear();
    if (sdkVersion) {
        // Reads the full view even when an SDK view was current, so each new filter starts from
        // all stored groups and not from the previous selection.
        m_fullView.walk(ManifestGroupView::Reads::Items, [&](const ManifestGroupPtr &group) {
            // Most groups hold no asset of the version: the copy is made at
            // the first one.
            ManifestGroupPtr copy;
            for (const ManifestItemPtr &item : group->items()) {
                if (!sdkVersion->containsAsset(item->repoName(), item->commit()))
                    continue;
                if (!copy) {
                    // Cloning and then clearing keeps the group's own data while the list starts
                    // empty. The items added next are the same objects that the full view holds.
                    copy = group->clone();
                    copy->clearItems();
                }
                copy->addItem(item);
            }
            if (copy)
                m_sdkView.insert(copy);
        });
    }
    // View and filter are set together. A null version returns to the full view and leaves no
    // filter, so hasSdkFilter() agrees with the choice.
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
    // The id set is copied because each removal can change the view's own set while the loop runs
    // over it.
    const ManifestGroupView::IdSet ids = m_currentView->idsWithRepoName(repoName);
    for (const QString &id : ids)
        m_currentView->remove(id);
}

void ManifestDbMaker::addDependency(const ItemKeyPair &depender, const ItemKeyPair &dependee)
{
    m_dependencyMap.add(depender, dependee);
}

void ManifestDbMaker::removeDependencies(const ItemKeyPair &depender)
{
    m_dependencyMap.remove(depender);
}

void ManifestDbMaker::validateDependencies(QueryAPIErrorList &errors,
                                           const QSet<ItemKeyPair> *skippedKeys)
{
    using Key = DependencyMap::Key;
    DependencyMap &map = m_dependencyMap;
    // Its constructor folds the map, so it is built before any size or position is read from the
    // map here.
    const StoredKeys stored(map, *m_currentView);
    // Skipped is the starting state and stays for unknown dependers the caller asked to pass over:
    // no warning, and their entries remain. Known dependers have their dependees checked, and
    // Unknown ones are dropped at the end.
    enum Check : quint8 { Skipped, Known, Unknown };
    std::vector<Check> checks(map.size(), Skipped);
    // Going in key order lists the warnings by depender instead of by position in the map.
    for (const std::size_t position : map.positionsInKeyOrder()) {
        const Key depender = map.depender(position);
        if (!stored.hasDepender(position)) {
            if (skippedKeys && skippedKeys->contains(map.pair(depender)))
                continue;
            errors.append(
                QueryAPIError(
                    LoggingLevels::WARNING,
                    tr("Found unknown depender \"%1\" \"%2\" in the dependency manifest data.")
                        .arg(map.id(depender), map.commit(depender))),
                true);
            checks[position] = Unknown;
            continue;
        }
        checks[position] = Known;
        // The dependees of a position end where those of the next position begin: starts of 4 and
        // 7 give the indexes 4, 5 and 6.
        for (std::size_t index = map.firstDependee(position);
             index < map.firstDependee(position + 1); ++index) {
            const Key dependee = map.dependee(index);
            // Tested before the presence check, so a version that requires itself gets only this
            // warning.
            if (dependee == depender) {
                errors.append(
                    QueryAPIError(LoggingLevels::WARNING,
                                  tr("Dependee \"%1\" \"%2\" is the same as the depender.")
                                      .arg(map.id(dependee), map.commit(dependee))),
                    true);
            } else if (!stored.hasDependee(index)) {
                errors.append(QueryAPIError(LoggingLevels::WARNING,
                                            tr("\"%1\" \"%2\" requires \"%3\" \"%4\" which is not "
                                               "present in the manifest data.")
                                                .arg(map.id(depender), map.commit(depender),
                                                     map.id(dependee), map.commit(dependee))),
                              true);
            }
        }
    }
    // Runs after the loop, since the checks are indexed by the positions of the unfiltered map. It
    // drops unknown dependers, and the self-references of known ones. A dependee that is not
    // stored is only reported and stays in the map, so dependencies() can answer keys for which
    // hasItem() is false.
    map.filter([&checks](std::size_t position) { return checks[position] != Unknown; },
               [&](std::size_t position, Key dependee) {
                   return checks[position] != Known || dependee != map.depender(position);
               });
}

} // namespace varentek::lvx::lvxqueryapi
