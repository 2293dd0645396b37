#pragma once

#include "queryapi/manifestdb/itemkey.h"
#include "queryapi/manifestdb/manifestgroup.h"
#include "queryapi/manifestdb/sdkdefinitions.h"

#include <QList>
#include <QPair>

namespace lvxtest {

// The size of a generated manifest corpus. The defaults are one full load:
// three sources of 1,500 groups of about ten versions, about 45,000 items.
struct CorpusShape
{
    int sources = 3;
    int boards = 600;
    int libraries = 700;
    int applications = 200;
    int versions = 10;
    // Percentage of each source's ids that every source lists.
    int sharedPercent = 30;
    // Groups per source whose repository another group of the load holds.
    int sameRepoConflicts = 12;
    // Shared groups per source whose first version disagrees on flow versions.
    int fieldConflicts = 8;
    int dependencyPairs = 40000;
    int sdks = 20;
    int sdkVersions = 10;
    int sdkAssets = 150;

    // The group and dependency counts divided by `divisor`; the conflict,
    // SDK and SDK asset counts divided and rounded to nearest, at least one
    // SDK of one asset.
    CorpusShape dividedBy(int divisor) const;
};

using DependencyPair
    = QPair<varentek::lvx::lvxqueryapi::ItemKeyPair, varentek::lvx::lvxqueryapi::ItemKeyPair>;

struct ManifestCorpus
{
    // The groups of each source in load order; source n has precedence n.
    QList<QList<varentek::lvx::lvxqueryapi::ManifestGroupPtr>> sources;
    QList<DependencyPair> dependencies;
    varentek::lvx::lvxqueryapi::SdkGroupList sdkGroups;
    int itemCount = 0;
};

// A deterministic corpus: the same shape gives the same groups on every run.
ManifestCorpus makeManifestCorpus(const CorpusShape &shape);

} // namespace lvxtest
