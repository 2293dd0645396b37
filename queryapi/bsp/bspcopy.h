#pragma once

#include <QDir>
#include <QList>
#include <QString>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class AssetRequest;
class BspJson;
class ILumivexEnv;
class ManifestDb;
class QueryAPIErrorList;

// A package folder that the caller filled with a clone of a published
// board, and the model state that finishing it updates.
struct BspCopyTarget
{
    // Empty when no package is loaded.
    QString bspName;
    QDir bspDir;
    QString depsDirName;
    BspJson *bspJson = nullptr;
    QList<std::shared_ptr<AssetRequest>> *dependencies = nullptr;
};

// Turns the clone of board `assetId` at `version` into the package: the
// clone's ".git" goes, its make file is renamed after the package, the
// board's dependency files are written into the dependencies folder, which
// is then scanned into the dependencies and props.json. An unknown board
// fails before the folder is touched. Failures are ERROR entries.
bool completeBoardCopy(const std::shared_ptr<ManifestDb> &manifestDb, ILumivexEnv *environment,
                       const QString &assetId, const QString &version, const BspCopyTarget &target,
                       QueryAPIErrorList &errors);

} // namespace varentek::lvx::lvxqueryapi
