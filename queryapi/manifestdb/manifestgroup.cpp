/*
 * Holds one manifest group's fields and versions, answers look-ups on them, and merges another
 * group's fields and versions into its own. Two lazily built caches sit beside the item list: a
 * sorted copy, and a commit table whose entry at a position describes the item at that position.
 * Code that changes the list must either keep these caches in step or mark them stale. Merging
 * settles the group's fields first, then adds each incoming item or hands it to mergeItems when
 * its commit is already present. Conflicting versions are recorded in an exclusion map, which
 * removeExcludedItems can apply afterwards.
 */
#include "queryapi/manifestdb/manifestgroup.h"

#include "queryapi/contentlocations.h"
#include "queryapi/logger.h"
#include "queryapi/manifestdb/capabilities.h"
#include "queryapi/queryapierror.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Takes the lists by value, so sorting leaves the callers' lists alone. Order is ignored but
// repeats count: {2, 1} equals {1, 2}, while {1, 1, 2} does not.
bool sameSortedFlowVersions(QList<qint32> a, QList<qint32> b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

// A version read from a local file or a local content folder (named by UUID).
bool isLocalSource(const ManifestItem &item)
{
    // Both tests are needed: a bare UUID has no file scheme, so isLocalFile() is false for it.
    const QUrl url(item.sourceLocation());
    return (url.isValid() && url.isLocalFile()) || isUuid(item.sourceLocation());
}

// The best lockable release of `major` among `items`, or empty.
ManifestItemPtr bestRelease(const ManifestItemList &items, int major, bool earlyAccessOnly)
{
    ManifestItemPtr best;
    for (const ManifestItemPtr &item : items) {
        if (earlyAccessOnly && item->sourceKind() != ManifestSource::EarlyAccessPack)
            continue;
        const TagVersion &tag = item->commitVersion();
        if (!tag.isRelease() || item->isNotForLocking() || qint32(tag.version.major) != major)
            continue;
        if (!best)
            best = item;
        else {
            // The major numbers are equal here, so minor and then patch decide: 2.3.1 beats 2.2.9.
            // An equal version does not replace `best`, so the first one in list order stays.
            const Version &a = tag.version;
            const Version &b = best->commitVersion().version;
            if (a.minor > b.minor || (a.minor == b.minor && a.patch > b.patch))
                best = item;
        }
    }
    return best;
}

// A hint that `address` is read soon; nothing where the compiler has none.
inline void prefetch(const void *address)
{
#if defined(__GNUC__) || defined(__clang__)
    // The built-in does not fault on an invalid address, so the data pointer of an empty list may
    // be passed.
    __builtin_prefetch(address);
#else
    Q_UNUSED(address);
#endif
}

} // namespace

// Accepts the hyphenated form without braces, in either letter case. The third block must start
// with 1 to 5 and the fourth with 8, 9, a or b, so an all-zero UUID is rejected.
bool isUuid(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[1-5][0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}"
                       "-[0-9a-fA-F]{12}$"));
    return pattern.match(text).hasMatch();
}

// The repository name is derived from `uri`, and the LVX file URL starts out equal to it. Only the
// logger's address is kept, so the logger must outlive the group.
ManifestGroup::ManifestGroup(Logger &logger, const QString &id, const QString &name,
                             const QUrl &uri, const QString &description,
                             const QString &category, const QString &requiredCapabilitiesText,
                             const QString &providedCapabilitiesText, qint32 precedence,
                             const CapabilityDefinitions &capabilityDefinitions)
    : m_logger(&logger)
    , m_id(id)
    , m_name(name)
    , m_uri(uri)
    , m_lvxFileUrl(uri)
    , m_repoName(repoNameFromUrl(uri))
    , m_description(description)
    , m_category(category)
    , m_requiredCapabilitiesText(requiredCapabilitiesText)
    , m_providedCapabilitiesText(providedCapabilitiesText)
    , m_precedence(precedence)
    , m_capabilityDefinitions(capabilityDefinitions)
{
}

ManifestGroup::~ManifestGroup() = default;

// Sorts a copy on first use after a change; m_items keeps its own order, on which the commit table
// depends. The returned reference is to the cache, so its contents change when the list is sorted
// again.
const ManifestItemList &ManifestGroup::sortedItems() const
{
    if (!m_sortedValid) {
        m_sortedCache = sortManifestItems(m_items);
        m_sortedValid = true;
    }
    return m_sortedCache;
}

