/*
 * Holds the library side of manifest groups: creating versions, finding them as library items, and
 * merging another group or version into this one. The common work is left to ManifestGroup, and
 * the code here adds the library fields before it. In a merge, precedence decides: at equal
 * precedence differences are reported, otherwise the other group's fields may replace the group's
 * own. Exceptions of type QueryAPIError end in the caller's error list at the two group merge
 * entry points, while compareLibFields() lets them through.
 */
#include "queryapi/manifestdb/libgroup.h"

#include "queryapi/queryapierror.h"

namespace varentek::lvx::lvxqueryapi {

// An empty pointer gives an empty result. The cast has no runtime check and relies on isLib()
// being true for LibItem objects only.
std::shared_ptr<LibItem> toLibItem(const ManifestItemPtr &item)
{
    return item && item->isLib() ? std::static_pointer_cast<LibItem>(item) : nullptr;
}

// The caller's pointer is passed on as an rvalue only for a library item; otherwise it keeps its
// item.
std::shared_ptr<LibItem> toLibItem(ManifestItemPtr &&item)
{
    return item && item->isLib() ? std::static_pointer_cast<LibItem>(std::move(item)) : nullptr;
}

LibGroup::LibGroup(Logger &logger, const QString &id, const QString &name, const QString &uri,
                   const QString &description, const QString &requiredCapabilitiesText,
                   const QString &requiredCapabilitiesV2, const QString &providedCapabilitiesText,
                   const QString &category, const QString &mutexGroup, int libType,
                   int defaultLocation, bool hidden, qint32 precedence,
                   const CapabilityDefinitions &capabilityDefinitions)
    : ManifestGroup(logger, id, name, QUrl(uri, QUrl::TolerantMode), description, category,
                    requiredCapabilitiesText, providedCapabilitiesText, precedence,
                    capabilityDefinitions)
    , m_mutexGroup(mutexGroup)
    , m_requiredCapabilitiesV2(requiredCapabilitiesV2)
    , m_libType(libType)
    , m_defaultLocation(defaultLocation)
    , m_hidden(hidden)
{
}

LibGroup::~LibGroup() = default;

QString LibGroup::kindName() const
{
    // Translated at the first call and kept, so later calls return the same text.
    static const QString name = tr("Middleware");
    return name;
}

std::shared_ptr<LibItem> LibGroup::selectedItem(int flags) const
{
    return toLibItem(preferredItem(flags));
}

QList<std::shared_ptr<LibItem>> LibGroup::libItems() const
{
    QList<std::shared_ptr<LibItem>> result;
    // Keeps the order of sortedItems() and skips items of other kinds.
    for (const ManifestItemPtr &item : sortedItems()) {
        if (std::shared_ptr<LibItem> lib = toLibItem(item))
            result.append(std::move(lib));
    }
    return result;
}

std::shared_ptr<LibItem> LibGroup::compatibleLibItem(const ManifestItem &item) const
{
    return toLibItem(firstCompatibleItem(item));
}

std::shared_ptr<LibItem> LibGroup::createItem(
    const QString &versionNum, const QString &commit, const QString &prefix,
    const QString &versionDescription, const QList<qint32> &flowVersions,
    const Version &toolsMinVersion, const Version &toolsMaxVersion,
    const QString &requiredCapabilitiesPerVersion, const QString &requiredCapabilitiesPerVersionV2,
    const QString &providedCapabilitiesPerVersion, const QUrl &manifestUrl, bool notForLocking,
    int libType, int defaultLocation, bool hidden, qint32 precedence, const ManifestSource &source)
{
    // Type, location and hidden flag come from the arguments, while the item's constructor copies
    // category and mutex group from this group. A later merge of the group fields does not reach
    // those copies.
    auto item = std::make_shared<LibItem>(
        shared_from_this(), versionNum, commit, prefix, versionDescription, flowVersions,
        toolsMinVersion, toolsMaxVersion, requiredCapabilitiesPerVersion,
        requiredCapabilitiesPerVersionV2, providedCapabilitiesPerVersion, manifestUrl,
        notForLocking, libType, defaultLocation, hidden, precedence, source);
    addItem(item);
    return item;
}

QStringList LibGroup::compareLibFields(const LibGroup &other, ItemExclusionMap &exclusions,
                                       int mode, QueryAPIErrorList &errors)
{
    QStringList warnings;
    // At equal precedence neither side wins: the group keeps its own values, and of the library
    // fields only a differing mutex group is reported. With "a" here and "b" there, "a" stays and
    // one warning is added.
    if (precedence() == other.precedence()) {
        if (m_mutexGroup != other.m_mutexGroup)
            fieldConflictWarning(QStringLiteral("MutexGroup"), warnings);
    } else if (takesOverFields(other, mode)) {
        m_mutexGroup = other.m_mutexGroup;
        m_requiredCapabilitiesV2 = other.m_requiredCapabilitiesV2;
        m_libType = other.m_libType;
        m_defaultLocation = other.m_defaultLocation;
        m_hidden = other.m_hidden;
    }
    // Runs last, so the comparison above sees the precedence from before the common merge. If it
    // throws, library fields taken over above stay replaced and the gathered warnings do not reach
    // the caller.
    warnings.append(mergeFieldsChecked(other, exclusions, mode, errors));
    return warnings;
}

// An empty list can mean another kind of group, no conflicts or a failure; only a new entry in
// `errors` tells the failure apart.
QStringList LibGroup::mergeGroupFields(const ManifestGroup &other, ItemExclusionMap &exclusions,
                                       QueryAPIErrorList &errors)
{
    if (!other.isLib())
        return {};
    try {
        // The isLib() check above is what permits the static cast. Mode is fixed at 1 here,
        // whereas merge() passes on its caller's.
        return compareLibFields(static_cast<const LibGroup &>(other), exclusions, 1, errors);
    } catch (const QueryAPIError &error) {
        errors.append(error);
        return {};
    }
}

bool LibGroup::merge(const ManifestGroup &other, ItemExclusionMap &exclusions,
                     QStringList &warnings, int mode, QueryAPIErrorList &errors)
{
    if (!other.isLib())
        return false;
    try {
        // The list is appended to only after the call has returned, so `warnings` is unchanged
        // when it throws.
        warnings.append(
            compareLibFields(static_cast<const LibGroup &>(other), exclusions, mode, errors));
        return true;
    } catch (const QueryAPIError &error) {
        errors.append(error);
        return false;
    }
}

// True means that the item is to be excluded. The library checks apply only when this group
// already has a library version with the same commit and the same precedence.
bool LibGroup::mergeItems(const ManifestItemPtr &item, QueryAPIErrorList &errors,
                          ItemExclusionMap &exclusions, QStringList &warnings, int mode)
{
    bool exclude = false;
    const std::shared_ptr<LibItem> existing = toLibItem(itemByCommit(item->commit()));
    const std::shared_ptr<LibItem> incoming = toLibItem(item);
    if (existing && incoming && existing->precedence() == incoming->precedence()) {
        // Does not stop the checks: each differing field is reported under its own label, and one
        // is enough to exclude.
        const auto excludeFor = [&](const QString &label) {
            itemConflictExclusion(*incoming, label, errors);
            exclude = true;
        };
        // Compared as plain text, so a different spelling counts as a conflict, while the merged
        // capabilities below are compared through sameCapabilities().
        if (existing->reqCapabilitiesPerVersionV2() != incoming->reqCapabilitiesPerVersionV2())
            excludeFor(QStringLiteral("PerVersionCapabilitiesV2"));
        if (!existing->requiredCapabilities().sameCapabilities(incoming->requiredCapabilities())
            || !existing->providedCapabilities().sameCapabilities(
                incoming->providedCapabilities())) {
            excludeFor(QStringLiteral("MergedCaps"));
        }
        if (!existing->requiredCapabilitiesV2().sameCapabilities(
                incoming->requiredCapabilitiesV2())
            || !existing->providedCapabilitiesV2().sameCapabilities(
                incoming->providedCapabilitiesV2())) {
            excludeFor(QStringLiteral("MergedCapsV2"));
        }
        // Type and hidden flag are measured against the group's values, not those of the existing
        // version.
        if (incoming->libType() != m_libType)
            excludeFor(QStringLiteral("LibType"));
        if (incoming->isHidden() != m_hidden)
            excludeFor(QStringLiteral("isHidden"));
        if (existing->category() != incoming->category()) {
            // An empty category is filled in on the version already held, without a warning; two
            // different non-empty ones only warn.
            if (existing->category().isEmpty())
                existing->setCategory(incoming->category());
            else
                itemFieldConflictWarning(*incoming, QStringLiteral("Category"), warnings);
        }
        if (incoming->mutexGroup() != m_mutexGroup)
            itemFieldConflictWarning(*incoming, QStringLiteral("MutexGroup"), warnings);
        if (existing->defaultLocation() != incoming->defaultLocation())
            itemFieldConflictWarning(*incoming, QStringLiteral("DefaultLocation"), warnings);
    }
    // Called before the results are joined: written straight into the `||`, it would be skipped
    // once a library field had conflicted.
    const bool commonExclude = ManifestGroup::mergeItems(item, errors, exclusions, warnings, mode);
    return exclude || commonExclude;
}

std::shared_ptr<ManifestGroup> LibGroup::clone() const
{
    // Held by a shared pointer from the start, which createItem() on the copy depends on. The
    // constructor takes the fields, and finishClone() completes the copy.
    auto copy = std::make_shared<LibGroup>(
        logger(), id(), name(), uri().toString(), description(), requiredCapabilitiesText(),
        m_requiredCapabilitiesV2, providedCapabilitiesText(), category(), m_mutexGroup, m_libType,
        m_defaultLocation, m_hidden, precedence(), capabilityDefinitions());
    finishClone(*copy);
    return copy;
}

} // namespace varentek::lvx::lvxqueryapi
