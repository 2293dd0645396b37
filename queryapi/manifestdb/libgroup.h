#pragma once

#include "queryapi/manifestdb/libitem.h"
#include "queryapi/manifestdb/manifestgroup.h"

#include <QList>
#include <QString>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

// The manifest group of one middleware library. Its library fields are the
// group's own; none is taken from a version.
class LibGroup : public ManifestGroup, public std::enable_shared_from_this<LibGroup>
{
    Q_OBJECT

public:
    LibGroup(Logger &logger, const QString &id, const QString &name, const QString &uri,
             const QString &description, const QString &requiredCapabilitiesText,
             const QString &requiredCapabilitiesV2, const QString &providedCapabilitiesText,
             const QString &category, const QString &mutexGroup, int libType,
             int defaultLocation, bool hidden, qint32 precedence,
             const CapabilityDefinitions &capabilityDefinitions);
    ~LibGroup() override;

    bool isLib() const override { return true; }
    QString kindName() const override;
    QStringList mergeGroupFields(const ManifestGroup &other, ItemExclusionMap &exclusions,
                                 QueryAPIErrorList &errors) override;
    bool merge(const ManifestGroup &other, ItemExclusionMap &exclusions, QStringList &warnings,
               int mode, QueryAPIErrorList &errors) override;
    std::shared_ptr<ManifestGroup> clone() const override;
    bool mergeItems(const ManifestItemPtr &item, QueryAPIErrorList &errors,
                    ItemExclusionMap &exclusions, QStringList &warnings, int mode) override;

    const QString &mutexGroup() const { return m_mutexGroup; }
    const QString &requiredCapabilitiesV2() const { return m_requiredCapabilitiesV2; }
    int libType() const { return m_libType; }
    int defaultLocation() const { return m_defaultLocation; }
    bool isHidden() const { return m_hidden; }

    std::shared_ptr<LibItem> selectedItem(int flags) const;
    QList<std::shared_ptr<LibItem>> libItems() const;
    std::shared_ptr<LibItem> compatibleLibItem(const ManifestItem &item) const;

    // Adds a new version; the group must be held by a shared pointer (else
    // std::bad_weak_ptr, and nothing is added).
    std::shared_ptr<LibItem> createItem(
        const QString &versionNum, const QString &commit, const QString &prefix,
        const QString &versionDescription, const QList<qint32> &flowVersions,
        const Version &toolsMinVersion, const Version &toolsMaxVersion,
        const QString &requiredCapabilitiesPerVersion,
        const QString &requiredCapabilitiesPerVersionV2,
        const QString &providedCapabilitiesPerVersion, const QUrl &manifestUrl,
        bool notForLocking, int libType, int defaultLocation, bool hidden, qint32 precedence,
        const ManifestSource &source);

    // The library part of a merge, then the common one; throws as
    // mergeFieldsChecked() does.
    QStringList compareLibFields(const LibGroup &other, ItemExclusionMap &exclusions, int mode,
                                 QueryAPIErrorList &errors);

private:
    QString m_mutexGroup;
    QString m_requiredCapabilitiesV2;
    int m_libType = 0;
    int m_defaultLocation = 1;
    bool m_hidden = false;
};

// The item as a library version, or empty when it is of another kind.
std::shared_ptr<LibItem> toLibItem(const ManifestItemPtr &item);
std::shared_ptr<LibItem> toLibItem(ManifestItemPtr &&item);

} // namespace varentek::lvx::lvxqueryapi
