/*
 * Holds the data of one version and decides whether it fits given tools or another item. The
 * constructor copies the group's fields as they are then, and setUri() later replaces the URI
 * together with the repository name. matches() needs a common flow version and then asks serves()
 * in both directions. The free functions order items and choose between form-2 and form-1
 * requirements.
 */
#include "queryapi/manifestdb/manifestitem.h"

#include "queryapi/contentlocations.h"
#include "queryapi/manifestdb/capabilities.h"
#include "queryapi/manifestdb/manifestgroup.h"

#include <algorithm>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Starting at 1 gives an empty list the result 1; {2, 3} gives 3.
int greatestFlowVersion(const QList<qint32> &flowVersions)
{
    int highest = 1;
    for (qint32 flow : flowVersions)
        highest = std::max(highest, int(flow));
    return highest;
}

} // namespace

// The greatest flow version is computed from the parameter because m_flowVersions is initialized
// after it. Availability comes from the group, but the pack id does not: it stays empty until
// setPackId().
ManifestItem::ManifestItem(const ManifestGroup &group, const QString &versionNum,
                           const QString &commit, const QString &prefix,
                           const QString &versionDescription, const QList<qint32> &flowVersions,
                           const Version &toolsMinVersion, const Version &toolsMaxVersion,
                           const QString &requiredCapabilitiesPerVersion,
                           const QString &providedCapabilitiesPerVersion, const QUrl &manifestUrl,
                           bool notForLocking, qint32 precedence, const ManifestSource &source)
    : m_id(group.id())
    , m_repoName(group.repoName())
    , m_commitVersion(commit)
    , m_maxFlowVersion(greatestFlowVersion(flowVersions))
    , m_precedence(precedence)
    , m_source(source)
    , m_toolsMinVersion(toolsMinVersion)
    , m_toolsMaxVersion(toolsMaxVersion)
    , m_flowVersions(flowVersions)
    , m_name(group.name())
    , m_uri(group.uri())
    , m_description(group.description())
    , m_versionNum(versionNum)
    , m_prefix(prefix)
    , m_notForLocking(notForLocking)
    , m_versionDescription(versionDescription)
    , m_availability(group.availability())
    , m_requiredCapabilitiesText(group.requiredCapabilitiesText())
    , m_providedCapabilitiesText(group.providedCapabilitiesText())
    , m_requiredPerVersion(requiredCapabilitiesPerVersion)
    , m_providedPerVersion(providedCapabilitiesPerVersion)
    , m_manifestUrl(manifestUrl)
    , m_capabilityDefinitions(group.capabilityDefinitions())
{
}

ManifestItem::ManifestItem() = default;

void ManifestItem::prefetch() const
{
#if defined(__GNUC__) || defined(__clang__)
    // The first two cache lines hold them (see the member order).
    __builtin_prefetch(this);
    __builtin_prefetch(reinterpret_cast<const char *>(this) + 64);
#endif
}

ManifestItem::~ManifestItem() = default;

void ManifestItem::setUri(const QUrl &uri)
{
    m_uri = uri;
    // The name is stored, not derived on each read, so it has to change with the URI.
    m_repoName = repoNameFromUrl(uri);
}

void ManifestItem::addUniqueTokens(const QStringList &tokens)
{
    m_tokens.append(tokens);
}

QString ManifestItem::assetName() const
{
    // The case must match: "TARGET_X" gives "X", while "target_X" is returned whole.
    if (m_repoName.startsWith(boardFolderPrefix(), Qt::CaseSensitive))
        return m_repoName.mid(boardFolderPrefix().size());
    return m_repoName;
}


// A negative major marks an absent version, and both bounds are inclusive. With minimum 2.1 and
// maximum 3.0, tools 2.0 fail the first bound, 3.0 pass and 3.1 fail the second.
bool ManifestItem::supportsToolsVersion(const Version &tools) const
{
    static const Version noBound(QStringLiteral("0.0"));
    if (tools.major < 0)
        return false;
    if (m_toolsMinVersion.major >= 0 && m_toolsMinVersion > noBound && tools < m_toolsMinVersion)
        return false;
    if (m_toolsMaxVersion.major < 0)
        return true;
    return !(m_toolsMaxVersion > noBound) || !(tools > m_toolsMaxVersion);
}

bool ManifestItem::serves(const ManifestItem &other) const
{
    if (!providesCapabilities() || !other.requiresCapabilities())
        return false;
    // Form-2 requirements decide alone: when they are not met, the form-1 ones are not tried.
    if (other.requiredCapabilitiesV2().hasEntries())
        return providedCapabilitiesV2().matches(other.requiredCapabilitiesV2());
    return providedCapabilities().matches(other.requiredCapabilities());
}

// Either item may be the provider. The capability result does not depend on the flow version, so
// the first shared one settles it: {1, 2} against {2, 3} is decided at 2. An item without flow
// versions matches nothing.
bool ManifestItem::matches(const ManifestItem &other) const
{
    for (qint32 flow : m_flowVersions) {
        if (other.hasFlowVersion(flow))
            return serves(other) || other.serves(*this);
    }
    return false;
}

// Both pointers must be set. Flow version outranks the tag, so a flow 2 item precedes a flow 1
// item with a newer tag. The comparisons are strict, as sorting requires: equal items give false
// both ways.
bool manifestItemOrder(const ManifestItemPtr &a, const ManifestItemPtr &b)
{
    const int flowA = a->maxFlowVersion();
    const int flowB = b->maxFlowVersion();
    if (flowA != flowB)
        return flowA > flowB;
    return a->commitVersion().compare(b->commitVersion()) > 0;
}

ManifestItemList sortManifestItems(const ManifestItemList &items)
{
    // Sorting detaches this copy, so the caller's list keeps its order; the item objects are
    // shared by both lists.
    ManifestItemList sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(), manifestItemOrder);
    return sorted;
}

// Group and version fall back separately, so forms can mix: an empty group form-2 text with form-1
// "A", and version texts "B2" and "B", give {"A", "B2"}.
QStringList formTwoRequirementTexts(const QString &groupV2, const QString &groupV1,
                                    const QString &versionV2, const QString &versionV1)
{
    return {groupV2.isEmpty() ? groupV1 : groupV2, versionV2.isEmpty() ? versionV1 : versionV2};
}

bool satisfiesItemRequirements(const CapabilitiesProvider &provided, const ManifestItem &item,
                               const QStringList &types, const CapabilityDefinitions &definitions)
{
    // The same choice of form as in serves(), but without asking first whether the item requires
    // anything: an item with no requirements still goes to matches() with its form-1 set.
    const CapabilitiesConsumer &required = item.requiredCapabilitiesV2().hasEntries()
                                               ? item.requiredCapabilitiesV2()
                                               : item.requiredCapabilities();
    return provided.matches(required, types, definitions);
}

} // namespace varentek::lvx::lvxqueryapi
