/*
 * Declares one version of a middleware library as an item held by a library group. The overrides
 * answer the general capability questions: what the version requires is kept in two consumers, one
 * per notation, while a single provider answers for both. Values arrive through the constructor,
 * and of the fields declared here only the category has a setter.
 */
#pragma once

#include "queryapi/manifestdb/capabilities.h"
#include "queryapi/manifestdb/manifestitem.h"

#include <QString>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class LibGroup;

// One version of a middleware library: it both requires capabilities (in two
// notations) and provides them.
class LibItem : public ManifestItem
{
public:
    // The constructor and libType() carry the type as a plain int, so these numbers matter to
    // callers: ManifestDb::defaultDeviceDbItem() asks for 1, which is DeviceData.
    enum LibType : int {
        OtherLib = 0,
        DeviceData = 1,
        DeviceSupport = 2,
    };

    LibItem(const std::shared_ptr<LibGroup> &group, const QString &versionNum,
            const QString &commit, const QString &prefix, const QString &versionDescription,
            const QList<qint32> &flowVersions, const Version &toolsMinVersion,
            const Version &toolsMaxVersion, const QString &requiredCapabilitiesPerVersion,
            const QString &requiredCapabilitiesPerVersionV2,
            const QString &providedCapabilitiesPerVersion, const QUrl &manifestUrl,
            bool notForLocking, int libType, int defaultLocation, bool hidden, qint32 precedence,
            const ManifestSource &source);
    // An empty version, for value-type use only.
    LibItem();
    ~LibItem() override;

    bool isLib() const override { return true; }
    // Both provided queries refer to the same member, so a change to m_provided shows in either
    // notation. The reference points into this item and must not outlive it.
    const CapabilitiesProvider &providedCapabilities() const override { return m_provided; }
    const CapabilitiesProvider &providedCapabilitiesV2() const override { return m_provided; }
    const CapabilitiesConsumer &requiredCapabilities() const override { return m_required; }
    const CapabilitiesConsumer &requiredCapabilitiesV2() const override { return m_requiredV2; }
    QString capabilitiesDescription() const override;
    QString capabilitiesDescriptionV2() const override;
    int defaultLocation() const override { return m_defaultLocation; }
    bool requiresCapabilities() const override { return true; }
    bool providesCapabilities() const override { return true; }
    QList<int> capabilityGenerations() const override;

    const QString &category() const { return m_category; }
    // The library group fills an empty category from a merged version.
    void setCategory(const QString &category) { m_category = category; }
    const QString &mutexGroup() const { return m_mutexGroup; }
    const QString &reqCapabilitiesPerVersionV2() const { return m_requiredPerVersionV2; }
    int libType() const { return m_libType; }
    bool isHidden() const { return m_hidden; }

private:
    CapabilitiesConsumer m_required;
    CapabilitiesConsumer m_requiredV2;
    CapabilitiesProvider m_provided;
    QString m_category;
    QString m_mutexGroup;
    QString m_requiredPerVersionV2;
    // These values hold for a constructor that sets nothing else: type OtherLib, location 0 and
    // not hidden.
    int m_libType = OtherLib;
    int m_defaultLocation = 0;
    bool m_hidden = false;
};

} // namespace varentek::lvx::lvxqueryapi
