/*
 * Answers lookups over the groups of the current view, which selectView switches between the full
 * and the SDK view. Many lookups have two forms: one hands out the stored group itself, the other
 * checks that some version supports m_toolsVersion and then answers a copy with the compatible
 * versions. The typed queries for applications, boards and libraries come from one macro and cast
 * what the general lookups find. Dependency and inactive-pack lookups read members that the
 * building step fills.
 */
#include "queryapi/manifestdb/manifestdb.h"

#include "queryapi/manifestdb/appgroup.h"
#include "queryapi/manifestdb/bspgroup.h"
#include "queryapi/manifestdb/bspitem.h"
#include "queryapi/manifestdb/libgroup.h"
#include "queryapi/manifestdb/libitem.h"
#include "queryapi/version.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace varentek::lvx::lvxqueryapi {

namespace {

// The kit ids listed as "[KitIds: a, b]" in a description text.
QStringList kitIdsIn(const QString &text)
{
    // The capture is greedy and runs to the last closing bracket on the line, not to the first one
    // after the list.
    static const QRegularExpression listPattern(QStringLiteral("\\[KitIds:(.*)\\]"));
    static const QRegularExpression separator(QStringLiteral("\\s*,\\s*"));
    // "[KitIds: a, b]" captures " a, b", which is trimmed and split into "a" and "b". Text without
    // the marker gives an empty capture, and skipping empty parts turns that into an empty list.
    const QString list = listPattern.match(text).captured(1).trimmed();
    return list.split(separator, Qt::SkipEmptyParts);
}

// Collects, per board display name, the first version that names the kit
// as one of its chips or kit ids; answers no so that nothing is kept.
class KitVisitor
{
public:
    KitVisitor(const QString &kitId, QMap<QString, std::shared_ptr<const BspItem>> &found)
        : m_kitId(kitId)
        , m_found(found)
    {
    }

    bool operator()(const ManifestItemPtr &item) const
    {
        const std::shared_ptr<const BspItem> board = std::dynamic_pointer_cast<const BspItem>(item);
        if (!board)
            return false;
        const QStringList kitIds
            = kitIdsIn(board->description()) + kitIdsIn(board->versionDescription());
        // The first match per name wins, so the result depends on the order in which groups and
        // their items are visited.
        if (m_found.contains(board->name()))
            return false;
        if (m_kitId == board->chips().mcu || m_kitId == board->chips().radio
            || kitIds.contains(m_kitId)) {
            m_found.insert(board->name(), board);
        }
        return false;
    }

private:
    // References, because the visitor is copied into a std::function: each copy then writes to the
    // caller's map. The kit id and the map must outlive the query.
    const QString &m_kitId;
    QMap<QString, std::shared_ptr<const BspItem>> &m_found;
};

// Calls the predicate once per item of a private list, since dropping
// changes the copy's own list.
void dropUnmatched(ManifestGroup &copy, const ItemPredicate &predicate)
{
    // Calling an empty std::function would throw, so an empty predicate is taken as "keep
    // everything".
    if (!predicate)
        return;
    const ManifestItemList items = copy.items();
    for (const ManifestItemPtr &item : items) {
        if (!predicate(item))
            copy.dropItem(item);
    }
}

// Definitions keep the order in which the groups list them, and the set only answers whether a
// token was seen. Tokens a, b, a give a, b, with the definition of the first a.
template<class Groups> CapabilityDefinitions uniqueDefinitions(const Groups &groups)
{
    CapabilityDefinitions result;
    QSet<QString> tokens;
    for (const auto &group : groups) {
        for (const CapabilityDefinition &definition : group->capabilityDefinitions()) {
            if (!tokens.contains(definition.token)) {
                tokens.insert(definition.token);
                result.append(definition);
            }
        }
    }
    return result;
}

} // namespace

QUrl normalizedRepoUrl(const QUrl &url)
{
    // "host/repo.git/" becomes "host/repo.git" here and then loses its last four characters,
    // giving "host/repo".
    const QString text = url.toString(QUrl::StripTrailingSlash);
    if (text.endsWith(QLatin1String(".git"), Qt::CaseInsensitive))
        return QUrl(text.chopped(4), QUrl::TolerantMode);
    // The original URL is answered, not the stripped text, so "host/repo/" and "host/repo" still
    // compare as different.
    return url;
}

