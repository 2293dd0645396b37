#pragma once

#include "queryapi/manifestdb/capabilities.h"
#include "queryapi/manifestdb/manifestitem.h"

#include <QString>
#include <QUrl>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class BspGroup;

// The chips of a board: its main microcontroller and its radio.
struct BoardChips
{
    QString mcu;
    QString radio;

    friend bool operator==(const BoardChips &, const BoardChips &) = default;
};

// One version of a board support package. Carries its own copies of the
// board's chips, category, documentation URL and summary as the group
// reported them when the version was read.
class BspItem : public ManifestItem
{
public:
    BspItem(const std::shared_ptr<BspGroup> &group, const QString &versionNum,
            const QString &commit, const QString &prefix, const QString &versionDescription,
            const QList<qint32> &flowVersions, const Version &toolsMinVersion,
            const Version &toolsMaxVersion, const QString &providedCapabilitiesPerVersion,
            const QUrl &manifestUrl, bool notForLocking, int groupDefaultLocation,
            int versionDefaultLocation, qint32 precedence, const ManifestSource &source);
    ~BspItem() override;

    bool isBsp() const override { return true; }
    const CapabilitiesProvider &providedCapabilities() const override { return m_provided; }
    const CapabilitiesProvider &providedCapabilitiesV2() const override { return m_provided; }
    const CapabilitiesConsumer &requiredCapabilities() const override;
    const CapabilitiesConsumer &requiredCapabilitiesV2() const override;
    QString capabilitiesDescription() const override { return m_provided.toString(); }
    QString capabilitiesDescriptionV2() const override { return m_provided.toString(); }
    int defaultLocation() const override { return m_defaultLocation; }
    bool requiresCapabilities() const override { return false; }
    bool providesCapabilities() const override { return true; }
    QList<int> capabilityGenerations() const override { return m_provided.bspGenVersions(); }

    const QString &category() const { return m_category; }
    // The board group fills an empty category from a merged version.
    void setCategory(const QString &category) { m_category = category; }
    const BoardChips &chips() const { return m_chips; }
    const QUrl &documentationUrl() const { return m_documentationUrl; }
    const QString &summary() const { return m_summary; }
    int groupDefaultLocation() const { return m_groupDefaultLocation; }
    int versionDefaultLocation() const { return m_versionDefaultLocation; }
    // The version's code when it is set (not 0), else the board's.
    void setDefaultLocations(int groupCode, int versionCode);

private:
    CapabilitiesProvider m_provided;
    BoardChips m_chips;
    QString m_category;
    QUrl m_documentationUrl;
    QString m_summary;
    int m_groupDefaultLocation = 1;
    int m_versionDefaultLocation = 0;
    int m_defaultLocation = 1;
};

} // namespace varentek::lvx::lvxqueryapi
