/*
 * Finishes a package from a clone already in its folder: the asset and the loaded package are
 * checked, the clone is adapted, and its dependency files are scanned and recorded. The first
 * failure ends the work and earlier steps are not undone, so the folder may be left changed. The
 * target's `bspJson` and `dependencies` must point to live objects.
 */
#include "queryapi/bsp/bspcopy.h"

#include "queryapi/app/assetrequest.h"
#include "queryapi/app/assetrequestfiles.h"
#include "queryapi/app/bspinstance.h"
#include "queryapi/bsp/bspjson.h"
#include "queryapi/manifestdb/manifestdb.h"
#include "queryapi/manifestdb/manifestgroup.h"
#include "queryapi/queryapierror.h"

#include <QCoreApplication>

namespace varentek::lvx::lvxqueryapi {

namespace {

void addBspCopyError(QueryAPIErrorList &errors, const QString &message)
{
    errors.append(QueryAPIError(LoggingLevels::ERROR, message), true);
}

QString bspCopyText(const char *text)
{
    return QCoreApplication::translate("BSPDataModel", text);
}

} // namespace

bool completeBoardCopy(const std::shared_ptr<ManifestDb> &manifestDb, ILumivexEnv *environment,
                       const QString &assetId, const QString &version, const BspCopyTarget &target,
                       QueryAPIErrorList &errors)
{
    // A null database is reported just like an unknown asset.
    const std::shared_ptr<ManifestGroup> group = manifestDb ? manifestDb->getGroup(assetId) : nullptr;
    if (!group) {
        addBspCopyError(errors, bspCopyText("Asset '%1' was not found in the manifest database.").arg(assetId));
        return false;
    }
    if (target.bspName.isEmpty()) {
        addBspCopyError(errors, bspCopyText("The BSP must be loaded first."));
        return false;
    }
    const std::shared_ptr<BspInstance> instance = BspInstance::fromDirectory(errors, target.bspDir);
    if (!instance)
        return false;
    const AssetRequestPtr request = AssetRequest::create(
        group->uri().toString(), version, AssetRequest::localMacro() + QLatin1Char('/') + group->repoName(), true);
    if (!request || !instance->cloneFromDownload(*request, environment, nullptr, true, QString()))
        return false;

    // This is a copy, so cd() does not move the caller's `bspDir`.
    QDir depsFolder = target.bspDir;
    if (!depsFolder.cd(target.depsDirName)) {
        addBspCopyError(errors, bspCopyText("The BSP did not contain a '%1' directory.").arg(target.depsDirName));
        return false;
    }
    // Scanning into a local list keeps the caller's dependencies as they were when the scan fails.
    AssetRequestList requests;
    if (!scanLvxxFiles(depsFolder, requests, errors))
        return false;
    *target.dependencies = requests;
    // The caller's list has been replaced by now, so after a failed write it can differ from
    // props.json.
    return target.bspJson->setDependencies(requests) && target.bspJson->write();
}

} // namespace varentek::lvx::lvxqueryapi
