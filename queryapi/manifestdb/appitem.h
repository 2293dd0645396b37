#pragma once

#include "queryapi/manifestdb/capabilities.h"
#include "queryapi/manifestdb/manifestitem.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class AppGroup;

// One version of an application template: it requires capabilities (in two
// notations) and provides none.
class AppItem : public ManifestItem
{
public:
    AppItem(const std::shared_ptr<AppGroup> &group, const QString &versionNum,
            const QString &commit, const QString &description, const QList<qint32> &flowVersions,
            const Version &toolsMinVersion, const Version &toolsMaxVersion,
            const QString &requiredCapabilitiesPerVersion,
            const QString &requiredCapabilitiesPerVersionV2, const QUrl &manifestUrl,
            qint32 precedence, const ManifestSource &source);
    ~AppItem() override;

    bool isApp() const override { return true; }
    const CapabilitiesProvider &providedCapabilities() const override;
    const CapabilitiesProvider &providedCapabilitiesV2() const override;
    const CapabilitiesConsumer &requiredCapabilities() const override { return m_required; }
    const CapabilitiesConsumer &requiredCapabilitiesV2() const override { return m_requiredV2; }
    QString capabilitiesDescription() const override { return m_required.toString(); }
    QString capabilitiesDescriptionV2() const override { return m_requiredV2.toString(); }
    bool requiresCapabilities() const override { return true; }
    bool providesCapabilities() const override { return false; }
    // Ascending.
    QList<int> capabilityGenerations() const override;

    const QString &reqCapabilitiesPerVersionV2() const { return m_requiredPerVersionV2; }
    const QStringList &keywords() const { return m_keywords; }
    // The application group adds its keywords when versions merge.
    void appendKeyword(const QString &keyword) { m_keywords.append(keyword); }

    // Whether some non-empty term occurs, ignoring case, inside a keyword.
    bool matchesKeywords(const QStringList &terms) const;
    // Whether `provider` meets the form-2 requirements when there are any,
    // else the form-1 requirements.
    bool isSupportedBy(const CapabilitiesProvider &provider) const;

private:
    CapabilitiesConsumer m_required;
    CapabilitiesConsumer m_requiredV2;
    QStringList m_keywords;
    QString m_requiredPerVersionV2;
};

// Whether some non-empty term occurs, ignoring case, inside one of `keywords`.
bool keywordsMatch(const QStringList &keywords, const QStringList &terms);

} // namespace varentek::lvx::lvxqueryapi