ManifestDb::ManifestDb(const Version &toolsVersion)
    : m_toolsVersion(std::make_shared<const Version>(toolsVersion))
{
}

ManifestDb::~ManifestDb() = default;

// Stops at the first supported version. A group without items answers false, so it counts as
// incompatible.
bool ManifestDb::hasCompatibleItem(const ManifestGroup &group) const
{
    const ManifestItemList &items = group.items();
    return std::any_of(items.cbegin(), items.cend(), [&](const auto &item) {
        return item->supportsToolsVersion(*m_toolsVersion);
    });
}

ManifestGroupPtr ManifestDb::filteredCopy(const ManifestGroup &group) const
{
    // Checking first spares the copy for groups that would come out empty.
    return hasCompatibleItem(group) ? group.compatibleCopy(*m_toolsVersion) : ManifestGroupPtr();
}

// Null means either an unknown id or a group without a compatible version; rawGroup tells the two
// apart.
ManifestGroupPtr ManifestDb::getGroup(const QString &id) const
{
    const ManifestGroupPtr stored = rawGroup(id);
    return stored ? filteredCopy(*stored) : ManifestGroupPtr();
}

// Shares the stored group, so changes made through the pointer show in the view and in later
// queries.
ManifestGroupPtr ManifestDb::rawGroup(const QString &id) const
{
    return m_currentView->value(id);
}

ManifestGroupPtr ManifestDb::groupByRepoName(const QString &repoName) const
{
    // The lookup has already found a compatible version in this group, so the copy is made
    // directly instead of through filteredCopy, which would check again.
    const ManifestGroupPtr stored = storedGroupByRepoName(repoName);
    return stored ? stored->compatibleCopy(*m_toolsVersion) : ManifestGroupPtr();
}

ManifestGroupPtr ManifestDb::storedGroupByRepoName(const QString &repoName) const
{
    // Several ids can share a repository name. Ids whose group has no compatible version are
    // passed over, so the first usable group answers.
    for (const QString &id : m_currentView->idsWithRepoName(repoName)) {
        // The pointer is used without a null check, which relies on the view's name index listing
        // only ids that it stores.
        ManifestGroupPtr stored = m_currentView->value(id);
        if (hasCompatibleItem(*stored))
            return stored;
    }
    return {};
}

ManifestGroupPtr ManifestDb::groupByRepoUrl(const QUrl &url) const
{
    const ManifestGroupPtr stored = rawGroupByRepoUrl(url);
    return stored ? filteredCopy(*stored) : ManifestGroupPtr();
}

ManifestGroupPtr ManifestDb::rawGroupByRepoUrl(const QUrl &url) const
{
    // Both sides are normalized, so a URL with ".git" finds a group stored without it, and the
    // reverse. The search is linear and ends at the first match; groupByRepoUrl does not try later
    // groups if that one has no compatible version.
    const QUrl wanted = normalizedRepoUrl(url);
    for (const ManifestGroupPtr &group : m_currentView->groups()) {
        if (normalizedRepoUrl(group->uri()) == wanted)
            return group;
    }
    return {};
}

QList<ManifestGroupPtr> ManifestDb::groups(const ItemPredicate &predicate)
{
    return matchingCopies(predicate);
}

QList<ManifestDb::ConstGroupPtr> ManifestDb::groups(const ItemPredicate &predicate) const
{
    const QList<ManifestGroupPtr> copies = matchingCopies(predicate);
    // Makes a new list whose pointers share the same copies but allow reading only.
    return {copies.cbegin(), copies.cend()};
}

QList<ManifestGroupPtr> ManifestDb::matchingCopies(const ItemPredicate &predicate) const
{
    QList<ManifestGroupPtr> result;
    for (const ManifestGroupPtr &group : m_currentView->groups()) {
        // The tools filter comes first, so the predicate sees compatible versions only. Dropping
        // items affects this copy and leaves the stored group as it is.
        ManifestGroupPtr copy = filteredCopy(*group);
        if (!copy)
            continue;
        dropUnmatched(*copy, predicate);
        // The predicate may have refused every version, and an emptied copy is left out of the
        // answer.
        if (copy->hasItems())
            result.append(std::move(copy));
    }
    return result;
}

