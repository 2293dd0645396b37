#include "queryapi/app/globalcontentmgr.h"

#include <QFileInfo>

#include <algorithm>

namespace varentek::lvx::lvxqueryapi {

QDir GlobalContentMgr::globalAssetDir(const QDir &root, const QString &asset, const QString &commit)
{
    return QDir(root.absoluteFilePath(asset + QLatin1Char('/') + commit));
}

QList<TagVersion> GlobalContentMgr::globalAssetVersions(const QDir &root, const QString &asset)
{
    const QDir rootDir(root.absolutePath());
    // Only an entry of exactly that name counts, whatever the file system
    // would match.
    if (!rootDir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).contains(asset))
        return {};

    QList<TagVersion> versions;
    const QDir assetDir(rootDir.absolutePath() + QLatin1Char('/') + asset);
    for (const QString &name : assetDir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!name.endsWith(QLatin1Char('.')))
            versions.append(TagVersion(name));
    }
    std::stable_sort(versions.begin(), versions.end(),
                     [](const TagVersion &a, const TagVersion &b) { return a.compare(b) < 0; });
    return versions;
}

} // namespace varentek::lvx::lvxqueryapi
