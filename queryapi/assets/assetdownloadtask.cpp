#include "queryapi/assets/assetdownloadtask.h"

#include "queryapi/app/assetrequest.h"
#include "queryapi/logger.h"
#include "queryapi/manifestdb/manifestitem.h"
#include "queryapi/queryapierror.h"

namespace varentek::lvx::lvxqueryapi {

AssetDownloadTask::AssetDownloadTask(Logger *logger, QueryAPIErrorList *errors, std::shared_ptr<ManifestDb> manifestDb,
                                     bool global, const QString &destinationDir,
                                     std::shared_ptr<GitJobCmdMgr> gitJobs, std::shared_ptr<ManifestItem> item,
                                     int operatingMode, std::shared_ptr<ISettings> settings)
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
{
}

AssetDownloadTask::~AssetDownloadTask() = default;

void AssetDownloadTask::start()
{
    if (m_started)
        return;
    m_started = true;
    // No asset manager can fetch yet: the task ends as a failed download,
    // never as a silent success.
    const QString message = tr("Downloading the asset '%1' commit '%2' is not supported by this installation")
                                .arg(m_item->repoName(), m_item->commit());
    if (m_logger && m_errors)
        m_errors->addLoggedError(*m_logger, message, LoggingLevels::ERROR, LoggingLevels::ERROR);
    else if (m_errors)
        m_errors->append(QueryAPIError(LoggingLevels::ERROR, message));
    emit complete(this, false);
}

} // namespace varentek::lvx::lvxqueryapi
