#pragma once

#include "queryapi/manifestdb/appitem.h"
#include "queryapi/manifestdb/manifestgroup.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

// The manifest group of one application template, with its keywords and its
// form-2 capability requirements.
class AppGroup : public ManifestGroup, public std::enable_shared_from_this<AppGroup>
{
    Q_OBJECT

public:
    AppGroup(Logger &logger, const QString &id, const QString &name, const QString &uri,
             const QString &description, const QString &category,
             const QString &requiredCapabilitiesText, const QString &reqCapabilitiesV2,
             const QStringList &keywords, qint32 precedence,
             const CapabilityDefinitions &capabilityDefinitions);
    ~AppGroup() override;

    bool isApp() const override { return true; }
    QString kindName() const override;
    QStringList mergeGroupFields(const ManifestGroup &other, ItemExclusionMap &exclusions,
                                 QueryAPIErrorList &errors) override;
    bool merge(const ManifestGroup &other, ItemExclusionMap &exclusions, QStringList &warnings,
               int mode, QueryAPIErrorList &errors) override;
    std::shared_ptr<ManifestGroup> clone() const override;
    bool mergeItems(const ManifestItemPtr &item, QueryAPIErrorList &errors,
                    ItemExclusionMap &exclusions, QStringList &warnings, int mode) override;

    const QStringList &keywords() const { return m_keywords; }
    const QString &reqCapabilitiesV2() const { return m_reqCapabilitiesV2; }

    QList<std::shared_ptr<AppItem>> appItems() const;
    std::shared_ptr<AppItem> compatibleAppItem(const ManifestItem &item) const;
    std::shared_ptr<AppItem> selectedAppItem(int flags) const;
    bool matchesKeywords(const QStringList &terms) const
    {
        return keywordsMatch(m_keywords, terms);
    }

    // Adds a new version; the group must be held by a shared pointer (else
    // std::bad_weak_ptr, and nothing is added).
    std::shared_ptr<AppItem> createItem(const QString &versionNum, const QString &commit,
                                        const QString &description,
                                        const QList<qint32> &flowVersions,
                                        const Version &toolsMinVersion,
                                        const Version &toolsMaxVersion,
                                        const QString &requiredCapabilitiesPerVersion,
                                        const QString &requiredCapabilitiesPerVersionV2,
                                        const QUrl &manifestUrl, qint32 precedence,
                                        const ManifestSource &source);

private:
    // The keyword part of a merge, then the common one; throws as
    // mergeFieldsChecked() does.
    QStringList compareAppFields(const AppGroup &other, ItemExclusionMap &exclusions, int mode,
                                 QueryAPIErrorList &errors);

    QStringList m_keywords;
    QString m_reqCapabilitiesV2;
};

// The item as an application version, or empty when it is of another kind.
std::shared_ptr<AppItem> toAppItem(const ManifestItemPtr &item);
std::shared_ptr<AppItem> toAppItem(ManifestItemPtr &&item);

} // namespace varentek::lvx::lvxqueryapi
