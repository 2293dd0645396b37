/*
 * Manages the versions of one board and folds a second group for a board into this one. New
 * versions enter through createItem(), where the item copies the board's details before it is
 * added. Group merging runs from merge() or mergeGroupFields() into compareBspFields(), which
 * settles the board's own fields by precedence and then calls the common merge; both entry points
 * turn a thrown QueryAPIError into an entry of the error list. Version merging goes through
 * mergeItems(), which compares two versions of the same commit.
 */
#include "queryapi/manifestdb/bspgroup.h"

#include "queryapi/queryapierror.h"

namespace varentek::lvx::lvxqueryapi {

std::shared_ptr<BspItem> toBspItem(const ManifestItemPtr &item)
{
    return item && item->isBsp() ? std::static_pointer_cast<BspItem>(item) : nullptr;
}

// Hands the reference over instead of counting a new one. The move happens only on a match, so an
// item of another kind stays with the caller.
std::shared_ptr<BspItem> toBspItem(ManifestItemPtr &&item)
{
    return item && item->isBsp() ? std::static_pointer_cast<BspItem>(std::move(item)) : nullptr;
}

BspGroup::BspGroup(Logger &logger, const QString &id, const QString &name, const QString &uri,
                   const QString &description, const QString &providedCapabilitiesText,
                   const BoardChips &chips, const QString &category,
                   const QString &documentationUrl, const QString &summary, int defaultLocation,
                   qint32 precedence, const CapabilityDefinitions &capabilityDefinitions)
    : ManifestGroup(logger, id, name, QUrl(uri, QUrl::TolerantMode), description, category,
                    QString(), providedCapabilitiesText, precedence, capabilityDefinitions)
    , m_chips(chips)
    , m_documentationUrl(documentationUrl, QUrl::TolerantMode)
    , m_summary(summary)
    , m_defaultLocation(defaultLocation)
{
}

BspGroup::~BspGroup() = default;

QString BspGroup::kindName() const
{
    static const QString name = tr("Board");
    return name;
}

std::shared_ptr<BspItem> BspGroup::selectedItem(int flags) const
{
    return toBspItem(preferredItem(flags));
}

// The reference points into the first sorted version or into this group, so it should not be kept
// across a change to the versions. chips() and documentationUrl() choose their source the same
// way.
const QString &BspGroup::summary() const
{
    const ManifestItemList &sorted = sortedItems();
    if (!sorted.isEmpty() && sorted.constFirst()->isBsp())
        return static_cast<const BspItem &>(*sorted.constFirst()).summary();
    return m_summary;
}

const BoardChips &BspGroup::chips() const
{
    const ManifestItemList &sorted = sortedItems();
    if (!sorted.isEmpty() && sorted.constFirst()->isBsp())
        return static_cast<const BspItem &>(*sorted.constFirst()).chips();
    return m_chips;
}

const QUrl &BspGroup::documentationUrl() const
{
    const ManifestItemList &sorted = sortedItems();
    if (!sorted.isEmpty() && sorted.constFirst()->isBsp())
        return static_cast<const BspItem &>(*sorted.constFirst()).documentationUrl();
    return m_documentationUrl;
}

QList<std::shared_ptr<BspItem>> BspGroup::bspItems() const
{
    QList<std::shared_ptr<BspItem>> result;
    for (const ManifestItemPtr &item : sortedItems()) {
        if (std::shared_ptr<BspItem> bsp = toBspItem(item))
            result.append(std::move(bsp));
    }
    return result;
}

std::shared_ptr<BspItem> BspGroup::compatibleBspItem(const ManifestItem &item) const
{
    return toBspItem(firstCompatibleItem(item));
}

// The item's constructor reads the group through its accessors. Once the group has a first board
// version, the new one therefore inherits chips, documentation URL and summary from that version,
// not from the group's own fields.
std::shared_ptr<BspItem>
BspGroup::createItem(const QString &versionNum, const QString &commit, const QString &prefix,
                     const QString &versionDescription, const QList<qint32> &flowVersions,
                     const Version &toolsMinVersion, const Version &toolsMaxVersion,
                     const QString &providedCapabilitiesPerVersion, const QUrl &manifestUrl,
                     bool notForLocking, int groupDefaultLocation, int versionDefaultLocation,
                     qint32 precedence, const ManifestSource &source)
{
    auto item = std::make_shared<BspItem>(
        shared_from_this(), versionNum, commit, prefix, versionDescription, flowVersions,
        toolsMinVersion, toolsMaxVersion, providedCapabilitiesPerVersion, manifestUrl,
        notForLocking, groupDefaultLocation, versionDefaultLocation, precedence, source);
    addItem(item);
    return item;
}

// Equal precedence keeps this group's board values and only records warnings; otherwise
// takesOverFields() decides whether the other group's values replace them. Summary and
// documentation URL are compared as the groups report them, perhaps from their first versions,
// while the default location is compared as stored.
QStringList BspGroup::compareBspFields(const BspGroup &other, ItemExclusionMap &exclusions,
                                       int mode, QueryAPIErrorList &errors)
{
    QStringList warnings;
    if (precedence() == other.precedence()) {
        if (m_defaultLocation != other.m_defaultLocation)
            fieldConflictWarning(QStringLiteral("BSPLevelDefaultLocation"), warnings);
        if (summary() != other.summary())
            fieldConflictWarning(QStringLiteral("Summary"), warnings);
        if (documentationUrl() != other.documentationUrl())
            fieldConflictWarning(QStringLiteral("DocUri"), warnings);
    } else if (takesOverFields(other, mode)) {
        // These stored values show through the accessors only while this group's first sorted item
        // is missing or not a board version.
        m_chips = other.chips();
        m_documentationUrl = other.documentationUrl();
        m_summary = other.summary();
        m_defaultLocation = other.m_defaultLocation;
    }
    warnings.append(mergeFieldsChecked(other, exclusions, mode, errors));
    return warnings;
}

QStringList BspGroup::mergeGroupFields(const ManifestGroup &other, ItemExclusionMap &exclusions,
                                       QueryAPIErrorList &errors)
{
    if (!other.isBsp())
        return {};
    try {
        return compareBspFields(static_cast<const BspGroup &>(other), exclusions, 1, errors);
    } catch (const QueryAPIError &error) {
        errors.append(error);
        return {};
    }
}

bool BspGroup::merge(const ManifestGroup &other, ItemExclusionMap &exclusions,
                     QStringList &warnings, int mode, QueryAPIErrorList &errors)
{
    if (!other.isBsp())
        return false;
    try {
        // compareBspFields() finishes before anything is appended, so when it throws, `warnings`
        // is left as it was.
        warnings.append(
            compareBspFields(static_cast<const BspGroup &>(other), exclusions, mode, errors));
        return true;
    } catch (const QueryAPIError &error) {
        errors.append(error);
        return false;
    }
}

// `item` must not be null, since its commit is read before any check. The result is true when
// either the capability comparison here or the common merge asks for exclusion.
bool BspGroup::mergeItems(const ManifestItemPtr &item, QueryAPIErrorList &errors,
                          ItemExclusionMap &exclusions, QStringList &warnings, int mode)
{
    bool exclude = false;
    const std::shared_ptr<BspItem> existing = toBspItem(itemByCommit(item->commit()));
    const std::shared_ptr<BspItem> incoming = toBspItem(item);
    // Board fields are compared only when this group already holds the commit as a board version
    // and both precedences agree; otherwise only the common merge below applies.
    if (existing && incoming && existing->precedence() == incoming->precedence()) {
        if (!existing->providedCapabilities().sameCapabilities(incoming->providedCapabilities())) {
            itemConflictExclusion(*incoming, QStringLiteral("MergedCaps"), errors);
            exclude = true;
        }
        if (existing->category() != incoming->category()) {
            // Filling works in one direction: an existing "Kits" against an incoming empty
            // category is reported as a conflict instead.
            if (existing->category().isEmpty())
                existing->setCategory(incoming->category());
            else
                itemFieldConflictWarning(*incoming, QStringLiteral("Category"), warnings);
        }
        if (existing->chips().mcu != incoming->chips().mcu)
            itemFieldConflictWarning(*incoming, QStringLiteral("Chips.MCU"), warnings);
        if (existing->chips().radio != incoming->chips().radio)
            itemFieldConflictWarning(*incoming, QStringLiteral("Chips.Radio"), warnings);
        if (existing->summary() != incoming->summary())
            itemFieldConflictWarning(*incoming, QStringLiteral("Summary"), warnings);
        if (existing->documentationUrl() != incoming->documentationUrl())
            itemFieldConflictWarning(*incoming, QStringLiteral("DocUri"), warnings);
        // This compares the effective codes: group 1 with version 0 and group 2 with version 1
        // both yield 1 and raise no warning.
        if (existing->defaultLocation() != incoming->defaultLocation())
            itemFieldConflictWarning(*incoming, QStringLiteral("DefaultLocation"), warnings);
    }
    // The common merge must run even when `exclude` is already true, so its result is stored
    // first; a call placed to the right of || would be skipped.
    const bool commonExclude = ManifestGroup::mergeItems(item, errors, exclusions, warnings, mode);
    return exclude || commonExclude;
}

std::shared_ptr<ManifestGroup> BspGroup::clone() const
{
    // Reading through the accessors gives the copy's own fields the chips, URL and summary that
    // this group reports now, possibly those of its first version. The default location comes from
    // the group itself.
    auto copy = std::make_shared<BspGroup>(logger(), id(), name(), uri().toString(),
                                           description(), providedCapabilitiesText(), chips(),
                                           category(), documentationUrl().toString(), summary(),
                                           m_defaultLocation, precedence(),
                                           capabilityDefinitions());
    finishClone(*copy);
    return copy;
}

} // namespace varentek::lvx::lvxqueryapi