// The list holds the stored groups themselves, without a tools filter, so a caller can change them
// in place.
QList<ManifestGroupPtr> ManifestDb::allGroups()
{
    return m_currentView->groups();
}

QList<ManifestDb::ConstGroupPtr> ManifestDb::allGroups() const
{
    const QList<ManifestGroupPtr> &stored = m_currentView->groups();
    return {stored.cbegin(), stored.cend()};
}

// Selects by dynamic cast and applies no tools filter. The typed Groups() queries therefore share
// stored groups, unsupported versions included, whereas GroupsMatching() with an empty predicate
// gives filtered copies.
template<class Kind> QList<std::shared_ptr<Kind>> ManifestDb::groupsOfKind() const
{
    QList<std::shared_ptr<Kind>> result;
    for (const ManifestGroupPtr &group : m_currentView->groups()) {
        if (std::shared_ptr<Kind> typed = std::dynamic_pointer_cast<Kind>(group))
            result.append(std::move(typed));
    }
    return result;
}

template<class Kind>
QList<std::shared_ptr<Kind>> ManifestDb::groupsOfKindMatching(const ItemPredicate &predicate) const
{
    QList<std::shared_ptr<Kind>> result;
    for (const std::shared_ptr<Kind> &group : groupsOfKind<Kind>()) {
        std::shared_ptr<Kind> copy = std::dynamic_pointer_cast<Kind>(filteredCopy(*group));
        if (!copy)
            continue;
        dropUnmatched(*copy, predicate);
        if (copy->hasItems())
            result.append(std::move(copy));
    }
    return result;
}

// Counts what the matching query with a counting visitor would visit, the
// compatible versions of the kind, without making the copies.
template<class Kind>
int ManifestDb::earlyAccessItemCountOf() const
{
    int count = 0;
    m_currentView->walk(ManifestGroupView::Reads::GroupsOnly, [&](const ManifestGroupPtr &group) {
        if (!dynamic_cast<const Kind *>(group.get()))
            return;
        // Takes the early-access versions first and tests only those for tools support. The result
        // counts versions, so one group can add several.
        const ManifestItemList earlyAccess
            = group->itemsFromSource(ManifestSource::EarlyAccessPack);
        for (const ManifestItemPtr &item : earlyAccess) {
            if (item->supportsToolsVersion(*m_toolsVersion))
                ++count;
        }
    });
    return count;
}

// Each use defines five members for one kind, such as appGroup and appGroupsMatching for the
// prefix app. The lookups by id or URL cast the general answer, so an id that belongs to another
// kind gives null. The uses stand in this source file because the templates they call are defined
// here.
#define LVX_TYPED_GROUP_QUERIES(prefix, Kind)                                                      \
    std::shared_ptr<Kind> ManifestDb::prefix##Group(const QString &id) const                       \
    {                                                                                              \
        return std::dynamic_pointer_cast<Kind>(getGroup(id));                                      \
    }                                                                                              \
    std::shared_ptr<Kind> ManifestDb::prefix##GroupUnfiltered(const QString &id) const             \
    {                                                                                              \
        return std::dynamic_pointer_cast<Kind>(rawGroup(id));                                      \
    }                                                                                              \
    std::shared_ptr<Kind> ManifestDb::prefix##GroupByRepoUrl(const QUrl &url) const                \
    {                                                                                              \
        return std::dynamic_pointer_cast<Kind>(groupByRepoUrl(url));                               \
    }                                                                                              \
    QList<std::shared_ptr<Kind>> ManifestDb::prefix##Groups() const                                \
    {                                                                                              \
        return groupsOfKind<Kind>();                                                               \
    }                                                                                              \
    QList<std::shared_ptr<Kind>> ManifestDb::prefix##GroupsMatching(ItemPredicate predicate) const \
    {                                                                                              \
        return groupsOfKindMatching<Kind>(predicate);                                              \
    }

LVX_TYPED_GROUP_QUERIES(app, AppGroup)
LVX_TYPED_GROUP_QUERIES(bsp, BspGroup)
LVX_TYPED_GROUP_QUERIES(lib, LibGroup)

#undef LVX_TYPED_GROUP_QUERIES

