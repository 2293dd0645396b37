/*
 * Builds one board version, which provides capabilities and requires none. The provided set joins
 * providedCapabilitiesText() with the version's own text, and names that fail to parse go to
 * addUniqueTokens(). Both requirement getters return the shared empty consumer.
 */
#include "queryapi/manifestdb/bspitem.h"

#include "queryapi/manifestdb/bspgroup.h"

namespace varentek::lvx::lvxqueryapi {

// The group must not be null: it is dereferenced for the base class and again for the copied
// fields.
BspItem::BspItem(const std::shared_ptr<BspGroup> &group, const QString &versionNum,
                 const QString &commit, const QString &prefix, const QString &versionDescription,
                 const QList<qint32> &flowVersions, const Version &toolsMinVersion,
                 const Version &toolsMaxVersion, const QString &providedCapabilitiesPerVersion,
                 const QUrl &manifestUrl, bool notForLocking, int groupDefaultLocation,
                 int versionDefaultLocation, qint32 precedence, const ManifestSource &source)
    : ManifestItem(*group, versionNum, commit, prefix, versionDescription, flowVersions,
                   toolsMinVersion, toolsMaxVersion, QString(), providedCapabilitiesPerVersion,
                   manifestUrl, notForLocking, precedence, source)
    , m_provided(QStringList{providedCapabilitiesText(), providedCapabilitiesPerVersion})
    , m_chips(group->chips())
    , m_category(group->category())
    , m_documentationUrl(group->documentationUrl())
    , m_summary(group->summary())
{
    setDefaultLocations(groupDefaultLocation, versionDefaultLocation);
    addUniqueTokens(m_provided.invalidNames());
}

BspItem::~BspItem() = default;

const CapabilitiesConsumer &BspItem::requiredCapabilities() const
{
    // Returned by reference, so the consumer has to outlive the call; the process-wide one does.
    return CapabilitiesConsumer::empty();
}

const CapabilitiesConsumer &BspItem::requiredCapabilitiesV2() const
{
    return CapabilitiesConsumer::empty();
}

void BspItem::setDefaultLocations(int groupCode, int versionCode)
{
    m_groupDefaultLocation = groupCode;
    m_versionDefaultLocation = versionCode;
    // Group 2 with version 0 gives 2; group 2 with version 3 gives 3.
    m_defaultLocation = versionCode != 0 ? versionCode : groupCode;
}

} // namespace varentek::lvx::lvxqueryapi
