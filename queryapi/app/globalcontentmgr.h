#pragma once

#include "queryapi/assets/assetdownloadtask.h"
#include "queryapi/lvxcanceltoken.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"

#include <QDir>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace varentek::lvx::lvxqueryapi {

class AssetRequest;
class GitJobCmdMgr;
class ISettings;
class Logger;
class ManifestDb;

// The user's global content folder: one folder per asset, one per commit
// below it. Knows which versions are there, fetches missing ones and
// answers every request with exactly one downloadComplete().
class GlobalContentMgr : public QObject
{
    Q_OBJECT

public:
    // `logger` is not owned and outlives the manager.
    GlobalContentMgr(Logger *logger, std::shared_ptr<ManifestDb> manifestDb, std::shared_ptr<GitJobCmdMgr> gitJobs,
                     std::shared_ptr<ISettings> settings);
    ~GlobalContentMgr() override;

    void setOperatingMode(int mode) { m_operatingMode = mode; }
    int operatingMode() const { return m_operatingMode; }
    const QDir &globalDir() const { return m_globalDir; }

    // Takes `dir` as the global folder (made when missing) and lists the
    // versions already there that the manifest database knows. False only
    // when the folder cannot be made.
    bool setGlobalDir(const QDir &dir);

    // Fetches the version that the last two parts of `path` name (asset,
    // commit) into `path`. A whole folder there counts as done; a half one
    // (an ended fetch of an older run) is fetched again. `errors` must live
    // until this call's downloadComplete(). Canceling `cancelToken` ends the
    // fetch.
    void requestAssetDownload(const QString &path, QueryAPIErrorList *errors, bool synchronous,
                              LvxCancelToken::ptr_t cancelToken = {});
    // Fetches a version by asset id and commit: into `destinationDir`, or
    // into the global folder when it is empty. `errors` and `cancelToken` as
    // above.
    void requestGlobalAsset(QueryAPIErrorList *errors, const QString &asset, const QString &commit,
                            const QString &destinationDir, bool synchronous, LvxCancelToken::ptr_t cancelToken = {});
    void requestGlobalAsset(QueryAPIErrorList *errors, const QString &asset, const QString &commit,
                            bool synchronous);

    // A version found in the global folder or fetched into it.
    bool isAssetAvailable(const QString &asset, const QString &commit) const;
    std::optional<QDir> assetDir(const QString &asset, const QString &commit) const;

    // The folder of one asset version below `root`; empty when the asset or
    // the commit is not one plain folder name.
    static std::optional<QDir> globalAssetDir(const QDir &root, const QString &asset, const QString &commit);
    // The commit folders of `asset` below `root`, oldest first in commit-tag
    // order (release-v1.2.0 before release-v1.10.0); empty when the asset has
    // no folder.
    static QList<TagVersion> globalAssetVersions(const QDir &root, const QString &asset);

signals:
    void downloadComplete(const varentek::lvx::lvxqueryapi::QueryAPIErrorList &errors, const QString &asset,
                          const QString &commit, const QString &dir, bool success);
    void standardOutReady(const QString &text);
    void standardErrorReady(const QString &text);
    void startingGitCommand(const QString &text);
    void finishedGitCommand(const QString &text, bool success);

private slots:
    void assetDownloadCompleteFromTask(varentek::lvx::lvxqueryapi::AssetDownloadTask *task, bool success);
    void relayStandardOutReady(const QString &text);
    void relayStandardErrorReady(const QString &text);
    void relayStartingGitCommand(const QString &text);
    void relayFinishedGitCommand(const QString &text, bool success);

private:
    void fail(QueryAPIErrorList *errors, const QString &message, const QString &asset, const QString &commit,
              const QString &dir);
    bool isGlobalDownloadRunning(const QString &asset, const QString &commit) const;
    // Takes away a half folder that an ended run left at `path` when it is
    // the global folder's own place of that version, which only this program
    // fills, so that the fetch starts afresh; anywhere else it is fetched
    // into, as it may hold someone's work.
    void removeHalfGlobalFolder(const QString &path, const QString &asset, const QString &commit) const;

    Logger *m_logger;
    QDir m_globalDir{QString()};
    std::shared_ptr<GitJobCmdMgr> m_gitJobs;
    std::shared_ptr<ManifestDb> m_manifestDb;
    std::shared_ptr<ISettings> m_settings;
    int m_operatingMode = 1;
    QList<std::shared_ptr<AssetRequest>> m_availableAssets;
    // Started and not yet complete; each task deletes itself afterwards.
    QList<AssetDownloadTask *> m_activeTasks;
};

} // namespace varentek::lvx::lvxqueryapi
