// Global asset downloads through the environment's global content manager.
#include "binding/lvxenv.h"

#include "binding/excludeuserinputs.h"
#include "queryapi/app/globalcontentmgr.h"
#include "queryapi/assets/assetstaging.h"
#include "queryapi/environment/ilumivexenv.h"

namespace norda::config_toolkit {

using varentek::lvx::lvxqueryapi::GlobalContentMgr;
using varentek::lvx::lvxqueryapi::ILumivexEnv;
using varentek::lvx::lvxqueryapi::LoadFlags;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;

ILumivexEnv *ZvLvxEnv::requestAssetDownloadHelper()
{
    if (!m_environment)
        return nullptr;
    if (const std::shared_ptr<GlobalContentMgr> manager = m_environment->globalContentMgr()) {
        // Unique, so that every request relays each signal once. The
        // manager's output already reaches the binding through the
        // environment's own output signals; a second relay would print every
        // line twice.
        GlobalContentMgr *source = manager.get();
        connect(source, &GlobalContentMgr::startingGitCommand, this, &ZvLvxEnv::emitLevelZeroStartStep,
                Qt::UniqueConnection);
        connect(source, &GlobalContentMgr::finishedGitCommand, this, &ZvLvxEnv::emitLevelZeroFinishStep,
                Qt::UniqueConnection);
        connect(source, &GlobalContentMgr::downloadComplete, this, &ZvLvxEnv::downloadComplete, Qt::UniqueConnection);
    }
    return m_environment.get();
}

void ZvLvxEnv::requestAssetDownload(const QString &assetPath)
{
    if (!requestAssetDownloadHelper())
        return;
    // The manager exists once manifest data are loaded, which is when this is
    // asked for.
    if (const std::shared_ptr<GlobalContentMgr> manager = m_environment->globalContentMgr()) {
        ZvUserInputExclusion hold;
        manager->requestAssetDownload(assetPath, &m_errors, true, hold.cancelToken());
    }
}

bool ZvLvxEnv::fetchGlobalFolder(const QString &assetPath, QueryAPIErrorList &errors)
{
    if (!requestAssetDownloadHelper())
        return false;
    const std::shared_ptr<GlobalContentMgr> manager = m_environment->globalContentMgr();
    if (!manager)
        return false;
    QueryAPIErrorList fetchErrors;
    {
        ZvUserInputExclusion hold;
        manager->requestAssetDownload(assetPath, &fetchErrors, true, hold.cancelToken());
    }
    errors.append(fetchErrors);
    m_errors.append(fetchErrors);
    // What stands on disk is the answer: a folder whose fetch failed is none.
    return varentek::lvx::lvxqueryapi::isWholeAssetFolder(assetPath);
}

void ZvLvxEnv::downloadGlobalAsset(const QString &asset, const QString &commit, const QString &destination, bool wait)
{
    if (!m_environment)
        return;
    if (!m_environment->isDataLoaded(LoadFlags::MANIFEST_DATA)) {
        // A missing manifest shows as the manager's unknown asset.
        ZvUserInputExclusion hold;
        loadData(LoadFlags::SYNCHRONOUS | LoadFlags::MANIFEST_DATA, hold.cancelToken());
    }
    requestAssetDownloadHelper();
    const std::shared_ptr<GlobalContentMgr> manager = m_environment->globalContentMgr();
    if (!manager) {
        // Whoever waits for the outcome still gets one, with the reason.
        m_errors.append(m_environment->errors());
        emitDownloadComplete(asset, commit, QString(), false);
        return;
    }
    manager->requestGlobalAsset(&m_errors, asset, commit, destination, wait);
}

void ZvLvxEnv::ensureGlobalAsset(const QString &asset, const QString &commit, bool wait, bool force)
{
    if (!m_environment)
        return;
    const std::shared_ptr<GlobalContentMgr> manager = m_environment->globalContentMgr();
    if (force || !manager || !manager->isAssetAvailable(asset, commit)) {
        downloadGlobalAsset(asset, commit, QString(), wait);
        return;
    }
    const std::optional<QDir> folder = manager->assetDir(asset, commit);
    emitDownloadComplete(asset, commit, folder ? folder->absolutePath() : QString(), true);
}

void ZvLvxEnv::emitDownloadComplete(const QString &asset, const QString &commit, const QString &dir, bool success)
{
    emit downloadComplete(m_errors, asset, commit, dir, success);
}

} // namespace norda::config_toolkit
