#pragma once

#include "queryapi/tools/documentationentry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class LumivexPack;

// The packs of one pack load, read-only, and the early-access packs that
// are installed but not enabled. Lookups by id compare exactly; nothing
// found gives an empty result.
class ILumivexPackDb
{
public:
    virtual ~ILumivexPackDb();

    virtual std::shared_ptr<const LumivexPack> findPackByFeatureId(const QString &featureId) const = 0;
    virtual std::shared_ptr<const LumivexPack> findPackByGuid(const QString &guid) const = 0;
    virtual const QList<std::shared_ptr<const LumivexPack>> &packs() const = 0;
    virtual QList<DocumentationEntry> documentation() const = 0;
    virtual int packCount() const = 0;
    // Ascending.
    virtual QStringList ignoredEarlyAccessPackGuids() const = 0;
    virtual QString ignoredEarlyAccessPackPath(const QString &guid) const = 0;
    // The ignored pack whose folder holds `path` (a path or a file URL;
    // a case-insensitive text prefix test).
    virtual QString ignoredEarlyAccessPackGuidForPath(const QString &path) const = 0;
    virtual QString ignoredEarlyAccessPackFeatureIdForPath(const QString &path) const = 0;
    virtual QString ignoredEarlyAccessPackTitle(const QString &guid) const = 0;
    // Ignoring case; of several, the last in guid order.
    virtual QString ignoredEarlyAccessPackTitleByFeatureId(const QString &featureId) const = 0;
    // The feature ids of the packs that are installed but not in use (the
    // ignored early-access packs), ascending and without repeats; a content
    // location names its pack by feature id.
    virtual QStringList packIdentifiers() const = 0;
};

} // namespace varentek::lvx::lvxqueryapi