bool ManifestGroup::anyItemMatches(const ManifestItem &item) const
{
    const ManifestItemList &sorted = sortedItems();
    return std::any_of(sorted.cbegin(), sorted.cend(),
                       [&](const ManifestItemPtr &own) { return own->matches(item); });
}

// Asks the other group about each own version in turn and stops at the first match. With no match,
// each pair is compared. An empty group on either side gives false.
bool ManifestGroup::matchesGroup(const ManifestGroup &other) const
{
    const ManifestItemList &sorted = sortedItems();
    return std::any_of(sorted.cbegin(), sorted.cend(),
                       [&](const ManifestItemPtr &own) { return other.anyItemMatches(*own); });
}

// The kinds are tested in this order and the first that applies wins. A group of no known kind
// gives an empty text, which the merge messages then show between the quotes.
QString ManifestGroup::kindName() const
{
    if (isBsp())
        return tr("Board");
    if (isApp())
        return tr("Application");
    if (isLib())
        return tr("Middleware");
    return QString();
}

// The first version in sorted order supplies the name; m_name counts only while the group has no
// versions. Adding or removing a version can therefore change the result.
const QString &ManifestGroup::name() const
{
    const ManifestItemList &sorted = sortedItems();
    return sorted.isEmpty() ? m_name : sorted.constFirst()->name();
}

// Follows the same rule as name(), so both texts come from the same version.
const QString &ManifestGroup::description() const
{
    const ManifestItemList &sorted = sortedItems();
    return sorted.isEmpty() ? m_description : sorted.constFirst()->description();
}

// Watchers are told only when the derived repository name differs, and they receive the old name,
// by which they can find an entry filed under it. Both members are already updated when they are
// called. The LVX file URL is not touched here.
void ManifestGroup::setUri(const QUrl &uri)
{
    m_uri = uri;
    QString previous = std::exchange(m_repoName, repoNameFromUrl(uri));
    if (previous == m_repoName)
        return;
    // A copy: a watcher may let go of the group.
    const QVarLengthArray<RepoNameWatcher *, 1> watchers = m_repoNameWatchers;
    for (RepoNameWatcher *watcher : watchers)
        watcher->repoNameChanged(*this, previous);
}

// The two texts are never combined: a non-empty provided text hides the required one.
const QString &ManifestGroup::capabilitiesText() const
{
    return m_providedCapabilitiesText.isEmpty() ? m_requiredCapabilitiesText
                                                : m_providedCapabilitiesText;
}

// The entry must be appended before the text, because the current length of m_commitTexts is the
// offset at which this commit will start.
void ManifestGroup::appendCommit(const ManifestItem &item) const
{
    const QString &commit = item.commit();
    m_commits.append({qHash(commit), m_commitTexts.size(), commit.size(), item.sourceKind()});
    m_commitTexts.append(commit);
}

// Entry i describes m_items.at(i), so the table is built from the unsorted list. Callers use this
// to turn a position in the table into an item.
const QList<ManifestGroup::CommitEntry> &ManifestGroup::commitEntries() const
{
    if (!m_commitsValid) {
        m_commits.clear();
        m_commitTexts.clear();
        m_commits.reserve(m_items.size());
        for (const ManifestItemPtr &item : m_items)
            appendCommit(*item);
        m_commitsValid = true;
    }
    return m_commits;
}

// Returns the first position at or after `from`, or -1. The hash only rules out entries cheaply;
// equal hashes are confirmed on the text, since different commits can share one. commitEntries()
// has to run first because it also fills m_commitTexts.
qsizetype ManifestGroup::indexOfCommit(const QString &commit, qsizetype from) const
{
    const QList<CommitEntry> &entries = commitEntries();
    const size_t hash = qHash(commit);
    for (qsizetype i = from; i < entries.size(); ++i) {
        const CommitEntry &entry = entries.at(i);
        if (entry.hash == hash
            && QStringView(m_commitTexts).sliced(entry.offset, entry.size) == QStringView(commit))
            return i;
    }
    return -1;
}

