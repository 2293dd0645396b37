#pragma once

#include "queryapi/manifestdb/capabilitydefinition.h"
#include "queryapi/manifestdb/manifestsource.h"
#include "queryapi/uniquelist.h"
#include "queryapi/version.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class Capabilities;
class CapabilitiesConsumer;
class CapabilitiesProvider;
class ManifestGroup;

// One version of a board, library or application template: a commit of its
// group with the version's own data. The group kinds create the concrete
// items; after construction only availability, uri, pack id and tokens change.
class ManifestItem
{
public:
    // Copies id, name, uri, description, availability, capability texts and
    // definitions from `group` as it reports them now; keeps no reference.
    // Never fails: a malformed commit tag is kept as an unversioned tag.
    ManifestItem(const ManifestGroup &group, const QString &versionNum, const QString &commit,
                 const QString &prefix, const QString &versionDescription,
                 const QList<qint32> &flowVersions, const Version &toolsMinVersion,
                 const Version &toolsMaxVersion, const QString &requiredCapabilitiesPerVersion,
                 const QString &providedCapabilitiesPerVersion, const QUrl &manifestUrl,
                 bool notForLocking, qint32 precedence, const ManifestSource &source);
    ManifestItem();
    virtual ~ManifestItem();

    ManifestItem(const ManifestItem &) = delete;
    ManifestItem &operator=(const ManifestItem &) = delete;

    virtual bool isApp() const { return false; }
    virtual bool isBsp() const { return false; }
    virtual bool isLib() const { return false; }
    virtual const CapabilitiesProvider &providedCapabilities() const = 0;
    virtual const CapabilitiesProvider &providedCapabilitiesV2() const = 0;
    virtual const CapabilitiesConsumer &requiredCapabilities() const = 0;
    virtual const CapabilitiesConsumer &requiredCapabilitiesV2() const = 0;
    virtual QString capabilitiesDescription() const = 0;
    virtual QString capabilitiesDescriptionV2() const = 0;
    // 0 none, 1 "shared", 2 "local".
    virtual int defaultLocation() const { return 1; }
    virtual bool requiresCapabilities() const = 0;
    virtual bool providesCapabilities() const = 0;
    virtual QList<int> capabilityGenerations() const = 0;

    const QString &id() const { return m_id; }
    const QString &name() const { return m_name; }
    const QUrl &uri() const { return m_uri; }
    void setUri(const QUrl &uri);
    const QString &description() const { return m_description; }
    const QString &versionNum() const { return m_versionNum; }
    const QString &commit() const { return m_commitVersion.text; }
    const TagVersion &commitVersion() const { return m_commitVersion; }
    const QString &prefix() const { return m_prefix; }
    bool isNotForLocking() const { return m_notForLocking; }
    const QString &versionDescription() const { return m_versionDescription; }
    const QList<qint32> &flowVersions() const { return m_flowVersions; }
    const Version &toolsMinVersion() const { return m_toolsMinVersion; }
    const Version &toolsMaxVersion() const { return m_toolsMaxVersion; }
    qint32 availability() const { return m_availability; }
    void setAvailability(qint32 availability) { m_availability = availability; }
    const QString &requiredCapabilitiesText() const { return m_requiredCapabilitiesText; }
    const QString &providedCapabilitiesText() const { return m_providedCapabilitiesText; }
    const QString &requiredCapabilitiesPerVersion() const { return m_requiredPerVersion; }
    const QString &providedCapabilitiesPerVersion() const { return m_providedPerVersion; }
    // Capability names the item's sets mention that are no valid identifiers.
    const QStringList &tokens() const { return m_tokens.values(); }
    void addUniqueTokens(const QStringList &tokens);
    const QUrl &manifestUrl() const { return m_manifestUrl; }
    const QString &packId() const { return m_packId; }
    void setPackId(const QString &packId) { m_packId = packId; }
    qint32 precedence() const { return m_precedence; }
    const CapabilityDefinitions &capabilityDefinitions() const { return m_capabilityDefinitions; }
    const ManifestSource &source() const { return m_source; }
    const QString &sourceLocation() const { return m_source.location; }
    int sourceKind() const { return m_source.kind; }

    const QString &repoName() const { return m_repoName; }
    // The repository name without a leading "TARGET_".
    QString assetName() const;
    // The greatest flow version, at least 1.
    int maxFlowVersion() const { return m_maxFlowVersion; }
    bool hasFlowVersion(int flowVersion) const { return m_flowVersions.contains(flowVersion); }
    // Whether tools of version `tools` may use this version; a bound of 0.0
    // is no bound, an absent `tools` is supported by nothing.
    bool supportsToolsVersion(const Version &tools) const;
    // A shared flow version and the capabilities of one serve the other.
    bool matches(const ManifestItem &other) const;
    // This item provides what `other` requires (its form-2 requirements when
    // it has any, else its form-1 requirements).
    bool serves(const ManifestItem &other) const;
    // A hint that the fields a database build reads of every version are
    // read soon; changes nothing.
    void prefetch() const;

private:
    // What building a database reads of every version comes first, in a few
    // adjacent cache lines: the items of a large database are rarely in the
    // cache, and each further line read is another wait.
    QString m_id;
    QString m_repoName;
    TagVersion m_commitVersion;
    int m_maxFlowVersion = 1;
    qint32 m_precedence = 0;
    ManifestSource m_source;
    Version m_toolsMinVersion;
    Version m_toolsMaxVersion;
    QList<qint32> m_flowVersions;
    QString m_name;
    QUrl m_uri;
    QString m_description;
    QString m_versionNum;
    QString m_prefix;
    bool m_notForLocking = false;
    QString m_versionDescription;
    qint32 m_availability = 0;
    QString m_requiredCapabilitiesText;
    QString m_providedCapabilitiesText;
    QString m_requiredPerVersion;
    QString m_providedPerVersion;
    UniqueList<QString> m_tokens;
    QUrl m_manifestUrl;
    QString m_packId;
    CapabilityDefinitions m_capabilityDefinitions;
};

using ManifestItemPtr = std::shared_ptr<ManifestItem>;
using ManifestItemList = QList<ManifestItemPtr>;

// The item order: highest maximum flow version first, then newest commit tag.
bool manifestItemOrder(const ManifestItemPtr &a, const ManifestItemPtr &b);
// A copy of `items` in the item order; items that compare equal keep their
// relative order, so every run lists them alike.
ManifestItemList sortManifestItems(const ManifestItemList &items);

// The texts of form-2 requirements: each form-2 text (group, version), or
// its form-1 text when it is empty.
QStringList formTwoRequirementTexts(const QString &groupV2, const QString &groupV1,
                                    const QString &versionV2, const QString &versionV1);

// Whether `provided` satisfies the item's form-2 requirements when it has
// any, else its form-1 requirements.
bool satisfiesItemRequirements(const CapabilitiesProvider &provided, const ManifestItem &item,
                               const QStringList &types = {},
                               const CapabilityDefinitions &definitions = {});

} // namespace varentek::lvx::lvxqueryapi
