// The dependencies of a package in the query library's board model: its
// dependency files and the "dependencies" of its props.json.

#include "queryapi/bsp/bspdatamodel.h"

#include "queryapi/app/assetrequest.h"
#include "queryapi/app/assetrequestfiles.h"
#include "queryapi/app/latestlockmgr.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/manifestdb/manifestdb.h"
#include "queryapi/queryapierror.h"

#include <QCoreApplication>

#include <algorithm>
#include <stdexcept>

namespace varentek::lvx::lvxqueryapi {

// Applies a package's dependencies as a difference. Requests that the old and new lists share are
// struck from both, the files of what is left of the old list are deleted, those of what is left
// of the new list are written, and the full new list goes into props.json last. The device-change
// method only works out such a list from two template evaluations and returns it, leaving
// m_dependencies as it was.
bool BSPDataModel::replaceDependencies(const QList<std::shared_ptr<AssetRequest>> &requests)
{
    // Without a package the folders are the last package's.
    if (!requireLoaded())
        return false;
    QList<std::shared_ptr<AssetRequest>> removed = m_dependencies;
    QList<std::shared_ptr<AssetRequest>> added = requests;
    m_dependencies = requests;
    removeCommonRequests(removed, added);

    QDir deps = m_bspDir;
    if (!deps.cd(m_depsDirName)) {
        addError(QCoreApplication::translate("BSPDataModel", "The BSP did not contain a %1 directory.")
                     .arg(m_depsDirName));
        return false;
    }
    // The list may hold errors from earlier calls, so only a rise above this count marks a failure
    // of the steps below.
    const int errorsBefore = m_errors->errorCount();
    for (const std::shared_ptr<AssetRequest> &request : removed) {
        AssetRequest::deleteFile(*request, m_bspDir, deps, DependencyRequestFile, *m_errors);
        if (m_errors->errorCount() > errorsBefore)
            return false;
    }
    // The manifest is asked for only when something is added, so a change that just removes
    // dependencies works without manifest data.
    if (!added.isEmpty()) {
        // Throws when the manifest data was not loaded; the caller sees it.
        const std::shared_ptr<ManifestDb> db = m_env->manifestDb();
        for (const std::shared_ptr<AssetRequest> &request : added) {
            writeLvxFile(*request, *db, m_bspDir, deps, DependencyRequestFile, *m_errors);
            if (m_errors->errorCount() > errorsBefore)
                return false;
        }
    }
    return m_bspJson.setDependencies(m_dependencies) && m_bspJson.write();
}

// Takes out what only the old device's template asks for and adds what only the new one's does.
// With old A and B, new B and C, and current A, B and X, B cancels out, A is erased and C is
// appended, giving B, X, C.
QList<std::shared_ptr<AssetRequest>>
BSPDataModel::dependenciesForDeviceChange(const QStringList &oldMpns, const QStringList &newMpns,
                                          QList<std::shared_ptr<AssetRequest>> current)
{
    TemplateJson::Evaluation oldEvaluation;
    TemplateJson::Evaluation newEvaluation;
    try {
        oldEvaluation = evaluateTemplate(oldMpns.value(0));
        newEvaluation = evaluateTemplate(newMpns.value(0));
    } catch (const std::runtime_error &error) {
        addError(QString::fromUtf8(error.what()));
        // Nothing has been taken out yet, so the caller gets its own list back and learns of the
        // failure from the error list alone.
        return current;
    }
    QList<std::shared_ptr<AssetRequest>> oldRequests = readTemplateDependencyFiles(oldEvaluation.deps);
    QList<std::shared_ptr<AssetRequest>> newRequests = readTemplateDependencyFiles(newEvaluation.deps);
    removeCommonRequests(oldRequests, newRequests);
    for (const std::shared_ptr<AssetRequest> &old : oldRequests) {
        const auto sameAsset = std::find_if(current.begin(), current.end(),
                                            [&](const std::shared_ptr<AssetRequest> &request) {
                                                // Matched by asset name alone, so an entry goes even
                                                // if the user has since picked another version of
                                                // that asset.
                                                return request->assetName() == old->assetName();
                                            });
        if (sameAsset != current.end())
            current.erase(sameAsset);
    }
    if (newRequests.isEmpty())
        return current;
    // Throws when the manifest data was not loaded; the caller sees it.
    const std::shared_ptr<ManifestDb> db = m_env->manifestDb();
    const std::shared_ptr<LatestLockMgr> locks =
        LatestLockMgr::create(m_bspDir, QDir(m_bspDir.absoluteFilePath(QStringLiteral("deps/"))), db, *m_errors);
    for (const std::shared_ptr<AssetRequest> &request : newRequests)
        current.append(locks->latestLock(request, false)->clone());
    return current;
}

} // namespace varentek::lvx::lvxqueryapi