// Returns null for an unknown commit. When several versions share it, the one that comes first in
// sorted order is returned, whatever its position in m_items.
ManifestItemPtr ManifestGroup::itemByCommit(const QString &commit) const
{
    const qsizetype first = indexOfCommit(commit);
    if (first < 0)
        return {};
    // Only versions that share a commit need the item order.
    if (indexOfCommit(commit, first + 1) < 0)
        return m_items.at(first);
    for (const ManifestItemPtr &item : sortedItems()) {
        if (item->commit() == commit)
            return item;
    }
    return {};
}

bool ManifestGroup::supportsFlowVersion(int flowVersion) const
{
    const ManifestItemList &sorted = sortedItems();
    return std::any_of(sorted.cbegin(), sorted.cend(), [&](const ManifestItemPtr &item) {
        return item->hasFlowVersion(flowVersion);
    });
}

bool ManifestGroup::isSameRepository(const QUrl &url) const
{
    if (url == m_uri)
        return true;
    // Cuts at the last ".git" along with whatever follows it, so URLs ending in "lib.git" and
    // "lib" compare equal. The comparison is case-sensitive.
    const auto cutAtGit = [](QString text) {
        const qsizetype at = text.lastIndexOf(QLatin1String(".git"), -1, Qt::CaseSensitive);
        if (at >= 0)
            text.truncate(at);
        return text;
    };
    return cutAtGit(url.toString()) == cutAtGit(m_uri.toString());
}

// Needed after a change that replaces the list as a whole. Methods that change single items update
// the commit table themselves, which saves a full rebuild.
void ManifestGroup::itemsChanged()
{
    m_sortedValid = false;
    m_commitsValid = false;
}

// The three prefetch steps build on each other: this one requests the group's members,
// prefetchItemList reads them to request the arrays, and prefetchItems reads the item array to
// reach the versions. Calling a later step too early makes it wait for the memory itself.
void ManifestGroup::prefetchGroup() const
{
    prefetch(this);
    prefetch(&m_items);
    prefetch(&m_commits);
}

void ManifestGroup::prefetchItemList() const
{
    prefetch(m_items.constData());
    prefetch(m_commits.constData());
    prefetch(m_commitTexts.constData());
}

void ManifestGroup::prefetchItems() const
{
    for (const ManifestItemPtr &item : m_items)
        item->prefetch();
}

// A valid commit table is extended instead of dropped, so a merge that alternates look-ups and
// additions does not rebuild it for each version. Duplicates are not checked here;
// mergeFieldsChecked does that beforehand.
void ManifestGroup::addItem(const ManifestItemPtr &item)
{
    m_items.append(item);
    m_sortedValid = false;
    if (m_commitsValid)
        appendCommit(*item);
}

void ManifestGroup::setItems(const ManifestItemList &items)
{
    m_items = items;
    itemsChanged();
}

void ManifestGroup::clearItems()
{
    m_items.clear();
    m_sortedCache.clear();
    m_sortedValid = false;
    m_commits.clear();
    m_commitTexts.clear();
    // An empty table describes an empty list correctly, so it counts as valid and later additions
    // can extend it.
    m_commitsValid = true;
}

// Removes the first version with both the same id and the same commit; without one, nothing
// changes.
void ManifestGroup::removeItem(const ManifestItem &item)
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i)->id() == item.id() && m_items.at(i)->commit() == item.commit()) {
            m_items.removeAt(i);
            m_sortedValid = false;
            // The commit's text stays in m_commitTexts so that the other offsets hold. With "v1",
            // "v22" and "v3" stored at 0, 2 and 5, removing the second leaves "v3" at 5.
            if (m_commitsValid)
                m_commits.removeAt(i);
            return;
        }
    }
}

// Compacts the list in place and keeps its order, moving commit entries along with their items. Of
// four items with the second refused, 2 moves to 1 and 3 to 2, and the list shrinks to three.
// `keep` receives positions and is asked once for each, in rising order.
template<class Keep> void ManifestGroup::keepItems(Keep keep)
{
    qsizetype kept = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (!keep(i))
            continue;
        if (kept != i) {
            m_items[kept] = m_items.at(i);
            if (m_commitsValid)
                m_commits[kept] = m_commits.at(i);
        }
        ++kept;
    }
    // With nothing dropped, nothing has moved either, so the sorted cache stays valid.
    if (kept == m_items.size())
        return;
    m_items.resize(kept);
    if (m_commitsValid)
        m_commits.resize(kept);
    m_sortedValid = false;
}

