/*
 * Turns compact group descriptions into real manifest groups for database tests, and reduces a
 * database's contents to short comparable strings. A description first becomes one GroupSpec and
 * one ItemSpec per commit; the kind then picks the matching group and item builders, which are
 * called in commit order.
 */
#include "support/queryapi/manifestdbbuilders.h"

#include "queryapi/manifestdb/manifestdb.h"
#include "support/queryapi/manifestbuilders.h"

using namespace varentek::lvx::lvxqueryapi;

namespace lvxtest {

namespace {

QList<ItemSpec> itemSpecsOf(const DbGroup &group)
{
    QList<ItemSpec> specs;
    for (qsizetype index = 0; index < group.commits.size(); ++index) {
        ItemSpec spec = commitSpec(group.commits.at(index), group.flowVersions);
        // The list may be shorter than the commits: with three commits and one source kind, only
        // the first version takes it and the others keep the kind commitSpec gave.
        if (index < group.sourceKinds.size())
            spec.source.kind = group.sourceKinds.at(index);
        if (!group.manifestUrl.isEmpty())
            spec.manifestUrl = group.manifestUrl;
        specs.append(spec);
    }
    return specs;
}

} // namespace

ManifestGroupPtr makeDbGroup(const DbGroup &group)
{
    const GroupSpec spec
        = GroupSpec().withId(group.id).withName(group.id).withUri(group.uri).withPrecedence(
            group.precedence);
    switch (group.kind) {
    case GroupKind::Board: {
        const auto board = makeBspGroup(spec);
        for (const ItemSpec &item : itemSpecsOf(group))
            addBspItem(board, item);
        return board;
    }
    case GroupKind::Library: {
        const auto library = makeLibGroup(spec);
        for (const ItemSpec &item : itemSpecsOf(group))
            addLibItem(library, item);
        return library;
    }
    case GroupKind::Application: {
        const auto application = makeAppGroup(spec);
        for (const ItemSpec &item : itemSpecsOf(group))
            addAppItem(application, item);
        return application;
    }
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

QStringList storedGroups(const ManifestDb &db)
{
    QStringList stored;
    for (const auto &group : db.allGroups())
        stored.append(group->id() + QLatin1Char('=') + group->kindName());
    return stored;
}

} // namespace lvxtest
