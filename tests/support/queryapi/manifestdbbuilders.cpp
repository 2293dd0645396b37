#include "support/queryapi/manifestdbbuilders.h"

#include "queryapi/manifestdb/manifestdb.h"
#include "support/queryapi/manifestbuilders.h"

using namespace varentek::lvx::lvxqueryapi;

namespace lvxtest {

ManifestGroupPtr makeDbGroup(const DbGroup &group)
{
    const GroupSpec spec = GroupSpec()
                               .withId(group.id)
                               .withName(group.id)
                               .withUri(group.uri)
                               .withPrecedence(group.precedence);
    switch (group.kind) {
    case GroupKind::Board: {
        const auto board = makeBspGroup(spec);
        for (const QString &commit : group.commits)
            addBspItem(board, commitSpec(commit, group.flowVersions));
        return board;
    }
    case GroupKind::Library: {
        const auto library = makeLibGroup(spec);
        for (const QString &commit : group.commits)
            addLibItem(library, commitSpec(commit, group.flowVersions));
        return library;
    }
    case GroupKind::Application: {
        const auto application = makeAppGroup(spec);
        for (const QString &commit : group.commits)
            addAppItem(application, commitSpec(commit, group.flowVersions));
        return application;
    }
    }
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
