#pragma once

#include "queryapi/manifestdb/bspitem.h"
#include "queryapi/manifestdb/manifestgroup.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

// The manifest group of one board. Summary, chips and documentation URL
// follow the selected (first sorted) version once the group has versions.
class BspGroup : public ManifestGroup, public std::enable_shared_from_this<BspGroup>
{
    Q_OBJECT

public:
    BspGroup(Logger &logger, const QString &id, const QString &name, const QString &uri,
             const QString &description, const QString &providedCapabilitiesText,
             const BoardChips &chips, const QString &category, const QString &documentationUrl,
             const QString &summary, int defaultLocation, qint32 precedence,
             const CapabilityDefinitions &capabilityDefinitions);
    ~BspGroup() override;

    bool isBsp() const override { return true; }
    QString kindName() const override;
    QStringList mergeGroupFields(const ManifestGroup &other, ItemExclusionMap &exclusions,
                                 QueryAPIErrorList &errors) override;
    bool merge(const ManifestGroup &other, ItemExclusionMap &exclusions, QStringList &warnings,
               int mode, QueryAPIErrorList &errors) override;
    std::shared_ptr<ManifestGroup> clone() const override;
    bool mergeItems(const ManifestItemPtr &item, QueryAPIErrorList &errors,
                    ItemExclusionMap &exclusions, QStringList &warnings, int mode) override;

    std::shared_ptr<BspItem> selectedItem(int flags = 0) const;
    const QString &summary() const;
    const BoardChips &chips() const;
    const QUrl &documentationUrl() const;
    // The board's own code; never taken from a version.
    int defaultLocation() const { return m_defaultLocation; }
    QList<std::shared_ptr<BspItem>> bspItems() const;
    std::shared_ptr<BspItem> compatibleBspItem(const ManifestItem &item) const;

    // Adds a new version; the group must be held by a shared pointer (else
    // std::bad_weak_ptr, and nothing is added).
    std::shared_ptr<BspItem> createItem(const QString &versionNum, const QString &commit,
                                        const QString &prefix, const QString &versionDescription,
                                        const QList<qint32> &flowVersions,
                                        const Version &toolsMinVersion,
                                        const Version &toolsMaxVersion,
                                        const QString &providedCapabilitiesPerVersion,
                                        const QUrl &manifestUrl, bool notForLocking,
                                        int groupDefaultLocation, int versionDefaultLocation,
                                        qint32 precedence, const ManifestSource &source);

    // The board part of a merge, then the common one; throws as
    // mergeFieldsChecked() does.
    QStringList compareBspFields(const BspGroup &other, ItemExclusionMap &exclusions, int mode,
                                 QueryAPIErrorList &errors);

private:
    BoardChips m_chips;
    QUrl m_documentationUrl;
    QString m_summary;
    int m_defaultLocation = 1;
};

// The item as a board version, or empty when it is of another kind.
std::shared_ptr<BspItem> toBspItem(const ManifestItemPtr &item);
std::shared_ptr<BspItem> toBspItem(ManifestItemPtr &&item);

} // namespace varentek::lvx::lvxqueryapi
