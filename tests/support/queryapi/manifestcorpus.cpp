/*
 * Generates a large, repeatable set of manifest groups, dependencies and SDK groups from a few
 * counts. The sources are built in order, with shared ids that come back in each source, ids of
 * their own, and added groups that clash on a repository. The ids collected on the way then feed
 * the dependency pairs and SDK assets, so these loops have to come last. All random choices draw
 * from one generator, and adding or moving a draw changes everything after it.
 */
#include "support/queryapi/manifestcorpus.h"

#include "support/queryapi/manifestbuilders.h"

#include <algorithm>
#include <functional>
#include <random>

using namespace varentek::lvx::lvxqueryapi;

namespace lvxtest {

namespace {

// The kind is kept beside the id because a clashing group needs both to rebuild its holder's uri.
struct CorpusGroupId
{
    QString kind;
    QString id;
};

// Every fifth group of a source lists one version that needs newer tools,
// so that filtered copies differ from the stored groups.
constexpr int incompatibleEvery = 5;

QString commitOf(int version)
{
    return QStringLiteral("release-v1.%1.0").arg(version);
}

// Every tenth group of the pack source comes from an early-access pack.
ManifestSource sourceOf(int precedence, int index)
{
    // The precedence is the index of the source: 0 is the system, 1 the pack, and all later ones
    // count as user sources. In the pack source, groups 3, 13, 23 and so on are early access.
    switch (precedence) {
    case 0:
        return {QStringLiteral("UNUSED_URL"), ManifestSource::System};
    case 1:
        return {QStringLiteral("pack-a"),
                index % 10 == 3 ? ManifestSource::EarlyAccessPack : ManifestSource::Pack};
    default:
        return {QStringLiteral("UNUSED_URL"), ManifestSource::User};
    }
}

ManifestGroupPtr makeCorpusGroup(const QString &kind, const QString &id, const QString &uri,
                                 int precedence, int index, int versions, bool incompatibleVersion,
                                 bool flowConflict)
{
    const GroupSpec spec
        = GroupSpec().withId(id).withName(id).withUri(uri).withPrecedence(precedence);
    ManifestGroupPtr group;
    // The add functions need the concrete group type, which `group` no longer has. The lambda
    // keeps the typed pointer, so the loop below works for all three kinds.
    std::function<void(const ItemSpec &)> addItem;
    if (kind == QLatin1String("board")) {
        const auto board = makeBspGroup(spec);
        addItem = [board](const ItemSpec &item) { addBspItem(board, item); };
        group = board;
    } else if (kind == QLatin1String("lib")) {
        const auto library = makeLibGroup(spec);
        addItem = [library](const ItemSpec &item) { addLibItem(library, item); };
        group = library;
    } else {
        const auto application = makeAppGroup(spec);
        addItem = [application](const ItemSpec &item) { addAppItem(application, item); };
        group = application;
    }
    for (int version = 0; version < versions; ++version) {
        ItemSpec item = commitSpec(commitOf(version), {2});
        // Matches the commit: version 3 has "release-v1.3.0" and "1.3.0".
        item.num = QStringLiteral("1.%1.0").arg(version);
        item.source = sourceOf(precedence, index);
        // The last version is the one that needs newer tools, the first the one with other flow
        // versions. With a single version, both can fall on it.
        if (incompatibleVersion && version == versions - 1)
            item.toolsMin = QStringLiteral("99.0");
        if (flowConflict && version == 0)
            item.flowVersions = {1};
        addItem(item);
    }
    return group;
}

} // namespace

CorpusShape CorpusShape::dividedBy(int divisor) const
{
    // Starts from a copy, so the counts not set below, such as sources, versions and the shared
    // percentage, stay the same. The divisor must not be 0.
    CorpusShape divided = *this;
    divided.boards = boards / divisor;
    divided.libraries = libraries / divisor;
    divided.applications = applications / divisor;
    // The few conflicts round to nearest, so that a tenth keeps some of each.
    const auto rounded = [divisor](int count) { return (count + divisor / 2) / divisor; };
    divided.sameRepoConflicts = rounded(sameRepoConflicts);
    divided.fieldConflicts = rounded(fieldConflicts);
    divided.dependencyPairs = dependencyPairs / divisor;
    // At least one, so a small corpus still has an SDK group.
    divided.sdks = std::max(1, rounded(sdks));
    // Each SDK version names the same part of the groups at every size.
    divided.sdkAssets = std::max(1, rounded(sdkAssets));
    return divided;
}

ManifestCorpus makeManifestCorpus(const CorpusShape &shape)
{
    // The seed is fixed and the modulo replaces a standard distribution, whose results may differ
    // between libraries. The same shape therefore gives the same corpus everywhere.
    std::mt19937 random(20261214);
    const auto below
        = [&random](int bound) { return bound <= 0 ? 0 : int(random() % unsigned(bound)); };
    const auto uriOf = [](const QString &kind, const QString &id) {
        return QStringLiteral("https://example.com/%1/%2.git").arg(kind, id);
    };

    ManifestCorpus corpus;
    QList<CorpusGroupId> allIds;
    int fieldConflicts = 0;
    const int perSource = shape.boards + shape.libraries + shape.applications;
    for (int source = 0; source < shape.sources; ++source) {
        QList<ManifestGroupPtr> groups;
        QList<CorpusGroupId> ownBoardsAndLibraries;
        for (int index = 0; index < perSource; ++index) {
            // An index runs through the boards first, then the libraries, then the applications:
            // with 10 boards and 20 libraries, 10 is the first library and 30 the first
            // application.
            const QString kind = index < shape.boards                     ? QStringLiteral("board")
                                 : index < shape.boards + shape.libraries ? QStringLiteral("lib")
                                                                          : QStringLiteral("app");
            // Counted within the kind for the sharing test below. At 30 percent, positions 0, 4
            // and 7 of the first ten are shared, as 0, 120 and 210 leave 0, 20 and 10 modulo 100.
            const int indexInKind = index < shape.boards ? index
                                    : index < shape.boards + shape.libraries
                                        ? index - shape.boards
                                        : index - shape.boards - shape.libraries;
            // Spread evenly, so that every kind shares the same part at every size.
            const bool shared = indexInKind * shape.sharedPercent % 100 < shape.sharedPercent;
            // A shared id leaves out the source number, so all sources produce the same id and
            // uri; the others carry it and stay unique.
            const QString id = shared
                                   ? QStringLiteral("%1-shared-%2").arg(kind).arg(index)
                                   : QStringLiteral("%1-s%2-%3").arg(kind).arg(source).arg(index);
            // The last source disagrees with the first on some shared versions.
            const bool flowConflict = shared && source == shape.sources - 1 && source > 0
                                      && index % 7 == 0 && fieldConflicts < shape.fieldConflicts;
            if (flowConflict)
                ++fieldConflicts;
            groups.append(makeCorpusGroup(kind, id, uriOf(kind, id), source, index, shape.versions,
                                          index % incompatibleEvery == 0, flowConflict));
            // A shared id is recorded for the first source alone. Later sources repeat it, and
            // listing it again would make it likelier to be drawn.
            if (source == 0 || !shared)
                allIds.append({kind, id});
            if (kind != QLatin1String("app"))
                ownBoardsAndLibraries.append({kind, id});
            // Counts versions as generated, so a shared group counts once per source and clashing
            // groups count as well.
            corpus.itemCount += shape.versions;
        }
        // New ids on repositories that other groups of the load already hold:
        // every other one a board or library of the same source, which
        // discards both with messages, the rest any group loaded so far.
        for (int conflict = 0; conflict < shape.sameRepoConflicts && !allIds.isEmpty();
             ++conflict) {
            const QList<CorpusGroupId> &holders
                = conflict % 2 == 0 && !ownBoardsAndLibraries.isEmpty() ? ownBoardsAndLibraries
                                                                        : allIds;
            // The list can't be empty here: the loop needs allIds to have entries, and the
            // source's own list is chosen only if it has some.
            const CorpusGroupId holder = holders.at(below(int(holders.size())));
            const QString id
                = QStringLiteral("%1-clash-s%2-%3").arg(holder.kind).arg(source).arg(conflict);
            // A new id on the holder's uri is what makes the clash. It is not added to allIds, so
            // no dependency or SDK asset names it.
            groups.append(makeCorpusGroup(holder.kind, id, uriOf(holder.kind, holder.id), source,
                                          conflict, shape.versions, false, false));
            corpus.itemCount += shape.versions;
        }
        corpus.sources.append(groups);
    }

    const auto randomKey = [&]() -> ItemKeyPair {
        const CorpusGroupId &group = allIds.at(below(int(allIds.size())));
        // The bound is one past the last version: with 3 versions, 0 to 3 can come up, and
        // "release-v1.3.0" exists in no group. Some keys thus point at nothing.
        return {group.id, commitOf(below(shape.versions + 1))};
    };
    for (int pair = 0; pair < shape.dependencyPairs && !allIds.isEmpty(); ++pair)
        corpus.dependencies.append({randomKey(), randomKey()});

    for (int sdk = 0; sdk < shape.sdks; ++sdk) {
        const QString sdkId = QStringLiteral("sdk-%1").arg(sdk);
        QList<SdkItemPtr> items;
        for (int version = 0; version < shape.sdkVersions; ++version) {
            QList<ItemKeyPtr> assets;
            for (int asset = 0; asset < shape.sdkAssets && !allIds.isEmpty(); ++asset) {
                // Drawn without regard to earlier picks, so an SDK version can list the same key
                // twice.
                const ItemKeyPair key = randomKey();
                assets.append(std::make_shared<const ItemKey>(key.first, key.second));
            }
            items.append(
                std::make_shared<const SdkItem>(sdkId, Version(QStringLiteral("1.%1").arg(version)),
                                                QString(), assets, 0, SdkOrigin{QString(), 0}));
        }
        corpus.sdkGroups.append(std::make_shared<const SdkGroup>(sdkId, sdkId, QString(), items));
    }
    return corpus;
}

} // namespace lvxtest
