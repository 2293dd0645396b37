#pragma once

#include "queryapi/assets/ilocalcontentstorage.h"
#include "queryapi/environment/loadflags.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QLockFile>
#include <QSet>
#include <QThread>

namespace varentek::lvx::lvxqueryapi {

class DownloadManager;
class GitCmdJob;
class GitJobCmdMgr;
class ISettings;
class LocalContentWorker;
class Logger;
class ManifestDbMaker;
class ManifestLoader;

// The storage of one folder. Lives on the thread that made it, where all its
// operations are called and its signals emitted; deletions run on a worker
// of its own thread. The logger, error list and download manager must
// outlive it. Never throws: findings go to the error list.
class LocalContentStorage : public ILocalContentStorage
{
    Q_OBJECT

public:
    using url_list_t = lvxqueryapi::url_list_t;

    // How long lock() waits for another process to release the lock.
    static constexpr int defaultLockTimeoutMs = 3000;

    LocalContentStorage(Logger *logger, QueryAPIErrorList *errors, const Version &toolsVersion, const QDir &dir,
                        DownloadManager *downloadManager, std::shared_ptr<GitJobCmdMgr> gitJobMgr,
                        GitQuietPolicy gitQuietPolicy, std::shared_ptr<ISettings> settings);
    // Stops and joins the worker thread.
    ~LocalContentStorage() override;

    void load(LvxCancelToken::ptr_t cancelToken) override;
    bool isLoaded() override;
    std::shared_ptr<ManifestDb> manifestDb() override;
    bool writeManifests() override;
    QMap<QString, QStringList> missingVersions(std::shared_ptr<ManifestDb> db) override;
    bool addGroup(std::shared_ptr<ManifestGroup> group, std::shared_ptr<ManifestDb> source) override;
    void addCapabilityDefinitions(const CapabilityDefinitions &definitions) override;
    bool removeGroup(const QString &id) override;
    void downloadRepos(url_list_t urls, std::shared_ptr<ManifestDb> db, LvxCancelToken::ptr_t cancelToken) override;
    void deleteRepos(url_list_t urls, LvxCancelToken::ptr_t cancelToken) override;
    void deleteAllRepos(LvxCancelToken::ptr_t cancelToken) override;
    QStringList loadWatchlist() override;
    bool saveWatchlist(const QStringList &watchlist) override;
    bool lock() override;
    void unlock() override;

    const QDir &dir() const { return m_dir; }
    const CapabilityDefinitions &capabilityDefinitions() const { return m_capabilityDefinitions; }
    void setLockTimeout(int milliseconds) { m_lockTimeoutMs = milliseconds; }

signals:
    void startDeleteRepos(url_list_t assets, LvxCancelToken::ptr_t cancelToken);
    void startDeleteAllRepos(LvxCancelToken::ptr_t cancelToken);

private slots:
    void manifestLoadComplete(bool success);
    void workerDone(const varentek::lvx::lvxqueryapi::QueryAPIErrorList &errList, const QList<QUrl> &successfulUrls,
                    const QList<QUrl> &failedUrls);

private:
    // One repository of the running download operation.
    struct QueuedRepo
    {
        QUrl url;
        bool updated = false;
        QSet<QString> commits;
        QSet<QString> scannedCommits;
    };

    bool checkNotLoading();
    bool checkReady();
    void logWarning(const QString &text);
    QString watchlistPath() const;
    QDir gitDir() const;

    void refuseUpdate(const QString &message, const url_list_t &failed);
    // False when the URL has no place in the storage.
    bool updateRepo(const QUrl &url, const QStringList &commits, const LvxCancelToken::ptr_t &cancelToken);
    void processSubmodules(const QString &path, const LvxCancelToken::ptr_t &cancelToken);
    // `output` is what the finished git job collected.
    void cloneJobDone(const QString &path, const LvxCancelToken::ptr_t &cancelToken, bool success,
                      const QString &output);
    void repoJobDone(const QString &path, const LvxCancelToken::ptr_t &cancelToken, bool success,
                     const QString &output);
    void relayJobSignals(GitCmdJob *job);
    void reportMoveMessage(const QueryAPIError &message);

    Logger *m_logger;
    QueryAPIErrorList *m_errors;
    Version m_toolsVersion;
    QDir m_dir;
    DownloadManager *m_downloadManager;
    std::shared_ptr<GitJobCmdMgr> m_gitJobMgr;
    GitQuietPolicy m_gitQuietPolicy;
    ManifestLoader *m_loader = nullptr;
    std::shared_ptr<ManifestDbMaker> m_loadingDb;
    std::shared_ptr<ManifestDbMaker> m_manifestDb;
    bool m_deleteInProgress = false;
    LocalContentWorker *m_worker = nullptr;
    QThread m_thread;
    QHash<QString, QueuedRepo> m_queuedRepos;
    QSet<QString> m_inFlight;
    QList<QUrl> m_succeededUrls;
    QList<QUrl> m_failedUrls;
    QStringList m_watchlist;
    QDateTime m_watchlistTime;
    QLockFile m_lockFile;
    CapabilityDefinitions m_capabilityDefinitions;
    std::shared_ptr<ISettings> m_settings;
    int m_lockTimeoutMs = defaultLockTimeoutMs;
};

} // namespace varentek::lvx::lvxqueryapi
