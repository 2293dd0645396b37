/*
 * Keeps SDK versions in memory and resolves an id and a version to one shared SdkItem. The path
 * runs from the settings text through the version parser to resolveSdkIdentity, which takes the
 * group from findSdkGroup and then searches that group's versions. Lookups that find nothing
 * append to the caller's error list and return an empty pointer instead of throwing, so callers
 * test the pointer.
 */
#include "queryapi/manifestdb/sdkdefinitions.h"

#include "queryapi/placeholders.h"
#include "queryapi/queryapierror.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingids.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

namespace varentek::lvx::lvxqueryapi {

// Builds both lookup sets once; no method changes the assets later, so the sets stay in step with
// the list. A null asset is left out of the sets but stays in assets().
SdkItem::SdkItem(QString sdkId, Version version, QString description, QList<ItemKeyPtr> assets,
                 qint32 precedence, SdkOrigin origin)
    : m_sdkId(std::move(sdkId))
    , m_version(version)
    , m_description(std::move(description))
    , m_assets(std::move(assets))
    , m_precedence(precedence)
    , m_origin(std::move(origin))
{
    m_assetKeys.reserve(m_assets.size());
    // Reads the member because the parameter of the same content has already been moved from.
    for (const ItemKeyPtr &asset : std::as_const(m_assets)) {
        if (asset) {
            m_assetKeys.insert(asset->pair());
            m_assetRepoNames.insert(asset->id());
        }
    }
}

bool SdkItem::containsAsset(const ItemKey &key) const
{
    return containsAsset(key.id(), key.commit());
}

bool SdkItem::containsAsset(const QString &repoName, const QString &commit) const
{
    // The name test comes first so that the pair is only built for a repository the SDK names. It
    // can't decide alone: with assets (a, 1) and (b, 2), the pair (a, 2) passes it and fails the
    // second test.
    return m_assetRepoNames.contains(repoName) && m_assetKeys.contains({repoName, commit});
}

SdkGroup::SdkGroup(QString id, QString name, QString description, QList<SdkItemPtr> items)
    : m_id(std::move(id))
    , m_name(std::move(name))
    , m_description(std::move(description))
    , m_items(std::move(items))
{
}

QList<SdkItemPtr> SdkGroup::items() const
{
    QList<SdkItemPtr> sorted = m_items;
    // Stable, so that a list shows equal versions alike on every run.
    std::stable_sort(sorted.begin(), sorted.end(), [](const SdkItemPtr &a, const SdkItemPtr &b) {
        // A strict "greater than zero" puts newer versions first and gives false for equal ones,
        // as the sort requires of its comparison.
        return a->version().compare(b->version()) > 0;
    });
    return sorted;
}

SdkIdentity::SdkIdentity(QString id, Version version, SdkOrigin origin)
    : m_id(std::move(id))
    , m_version(version)
    , m_origin(std::move(origin))
{
}

QString SdkIdentity::originText(int sourceKind)
{
    // The numbers are those of ManifestSource::Kind. The text doesn't keep the exact kind: 2
    // becomes "pack", which originFromText reads back as 1, and 3 becomes empty, which reads back
    // as 5.
    switch (sourceKind) {
    case 0:
        return QStringLiteral("public");
    case 1:
    case 2:
        return QStringLiteral("pack");
    default:
        return QString();
    }
}

int SdkIdentity::originFromText(const QString &text)
{
    if (text.compare(QLatin1String("public"), Qt::CaseInsensitive) == 0)
        return 0;
    if (text.compare(QLatin1String("pack"), Qt::CaseInsensitive) == 0)
        return 1;
    return 5;
}

SdkGroupPtr findSdkGroup(const QString &id, const SdkGroupList &groups, QueryAPIErrorList &errors,
                         const QString &messageTemplate, const QStringList &arguments,
                         LoggingLevels level)
{
    for (const SdkGroupPtr &group : groups) {
        if (group && group->id().compare(id, Qt::CaseInsensitive) == 0)
            return group;
    }
    // The id always fills the first placeholder, so `arguments` starts at the second.
    errors.append(
        QueryAPIError(level, fillPlaceholdersOnce(messageTemplate, QStringList{id} + arguments)));
    return {};
}

SdkItemPtr resolveSdkIdentity(const QString &id, const Version &version, const SdkGroupList &groups,
                              QueryAPIErrorList &errors, const QString &messageTemplate,
                              const QStringList &arguments, LoggingLevels level)
{
    // This message is always a warning; the caller's `level` applies only to the message at the
    // end.
    const SdkGroupPtr group
        = findSdkGroup(id, groups, errors,
                       QCoreApplication::translate(
                           "SdkDefinitions", "SDK ID \"%1\" has no match in the manifest database"),
                       {}, LoggingLevels::WARNING);
    if (group) {
        // Uses the stored list, which spares the copy and sort that items() makes on each call.
        for (const SdkItemPtr &item : group->manifestItems()) {
            if (item->version().compare(version) == 0)
                return item;
        }
    }
    errors.append(
        QueryAPIError(level, fillPlaceholdersOnce(messageTemplate,
                                                  QStringList{id, version.toString(true)} + arguments)));
    return {};
}

SdkItemPtr sdkItemFromSettings(ISettings &settings, int operatingMode, const SdkGroupList &groups,
                               QueryAPIErrorList &errors)
{
    const QString id = settings.value(settingid::SdkId).toString();
    const QString versionText = settings.value(settingid::SdkVersion).toString();
    // An unset default is no error, so nothing is appended here.
    if (operatingMode == 3 || id.isEmpty() || versionText.isEmpty())
        return {};
    const Version version = Version::parseVersionOrReport(
        versionText, errors,
        QCoreApplication::translate(
            "SdkDefinitions",
            "Couldn't parse SDK version string of '%1' from the Centralized Settings. Error: %2"));
    // A negative major number marks text that gave no usable version, and no lookup is tried with
    // it.
    if (version.major < 0)
        return {};
    return resolveSdkIdentity(
        id, version, groups, errors,
        QCoreApplication::translate("SdkDefinitions",
                                    "SDK ID \"%1\" and version \"%2\", from the Centralized "
                                    "Settings, has no match in the manifest database"),
        {}, LoggingLevels::WARNING);
}

} // namespace varentek::lvx::lvxqueryapi