// Counts from the commit table, which holds each source kind, so the versions themselves are not
// read once the table exists.
qsizetype ManifestGroup::itemCountFromSource(int sourceKind) const
{
    const QList<CommitEntry> &entries = commitEntries();
    return std::count_if(entries.cbegin(), entries.cend(), [sourceKind](const CommitEntry &entry) {
        return entry.sourceKind == sourceKind;
    });
}

// The result follows the order of m_items, not the sorted order.
ManifestItemList ManifestGroup::itemsFromSource(int sourceKind) const
{
    const QList<CommitEntry> &entries = commitEntries();
    ManifestItemList result;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).sourceKind == sourceKind)
            result.append(m_items.at(i));
    }
    return result;
}

void ManifestGroup::keepItemsFromSource(int sourceKind)
{
    // Makes sure the table exists, since the predicate below reads it by position.
    commitEntries();
    // Entries from the position on are still unmoved when it is asked.
    keepItems([&](qsizetype i) { return m_commits.at(i).sourceKind == sourceKind; });
}

// Compares pointers, not ids or commits: another object for the same version stays.
void ManifestGroup::dropItem(const ManifestItemPtr &item)
{
    keepItems([&](qsizetype i) { return m_items.at(i) != item; });
}

// The precedence must match the recorded one as well. A version excluded at one precedence
// therefore does not block the same id and commit coming from a manifest with another.
bool ManifestGroup::isExcluded(const ManifestItem &item, const ItemExclusionMap &exclusions) const
{
    const auto it = exclusions.constFind(ItemKeyPair(item.id(), item.commit()));
    return it != exclusions.constEnd() && it.value() == item.precedence();
}

void ManifestGroup::removeExcludedItems(const ItemExclusionMap &exclusions)
{
    if (exclusions.isEmpty())
        return;
    // Most groups have no excluded version: their versions, which carry the
    // group's id, are then kept without a look-up, which would read each
    // version's commit text.
    const auto first = exclusions.lowerBound(ItemKeyPair(m_id, QString()));
    // The keys are ordered by id first, so if the map holds this id at all, the entry found is one
    // of its entries. A different id there, or the end of the map, means there is none.
    const bool idExcluded = first != exclusions.cend() && first.key().first == m_id;
    keepItems([&](qsizetype i) {
        const ManifestItem &item = *m_items.at(i);
        return (!idExcluded && item.id() == m_id) || !isExcluded(item, exclusions);
    });
}

// Puts the highest commit version first in m_items itself. The sort is stable, so versions that
// compare equal stay in their previous order.
void ManifestGroup::sortItemsByCommit()
{
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const ManifestItemPtr &a, const ManifestItemPtr &b) {
                         return a->commitVersion().compare(b->commitVersion()) > 0;
                     });
    // Equal items keep their order, so the sorted view stays as it is. The
    // sort has just read the items, so the commits follow them now.
    if (m_commitsValid) {
        // The positions have changed, so the old entries no longer describe the items beside them
        // and the table is rebuilt.
        m_commitsValid = false;
        commitEntries();
    }
}

// When several versions match, the first in sorted order is returned; null when none does.
ManifestItemPtr ManifestGroup::firstCompatibleItem(const ManifestItem &item) const
{
    for (const ManifestItemPtr &own : sortedItems()) {
        if (own->matches(item))
            return own;
    }
    return {};
}

// Without PreferEarlyAccess this is the first version in sorted order that passes the
// SkipLatestTags test. With it, the first early-access version wins even if others sort before it,
// and `first` is the fallback when there is none. Null if no version passes.
ManifestItemPtr ManifestGroup::preferredItem(int flags) const
{
    ManifestItemPtr first;
    for (const ManifestItemPtr &item : sortedItems()) {
        if ((flags & SkipLatestTags) && item->commitVersion().latest)
            continue;
        if (!(flags & PreferEarlyAccess))
            return item;
        if (item->sourceKind() == ManifestSource::EarlyAccessPack)
            return item;
        if (!first)
            first = item;
    }
    return first;
}

// An early-access release wins even when it is older: early-access 2.1.0 is chosen over an
// ordinary 2.4.0. The second search runs only if the first finds nothing.
ManifestItemPtr ManifestGroup::latestReleaseItem(int major) const
{
    const ManifestItemList &sorted = sortedItems();
    if (ManifestItemPtr earlyAccess = bestRelease(sorted, major, true))
        return earlyAccess;
    return bestRelease(sorted, major, false);
}

