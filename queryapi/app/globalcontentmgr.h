#pragma once

#include "queryapi/version.h"

#include <QDir>
#include <QList>
#include <QObject>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

// The user's global content folder: one folder per asset, one per commit
// below it. So far the layout only; fetching missing versions joins later.
class GlobalContentMgr : public QObject
{
    Q_OBJECT

public:
    // The folder of one asset version below `root`.
    static QDir globalAssetDir(const QDir &root, const QString &asset, const QString &commit);
    // The commit folders of `asset` below `root`, oldest first in commit-tag
    // order (release-v1.2.0 before release-v1.10.0); empty when the asset has
    // no folder.
    static QList<TagVersion> globalAssetVersions(const QDir &root, const QString &asset);
};

} // namespace varentek::lvx::lvxqueryapi
