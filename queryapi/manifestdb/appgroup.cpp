/*
 * Extends the common manifest group with what application templates have in addition: keywords and
 * form-2 capability requirements. Merging first settles these fields by precedence, then hands
 * over to the base class for the common part; versions are merged the same way, with extra
 * conflict checks before the common ones. Lookups let the base class choose an item and then
 * narrow it to an application version. Errors thrown by a field merge are caught at the public
 * merge methods and end up in the caller's list.
 */
#include "queryapi/manifestdb/appgroup.h"

#include "queryapi/queryapierror.h"

#include <QSet>

namespace varentek::lvx::lvxqueryapi {

std::shared_ptr<AppItem> toAppItem(const ManifestItemPtr &item)
{
    // The static cast relies on isApp() being true for AppItem objects alone; there is no runtime
    // check behind it. A null item gives null.
    return item && item->isApp() ? std::static_pointer_cast<AppItem>(item) : nullptr;
}

std::shared_ptr<AppItem> toAppItem(ManifestItemPtr &&item)
{
    // An item of another kind is not moved from, so the caller's pointer keeps it.
    return item && item->isApp() ? std::static_pointer_cast<AppItem>(std::move(item)) : nullptr;
}

// The form-2 text is not passed to the base class; it is held here alone, so merging and cloning
// must take care of it in this class.
AppGroup::AppGroup(Logger &logger, const QString &id, const QString &name, const QString &uri,
                   const QString &description, const QString &category,
                   const QString &requiredCapabilitiesText, const QString &reqCapabilitiesV2,
                   const QStringList &keywords, qint32 precedence,
                   const CapabilityDefinitions &capabilityDefinitions)
    : ManifestGroup(logger, id, name, QUrl(uri, QUrl::TolerantMode), description, category,
                    requiredCapabilitiesText, QString(), precedence, capabilityDefinitions)
    , m_keywords(keywords)
    , m_reqCapabilitiesV2(reqCapabilitiesV2)
{
}

AppGroup::~AppGroup() = default;

QString AppGroup::kindName() const
{
    // Translated once, at the first call; a later change of language does not alter it.
    static const QString name = tr("Application");
    return name;
}

// Keeps the order of sortedItems() and leaves out items of other kinds.
QList<std::shared_ptr<AppItem>> AppGroup::appItems() const
{
    QList<std::shared_ptr<AppItem>> result;
    for (const ManifestItemPtr &item : sortedItems()) {
        if (std::shared_ptr<AppItem> app = toAppItem(item))
            result.append(std::move(app));
    }
    return result;
}

std::shared_ptr<AppItem> AppGroup::compatibleAppItem(const ManifestItem &item) const
{
    // Null both when nothing is compatible and when the item found is no application version.
    return toAppItem(firstCompatibleItem(item));
}

std::shared_ptr<AppItem> AppGroup::selectedAppItem(int flags) const
{
    return toAppItem(preferredItem(flags));
}

std::shared_ptr<AppItem>
AppGroup::createItem(const QString &versionNum, const QString &commit, const QString &description,
                     const QList<qint32> &flowVersions, const Version &toolsMinVersion,
                     const Version &toolsMaxVersion, const QString &requiredCapabilitiesPerVersion,
                     const QString &requiredCapabilitiesPerVersionV2, const QUrl &manifestUrl,
                     qint32 precedence, const ManifestSource &source)
{
    // The item receives a shared pointer to its group, so this cannot be called from a
    // constructor, where no shared pointer holds the group yet.
    auto item = std::make_shared<AppItem>(shared_from_this(), versionNum, commit, description,
                                          flowVersions, toolsMinVersion, toolsMaxVersion,
                                          requiredCapabilitiesPerVersion,
                                          requiredCapabilitiesPerVersionV2, manifestUrl,
                                          precedence, source);
    addItem(item);
    return item;
}

// Both precedence tests see this group as it was before the common merge, which comes last. If
// that merge throws, the keyword changes made here remain.
QStringList AppGroup::compareAppFields(const AppGroup &other, ItemExclusionMap &exclusions,
                                       int mode, QueryAPIErrorList &errors)
{
    // At equal precedence the lists are united, own keywords first: a, b merged with b, c gives a,
    // b, c. The form-2 text stays this group's own.
    if (precedence() == other.precedence()) {
        // The set stays as it was: a keyword the other lists twice is appended twice.
        const QSet<QString> own(m_keywords.cbegin(), m_keywords.cend());
        for (const QString &keyword : other.m_keywords) {
            if (!own.contains(keyword))
                m_keywords.append(keyword);
        }
    } else if (takesOverFields(other, mode)) {
        // Keywords and form-2 text are replaced together, never mixed, so they come from the same
        // group.
        m_keywords = other.m_keywords;
        m_reqCapabilitiesV2 = other.m_reqCapabilitiesV2;
    }
    return mergeFieldsChecked(other, exclusions, mode, errors);
}

QStringList AppGroup::mergeGroupFields(const ManifestGroup &other, ItemExclusionMap &exclusions,
                                       QueryAPIErrorList &errors)
{
    if (!other.isApp())
        return {};
    try {
        // Runs with the fixed mode 1, as this interface takes no mode. An empty result can mean no
        // warnings, another kind of group or a caught error; the errors list tells the last one
        // apart.
        return compareAppFields(static_cast<const AppGroup &>(other), exclusions, 1, errors);
    } catch (const QueryAPIError &error) {
        errors.append(error);
        return {};
    }
}

bool AppGroup::merge(const ManifestGroup &other, ItemExclusionMap &exclusions,
                     QStringList &warnings, int mode, QueryAPIErrorList &errors)
{
    if (!other.isApp())
        return false;
    try {
        // The merge is evaluated before append(), so warnings stays untouched when it throws.
        warnings.append(
            compareAppFields(static_cast<const AppGroup &>(other), exclusions, mode, errors));
        return true;
    } catch (const QueryAPIError &error) {
        errors.append(error);
        return false;
    }
}

// Returns true when the item is to be excluded, by the checks here or by the common ones. The item
// must not be null.
bool AppGroup::mergeItems(const ManifestItemPtr &item, QueryAPIErrorList &errors,
                          ItemExclusionMap &exclusions, QStringList &warnings, int mode)
{
    bool exclude = false;
    // Looked up before the common merge, while the group still holds what it had for this commit.
    const std::shared_ptr<AppItem> existing = toAppItem(itemByCommit(item->commit()));
    const std::shared_ptr<AppItem> incoming = toAppItem(item);
    if (existing && incoming && existing->precedence() == incoming->precedence()) {
        // Does not stop at the first conflict: an item that differs in all three capability checks
        // is reported three times, once per label.
        const auto excludeFor = [&](const QString &label) {
            itemConflictExclusion(*incoming, label, errors);
            exclude = true;
        };
        if (existing->reqCapabilitiesPerVersionV2() != incoming->reqCapabilitiesPerVersionV2())
            excludeFor(QStringLiteral("PerVersionCapsV2"));
        if (!existing->requiredCapabilities().sameCapabilities(incoming->requiredCapabilities()))
            excludeFor(QStringLiteral("MergedCaps"));
        if (!existing->requiredCapabilitiesV2().sameCapabilities(
                incoming->requiredCapabilitiesV2()))
            excludeFor(QStringLiteral("MergedCapsV2"));
    }
    // The incoming item itself is changed, before it goes to the common merge, so that it carries
    // the group's keywords as well as its own.
    if (incoming) {
        for (const QString &keyword : m_keywords) {
            if (!incoming->keywords().contains(keyword))
                incoming->appendKeyword(keyword);
        }
    }
    // Called even if the item is already excluded, so the common conflicts are reported too;
    // combining the calls with || directly would skip it.
    const bool commonExclude = ManifestGroup::mergeItems(item, errors, exclusions, warnings, mode);
    return exclude || commonExclude;
}

std::shared_ptr<ManifestGroup> AppGroup::clone() const
{
    auto copy = std::make_shared<AppGroup>(logger(), id(), name(), uri().toString(),
                                           description(), category(), requiredCapabilitiesText(),
                                           m_reqCapabilitiesV2, m_keywords, precedence(),
                                           capabilityDefinitions());
    // Called once the copy is fully built and held by a shared pointer.
    finishClone(*copy);
    return copy;
}

} // namespace varentek::lvx::lvxqueryapi