// setItems() marks the copy's caches stale, so it has to come before they are assigned. The item
// pointers are copied, not the items, so both groups refer to the same version objects.
void ManifestGroup::finishClone(ManifestGroup &copy) const
{
    // The copy starts with this group's items and so with its caches, which
    // it shares until either side changes.
    copy.setItems(m_items);
    copy.m_sortedCache = m_sortedCache;
    copy.m_sortedValid = m_sortedValid;
    copy.m_commits = m_commits;
    copy.m_commitTexts = m_commitTexts;
    copy.m_commitsValid = m_commitsValid;
    copy.setPackId(m_packId);
    copy.setAvailability(m_availability);
}

// Works on a clone, so this group keeps its excluded versions.
std::shared_ptr<ManifestGroup>
ManifestGroup::copyWithoutExcluded(const ItemExclusionMap &exclusions) const
{
    std::shared_ptr<ManifestGroup> copy = clone();
    copy->removeExcludedItems(exclusions);
    return copy;
}

// The predicate reads the clone's list, the one being compacted. The result may have no versions
// left; it is still returned.
std::shared_ptr<ManifestGroup> ManifestGroup::compatibleCopy(const Version &toolsVersion) const
{
    std::shared_ptr<ManifestGroup> copy = clone();
    copy->keepItems(
        [&](qsizetype i) { return copy->m_items.at(i)->supportsToolsVersion(toolsVersion); });
    return copy;
}

// Equal precedences never take over. Mode 3 takes the other group's fields whenever the
// precedences differ, even from a lower one; mode 1 only from a higher one, such as 5 over 0;
// other modes keep the own fields.
bool ManifestGroup::takesOverFields(const ManifestGroup &other, int mode) const
{
    return m_precedence != other.m_precedence
           && (mode == 3 || (mode == 1 && m_precedence < other.m_precedence));
}

// Returns the labels of fields whose first value was kept, for the caller to report. At equal
// precedence differing URLs throw, before any version is merged; with differing precedences the
// fields are either replaced together or left alone.
QStringList ManifestGroup::mergeFieldsChecked(const ManifestGroup &other,
                                              ItemExclusionMap &exclusions, int mode,
                                              QueryAPIErrorList &errors)
{
    QStringList warnings;
    if (m_precedence == other.m_precedence) {
        if (m_category != other.m_category) {
            // An empty category is filled in without a warning, since no value is lost.
            if (m_category.isEmpty())
                m_category = other.m_category;
            else
                fieldConflictWarning(QStringLiteral("Category"), warnings);
        }
        if (m_uri != other.m_uri) {
            throw QueryAPIError(
                LoggingLevels::ERROR,
                tr("The '%1' group has conflict in 'URI' field. All manifest groups with ID "
                   "\"%2\" and precedence \"%3\" will be discarded.")
                    .arg(kindName(), m_id, precedenceName(m_precedence)));
        }
        if (m_lvxFileUrl != other.m_lvxFileUrl) {
            throw QueryAPIError(
                LoggingLevels::ERROR,
                tr("The '%1' group has conflict in 'LvxFileUrl' field. All manifest groups with "
                   "ID \"%2\" and precedence \"%3\" will be discarded.")
                    .arg(kindName(), m_id, precedenceName(m_precedence)));
        }
        if (name() != other.name())
            fieldConflictWarning(QStringLiteral("Name"), warnings);
        if (description() != other.description())
            fieldConflictWarning(QStringLiteral("Desc"), warnings);
        if (m_packId != other.m_packId)
            fieldConflictWarning(QStringLiteral("LVXPackId"), warnings);
        mergeCapabilityDefinitions(other.m_capabilityDefinitions, errors);
    } else if (takesOverFields(other, mode)) {
        m_category = other.m_category;
        m_name = other.name();
        m_description = other.description();
        // Has to precede the loop over the items, because mergeItems compares each version's URI
        // with the group's current one.
        setUri(other.m_uri);
        m_lvxFileUrl = other.m_lvxFileUrl;
        m_requiredCapabilitiesText = other.m_requiredCapabilitiesText;
        m_providedCapabilitiesText = other.m_providedCapabilitiesText;
        m_packId = other.m_packId;
        m_capabilityDefinitions = other.m_capabilityDefinitions;
        m_precedence = other.m_precedence;
    }

    // Iterate a copy: merging may change `other` when it shares items with us.
    const ManifestItemList incoming = other.items();
    for (const ManifestItemPtr &item : incoming) {
        if (hasItemWithCommitOf(*item)) {
            // True means the two versions contradict each other, so neither is kept. If "v2" is
            // removed this way, a third manifest with "v2" finds no such commit and adds it again;
            // the recorded key and precedence let removeExcludedItems drop it then.
            if (mergeItems(item, errors, exclusions, warnings, mode)) {
                removeItem(*item);
                exclusions.insert(ItemKeyPair(item->id(), item->commit()), item->precedence());
            }
        } else {
            addItem(item);
        }
    }

    // Only reports the empty group. Removing it is left to the caller.
    if (m_items.isEmpty()) {
        errors.append(QueryAPIError(
            LoggingLevels::WARNING,
            tr("The '%1' manifest group with ID \"%2\" contains no Items and will be discarded.")
                .arg(kindName(), m_id)));
    }
    return warnings;
}

