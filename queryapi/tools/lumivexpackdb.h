#pragma once

#include "queryapi/tools/ilumivexpackdb.h"
#include "queryapi/tools/lumivexpack.h"

#include <QMap>

namespace varentek::lvx::lvxqueryapi {

// The pack database that one pack load fills.
class LumivexPackDb : public ILumivexPackDb
{
public:
    std::shared_ptr<const LumivexPack> findPackByFeatureId(const QString &featureId) const override;
    std::shared_ptr<const LumivexPack> findPackByGuid(const QString &guid) const override;
    const QList<std::shared_ptr<const LumivexPack>> &packs() const override;
    QList<DocumentationEntry> documentation() const override;
    int packCount() const override;
    QStringList ignoredEarlyAccessPackGuids() const override;
    QString ignoredEarlyAccessPackPath(const QString &guid) const override;
    QString ignoredEarlyAccessPackGuidForPath(const QString &path) const override;
    QString ignoredEarlyAccessPackFeatureIdForPath(const QString &path) const override;
    QString ignoredEarlyAccessPackTitle(const QString &guid) const override;
    QString ignoredEarlyAccessPackTitleByFeatureId(const QString &featureId) const override;
    QStringList packIdentifiers() const override;

    // No duplicate test: the scanner tests featureIds first.
    void addPack(const LumivexPack &pack);
    // Replaces an earlier record of the same guid.
    void addIgnoredEarlyAccessPack(const QString &guid, const QString &path, const QString &title,
                                   const QString &featureId);
    // The enabled early-access packs, then the ignored ones (by the pack
    // whose folder holds each; a pack without a path by itself).
    QStringList earlyAccessFeatureIds() const;
    QStringList earlyAccessGuids() const;

private:
    // The key of the first ignored pack whose folder holds `path`, or none.
    QMap<QString, IgnoredEarlyAccessPack>::const_iterator ignoredPackForPath(const QString &path) const;

    QList<std::shared_ptr<const LumivexPack>> m_packs;
    QMap<QString, IgnoredEarlyAccessPack> m_ignored;
};

} // namespace varentek::lvx::lvxqueryapi
