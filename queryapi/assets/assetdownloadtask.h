#pragma once

#include "queryapi/lvxcanceltoken.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class AssetMgr;
class AssetRequest;
class GitJobCmdMgr;
class ISettings;
class Logger;
class ManifestDb;
class ManifestItem;
class QueryAPIErrorList;

// Fetches one manifest item: into the global content folder (global request)
// or into a given folder. Lives without a parent; whoever starts it deletes
// it once complete() was emitted.
class AssetDownloadTask : public QObject
{
    Q_OBJECT

public:
    // `errors` belongs to the caller and must outlive complete(); download
    // problems are appended there. Canceling `cancelToken` ends the download.
    AssetDownloadTask(Logger *logger, QueryAPIErrorList *errors, std::shared_ptr<ManifestDb> manifestDb, bool global,
                      const QString &destinationDir, std::shared_ptr<GitJobCmdMgr> gitJobs,
                      std::shared_ptr<ManifestItem> item, int operatingMode, std::shared_ptr<ISettings> settings,
                      LvxCancelToken::ptr_t cancelToken = {});
    ~AssetDownloadTask() override;

    // Starts the download and returns at once; complete() follows exactly
    // once.
    void start();

    const std::shared_ptr<AssetRequest> &request() const { return m_request; }
    const std::shared_ptr<ManifestItem> &item() const { return m_item; }
    QueryAPIErrorList *errors() const { return m_errors; }
    const std::shared_ptr<ISettings> &settings() const { return m_settings; }
    const std::shared_ptr<AssetMgr> &assetMgr() const { return m_assetMgr; }

signals:
    void complete(varentek::lvx::lvxqueryapi::AssetDownloadTask *task, bool success);
    void standardOutReady(const QString &text);
    void standardErrorReady(const QString &text);
    void startingGitCommand(const QString &text);
    void finishedGitCommand(const QString &text, bool success);

private:
    Logger *m_logger;
    QueryAPIErrorList *m_errors;
    std::shared_ptr<ManifestDb> m_manifestDb;
    QString m_destinationDir;
    std::shared_ptr<GitJobCmdMgr> m_gitJobs;
    std::shared_ptr<ManifestItem> m_item;
    int m_operatingMode;
    std::shared_ptr<ISettings> m_settings;
    std::shared_ptr<AssetRequest> m_request;
    std::shared_ptr<AssetMgr> m_assetMgr;
    bool m_started = false;
};

} // namespace varentek::lvx::lvxqueryapi

Q_DECLARE_METATYPE(varentek::lvx::lvxqueryapi::AssetDownloadTask *)