// Resolves two versions with the same commit. True tells the caller to remove and exclude the
// version; false means the list is already as it should stay, whether the existing one was kept or
// replaced.
bool ManifestGroup::mergeItems(const ManifestItemPtr &item, QueryAPIErrorList &errors,
                               ItemExclusionMap &exclusions, QStringList &warnings, int mode)
{
    const ManifestItemPtr existing = itemByCommit(item->commit());
    if (!existing)
        return false;

    // In mode 3 a version from a non-local source beats a local one, whatever their precedences.
    // If both or neither are local, the precedence rules below apply.
    if (mode == 3) {
        const bool existingLocal = isLocalSource(*existing);
        const bool incomingLocal = isLocalSource(*item);
        if (existingLocal && !incomingLocal) {
            removeItem(*existing);
            addItem(item);
            return false;
        }
        if (!existingLocal && incomingLocal)
            return false;
    }

    // The higher precedence wins outright, without comparing fields: an incoming 5 replaces an
    // existing 0, and the reverse leaves the list alone. Only equal precedences can conflict.
    if (existing->precedence() != item->precedence()) {
        if (existing->precedence() < item->precedence()) {
            removeItem(*existing);
            addItem(item);
        }
        return false;
    }

    bool exclude = false;
    if (existing->requiredCapabilitiesPerVersion() != item->requiredCapabilitiesPerVersion()
        || existing->providedCapabilitiesPerVersion() != item->providedCapabilitiesPerVersion()) {
        itemConflictExclusion(*item, QStringLiteral("PerVersionCaps"), errors);
        exclude = true;
    }
    if (!sameSortedFlowVersions(existing->flowVersions(), item->flowVersions())) {
        // A version already in the exclusion map is not reported again, though it is still
        // excluded.
        if (!exclusions.contains(ItemKeyPair(item->id(), item->commit()))) {
            errors.append(QueryAPIError(
                LoggingLevels::ERROR,
                tr("The id \"%1\" and version \"%2\" appear in two different manifest and have "
                   "conflicting flow-version information. This item will be excluded from the "
                   "database.")
                    .arg(item->id(), item->commit())));
        }
        exclude = true;
    }
    // Checks the incoming version against the group's URI, not against the existing version's.
    if (item->uri() != m_uri) {
        itemConflictExclusion(*item, QStringLiteral("Uri"), errors);
        exclude = true;
    }
    // Returns only after the three checks, so a version with several conflicts gets an error for
    // each of them.
    if (exclude)
        return true;

    if (existing->name() != item->name())
        itemFieldConflictWarning(*item, QStringLiteral("Name"), warnings);
    if (existing->description() != item->description())
        itemFieldConflictWarning(*item, QStringLiteral("Desc"), warnings);
    if (existing->packId() != item->packId())
        itemFieldConflictWarning(*item, QStringLiteral("LVXPackId"), warnings);
    if (existing->prefix() != item->prefix())
        itemFieldConflictWarning(*item, QStringLiteral("Prefix"), warnings);
    if (existing->versionDescription() != item->versionDescription())
        itemFieldConflictWarning(*item, QStringLiteral("VerDescription"), warnings);
    if (existing->versionNum() != item->versionNum())
        itemFieldConflictWarning(*item, QStringLiteral("VersionNum"), warnings);
    // Differing tool ranges do not exclude the version; the existing range stays in force, and the
    // message names it.
    if (existing->toolsMinVersion() != item->toolsMinVersion()
        || existing->toolsMaxVersion() != item->toolsMaxVersion()) {
        errors.append(QueryAPIError(
            LoggingLevels::WARNING,
            tr("The id \"%1\" and version \"%2\" appear in two different manifest and have "
               "conflicting min/max tool version information. Keeping the item with "
               "min_tool_version \"%3\" and max_tool_version \"%4\".")
                .arg(item->id(), item->commit(), existing->toolsMinVersion().toString(true),
                     existing->toolsMaxVersion().toString(true))));
    }
    return false;
}

