#pragma once

#include "queryapi/manifestdb/manifestgroup.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace varentek::lvx::lvxqueryapi {
class ManifestDb;
}

namespace lvxtest {

enum class GroupKind { Board, Library, Application };

// A compact description of one manifest group for database tests: its kind,
// id, repository URI, precedence and versions (commits with flow versions).
struct DbGroup
{
    DbGroup(GroupKind kind, QString id, QString uri, qint32 precedence = 0,
            QStringList commits = {QStringLiteral("release-v1.0.0")},
            QList<qint32> flowVersions = {2})
        : kind(kind)
        , id(std::move(id))
        , uri(std::move(uri))
        , precedence(precedence)
        , commits(std::move(commits))
        , flowVersions(std::move(flowVersions))
    {
    }

    GroupKind kind = GroupKind::Board;
    QString id;
    QString uri;
    qint32 precedence = 0;
    QStringList commits{QStringLiteral("release-v1.0.0")};
    QList<qint32> flowVersions{2};
    // The source kind of each version; versions beyond the list keep the default.
    QList<int> sourceKinds;
    // The manifest that lists the versions: one of this computer, which may
    // name repositories on it as the tests' groups do.
    QString manifestUrl = QStringLiteral("file:///manifests/manifest.xml");
};

varentek::lvx::lvxqueryapi::ManifestGroupPtr makeDbGroup(const DbGroup &group);

// The current view's groups as "id=Kind" in id order.
QStringList storedGroups(const varentek::lvx::lvxqueryapi::ManifestDb &db);

} // namespace lvxtest