QList<std::shared_ptr<const BspItem>> ManifestDb::bspItemsForKit(const QString &kitId) const
{
    QMap<QString, std::shared_ptr<const BspItem>> found;
    // The returned list is ignored: the visitor refuses every item, so each copy ends up empty,
    // and the matches are left in the map. The map is keyed by board name, so the values come out
    // sorted by name.
    bspGroupsMatching(KitVisitor(kitId, found));
    return found.values();
}

QList<std::shared_ptr<LibGroup>> ManifestDb::libGroupsOfType(int libType) const
{
    // An empty predicate leaves the tools filter alone in force. The type belongs to the group, so
    // it is checked once per group afterwards.
    QList<std::shared_ptr<LibGroup>> result = libGroupsMatching({});
    result.removeIf([libType](const auto &group) { return group->libType() != libType; });
    return result;
}

std::shared_ptr<LibItem> ManifestDb::defaultDeviceDbItem() const
{
    // Type 1 is LibItem::DeviceData.
    const QList<std::shared_ptr<LibGroup>> deviceDbs = libGroupsOfType(1);
    if (deviceDbs.isEmpty())
        return {};
    // Only the first group is searched. If all its compatible versions are latest tags the answer
    // is null, even when another group of this type exists.
    for (const std::shared_ptr<LibItem> &item : deviceDbs.constFirst()->libItems()) {
        if (!item->commitVersion().latest)
            return item;
    }
    return {};
}

CapabilityDefinitions ManifestDb::capabilityDefinitions() const
{
    // Works on the filtered copies, so a token defined only by groups without a compatible version
    // is missing here but present in allCapabilityDefinitions.
    return uniqueDefinitions(groups(ItemPredicate()));
}

CapabilityDefinitions ManifestDb::allCapabilityDefinitions() const
{
    return uniqueDefinitions(allGroups());
}

int ManifestDb::earlyAccessBoardItemCount() const
{
    return earlyAccessItemCountOf<BspGroup>();
}

int ManifestDb::earlyAccessLibItemCount() const
{
    return earlyAccessItemCountOf<LibGroup>();
}

// Applications count too and no tools check is made, so this can exceed the sum of the board and
// library counts.
int ManifestDb::earlyAccessItemCount() const
{
    int count = 0;
    m_currentView->walk(ManifestGroupView::Reads::GroupsOnly, [&count](const ManifestGroupPtr &group) {
        count += int(group->itemsFromSource(ManifestSource::EarlyAccessPack).size());
    });
    return count;
}

QString ManifestDb::inactivePackFor(const QString &repoName, const QString &commit) const
{
    // A pair that was never recorded gives an empty string.
    return m_inactivePackItems.value({repoName, commit});
}

QStringList ManifestDb::localRepoPaths() const
{
    QStringList paths;
    for (const ManifestGroupPtr &group : m_fullView.groups()) {
        if (!group->uri().isLocalFile() || group->precedence() != 1)
            continue;
        // The canonical path resolves symbolic links and dot segments before the folder name is
        // appended.
        paths.append(QFileInfo(group->uri().toLocalFile()).canonicalFilePath()
                     + QLatin1String("/.git"));
    }
    return paths;
}

ManifestGroupView *ManifestDb::selectView(bool useSdkView)
{
    // Asking for the SDK view without a filter falls back to the full view instead of an empty
    // one. The choice lasts: later lookups through m_currentView follow it until it is changed
    // again.
    m_currentView = useSdkView && hasSdkFilter() ? &m_sdkView : &m_fullView;
    return m_currentView;
}

QList<ItemKeyPair> ManifestDb::dependencies(const ItemKeyPair &depender) const
{
    return m_dependencyMap.dependees(depender);
}

QList<ItemKeyPair> ManifestDb::dependencies(const ItemKeyPtr &depender) const
{
    return depender ? dependencies(depender->pair()) : QList<ItemKeyPair>();
}

ManifestItemPtr ManifestDb::itemByKey(const ItemKeyPair &key) const
{
    // The key is the group id followed by the commit. The raw pointer is used only within this
    // call, so the group is not shared.
    const ManifestGroup *group = m_currentView->find(key.first);
    return group ? group->itemByCommit(key.second) : ManifestItemPtr();
}

bool ManifestDb::hasItem(const ItemKeyPair &key) const
{
    const ManifestGroup *group = m_currentView->find(key.first);
    return group && group->hasItemWithCommit(key.second);
}

} // namespace varentek::lvx::lvxqueryapi