// Each label enters `warnings` once, however many conflicts it has, while the log gets a message
// for each.
void ManifestGroup::fieldConflictWarning(const QString &label, QStringList &warnings)
{
    if (!warnings.contains(label))
        warnings.append(label);
    logMessage(4, tr("The '%1' field conflict found. Keeping the first found value for the "
                     "Group ID \"%2\".")
                      .arg(label, m_id));
}

void ManifestGroup::itemFieldConflictWarning(const ManifestItem &item, const QString &label,
                                             QStringList &warnings)
{
    if (!warnings.contains(label))
        warnings.append(label);
    logMessage(4, tr("The '%1' field conflict found. Keeping the first found value for the "
                     "Item ID \"%2\" and version \"%3\".")
                      .arg(label, item.id(), item.commit()));
}

// Only records the error; the exclusion follows from mergeItems returning true.
void ManifestGroup::itemConflictExclusion(const ManifestItem &item, const QString &label,
                                          QueryAPIErrorList &errors)
{
    errors.append(QueryAPIError(
        LoggingLevels::ERROR,
        tr("The id \"%1\" with version \"%2\" and precedence \"%3\" appear in two different "
           "manifests and have conflicting field: \"%4\". This item will be excluded from the "
           "database.")
            .arg(item.id(), item.commit(), precedenceName(item.precedence()), label)));
}

// Tokens identify the definitions: unknown ones are appended, and known ones keep their first
// definition with a warning for each differing field. Positions are stored rather than pointers
// because appending can move the list's elements.
void ManifestGroup::mergeCapabilityDefinitions(const CapabilityDefinitions &incoming,
                                               QueryAPIErrorList &errors)
{
    QHash<QString, qsizetype> positions;
    for (qsizetype i = 0; i < m_capabilityDefinitions.size(); ++i)
        positions.insert(m_capabilityDefinitions.at(i).token, i);

    for (const CapabilityDefinition &definition : incoming) {
        const auto found = positions.constFind(definition.token);
        if (found == positions.constEnd()) {
            m_capabilityDefinitions.append(definition);
            // Registering the new token lets a repeat within `incoming` be compared with its first
            // occurrence instead of being appended twice.
            positions.insert(definition.token, m_capabilityDefinitions.size() - 1);
            continue;
        }
        const CapabilityDefinition &own = m_capabilityDefinitions.at(found.value());
        const auto conflict = [&](const QString &message) {
            // Both values are filled in by one arg() call, so a "%2" inside the group's name is
            // not taken for a placeholder.
            errors.append(QueryAPIError(LoggingLevels::WARNING,
                                        message.arg(name(), definition.token)));
        };
        if (own.name != definition.name)
            conflict(tr("Manifest group '%1' contains conflicting 'name' for capability '%2', "
                        "keeping first definition."));
        if (own.category != definition.category)
            conflict(tr("Manifest group '%1' contains conflicting 'category' for capability "
                        "'%2', keeping first definition."));
        if (own.description != definition.description)
            conflict(tr("Manifest group '%1' contains conflicting 'description' for capability "
                        "'%2', keeping first definition."));
    }
}

// Sends the text both to the logger, at DEBUG level, and to listeners of the verboseOutput signal,
// with the same verbosity.
void ManifestGroup::logMessage(int verbosity, const QString &text)
{
    m_logger->writeMessage(LoggingLevels::DEBUG, verbosity, text);
    emit verboseOutput(verbosity, text);
}

} // namespace varentek::lvx::lvxqueryapi
