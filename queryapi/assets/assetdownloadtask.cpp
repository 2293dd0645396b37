/*
 * Runs the download of a single manifest item through an AssetMgr of its own and reports it
 * through signals. The constructor turns the item into an AssetRequest and hands that to the
 * manager; start() then sets the manager going. The manager's git output and its end are passed on
 * as this object's signals.
 */
#include "queryapi/assets/assetdownloadtask.h"

#include "queryapi/app/assetrequest.h"
#include "queryapi/assets/assetmgr.h"
#include "queryapi/contentlocations.h"
#include "queryapi/logger.h"
#include "queryapi/manifestdb/manifestitem.h"
#include "queryapi/queryapierror.h"

namespace varentek::lvx::lvxqueryapi {

// m_request and m_assetMgr are built from members, since the moved parameters are empty by then.
// This relies on the declaration order in the class, with m_item and m_settings ahead of both. The
// item is dereferenced here and must not be null.
AssetDownloadTask::AssetDownloadTask(Logger *logger, QueryAPIErrorList *errors, std::shared_ptr<ManifestDb> manifestDb,
                                     bool global, const QString &destinationDir,
                                     std::shared_ptr<GitJobCmdMgr> gitJobs, std::shared_ptr<ManifestItem> item,
                                     int operatingMode, std::shared_ptr<ISettings> settings,
                                     LvxCancelToken::ptr_t cancelToken)
    : m_logger(logger)
    , m_errors(errors)
    , m_manifestDb(std::move(manifestDb))
    , m_destinationDir(destinationDir)
    , m_gitJobs(std::move(gitJobs))
    , m_item(std::move(item))
    , m_operatingMode(operatingMode)
    , m_settings(std::move(settings))
    , m_request(global ? AssetRequest::fromItem(*m_item, GlobalLocation, false)
                       : AssetRequest::fromItemAt(*m_item, destinationDir))
    , m_assetMgr(std::make_shared<AssetMgr>(m_logger, m_errors, m_manifestDb, m_gitJobs, QString(), QString(),
                                            QString(), offlineContentPath(), globalContentPathSetting(m_settings)))
{
    m_assetMgr->setOperatingMode(OperatingMode(m_operatingMode));
    // The task passes itself along, so one slot can serve several tasks.
    connect(m_assetMgr.get(), &AssetMgr::allAssetsComplete, this, [this](bool success) { emit complete(this, success); });
    m_assetMgr->requestAsset(m_request, m_settings, GitQuietPolicy(0), std::move(cancelToken));
    connect(m_assetMgr.get(), &AssetMgr::startingGitCommand, this, &AssetDownloadTask::startingGitCommand);
    connect(m_assetMgr.get(), &AssetMgr::finishedGitCommand, this, &AssetDownloadTask::finishedGitCommand);
    connect(m_assetMgr.get(), &AssetMgr::standardOutReady, this, &AssetDownloadTask::standardOutReady);
    connect(m_assetMgr.get(), &AssetMgr::standardErrorReady, this, &AssetDownloadTask::standardErrorReady);
}

AssetDownloadTask::~AssetDownloadTask() = default;

void AssetDownloadTask::start()
{
    // A second call is ignored, so the manager is asked to fetch once.
    if (m_started)
        return;
    m_started = true;
    m_assetMgr->fetchProjectAssets();
}

} // namespace varentek::lvx::lvxqueryapi
