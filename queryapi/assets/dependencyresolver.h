#pragma once

#include "queryapi/app/assetrequest.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class ManifestDb;
class QueryAPIErrorList;

// The indirect dependency requests a project needs: one version per asset,
// in the order they were found. Lookups by URL text take the last match.
class IndirectSet
{
public:
    virtual ~IndirectSet();

    const AssetRequestList &requests() const { return m_requests; }

    void add(const AssetRequestPtr &request);
    AssetRequestPtr findByUrl(const QString &urlText) const;
    void removeByUrl(const QString &urlText);
    // Drops the old request's URL and appends a copy of the new request.
    void replace(const AssetRequestPtr &oldRequest, const AssetRequestPtr &newRequest);

private:
    AssetRequestList m_requests;
};

// Walks the manifest database's dependency graph from a project's direct and
// recorded indirect requests and keeps one version of each indirect asset,
// recording a warning where two versions meet.
class DependencyResolver
{
public:
    // `errors` belongs to the caller; each failed dependency lookup adds to it.
    DependencyResolver(std::shared_ptr<ManifestDb> manifestDb, QueryAPIErrorList *errors);
    virtual ~DependencyResolver();

    // `recorded` holds no request named like a direct one.
    IndirectSet resolve(const AssetRequestList &direct, const AssetRequestList &recorded);

    // One line per recorded warning, in recording order.
    QStringList warnings() const;

    static QString urlText(const AssetRequest &request);

private:
    struct Warning
    {
        QString asset;
        QString kept;
        QString discarded;
    };

    AssetRequestList dependenciesOf(const AssetRequest &request) const;
    void recordWarning(const QString &asset, const QString &kept, const QString &discarded);
    QStringList reachableUrls(const AssetRequestList &starts, const AssetRequestList &excluded) const;

    std::shared_ptr<ManifestDb> m_manifestDb;
    QList<Warning> m_warnings;
    QueryAPIErrorList *m_errors;
};

} // namespace varentek::lvx::lvxqueryapi
