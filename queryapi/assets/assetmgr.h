/*
 * Declares the manager that collects asset requests as jobs and runs them together. An owner sets
 * the operating mode and step level first, since both are read when a job is made, then makes its
 * requests and calls fetchProjectAssets(). Results come back through signals, some of which may
 * arrive before that call returns, so they should be connected beforehand.
 */
#pragma once

#include "queryapi/environment/loadflags.h"
#include "queryapi/lvxcanceltoken.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class AssetJob;
class AssetRequest;
class GitJobCmdMgr;
class ISettings;
class Logger;
class ManifestDb;
class QueryAPIErrorList;

// Fetches a batch of assets for one project folder: one AssetJob per accepted
// request, all started by fetchProjectAssets(), one allAssetsComplete() per
// batch. Reusable for further batches.
class AssetMgr : public QObject
{
    Q_OBJECT

public:
    // `errors` belongs to the owner and must outlive the manager.
    AssetMgr(Logger *logger, QueryAPIErrorList *errors, std::shared_ptr<ManifestDb> manifestDb,
             std::shared_ptr<GitJobCmdMgr> gitJobs, const QString &projectDir, const QString &libsDir,
             const QString &sharedDir, const QString &offlineContentDir, const QString &globalDir);
    ~AssetMgr() override;

    // Affects jobs made afterwards; those already requested keep their mode.
    void setOperatingMode(OperatingMode mode) { m_operatingMode = mode; }
    OperatingMode operatingMode() const { return m_operatingMode; }
    void setStepLevel(int level);
    int stepLevel() const { return m_stepLevel; }

    // True when a job was made; it starts at the next fetchProjectAssets().
    bool requestAsset(std::shared_ptr<AssetRequest> request, std::shared_ptr<ISettings> settings,
                      GitQuietPolicy gitQuietPolicy, LvxCancelToken::ptr_t cancelToken);
    bool requestAsset(std::shared_ptr<AssetRequest> request, bool quiet, std::shared_ptr<ISettings> settings);

    void fetchProjectAssets();

    // Counts accepted jobs that have not completed, including those not started.
    qsizetype pendingJobCount() const { return m_jobs.size(); }

signals:
    void allAssetsComplete(bool success);
    void standardOutReady(const QString &text);
    void standardErrorReady(const QString &text);
    void startingGitCommand(const QString &text);
    void finishedGitCommand(const QString &text, bool success);
    // The job is already due for deletion, so a slot must not keep the pointer after control
    // returns to the event loop.
    void assetComplete(bool success, varentek::lvx::lvxqueryapi::AssetJob *job);
    void startStep(int level, const QString &step);
    void finishStep(int level, const QString &step, bool success);
    void verboseOutput(int level, const QString &step);

private:
    void assetJobComplete(AssetJob *job, bool success);
    void checkCompletion();
    void reportStartStep(int level, const QString &step);
    void reportFinishStep(int level, const QString &step, bool success);
    void reportVerboseOutput(int level, const QString &step);

    OperatingMode m_operatingMode = onlineMode;
    bool m_success = true;
    // Not owned, and may be null: messages then go out as signals only.
    Logger *m_logger;
    QueryAPIErrorList *m_errors;
    QString m_projectDir;
    QString m_libsDir;
    QString m_sharedDir;
    QString m_globalDir;
    QString m_offlineContentDir;
    std::shared_ptr<GitJobCmdMgr> m_gitJobs;
    // Owned here until a job completes or the manager is destroyed. An empty list is what ends a
    // batch.
    QList<AssetJob *> m_jobs;
    std::shared_ptr<ManifestDb> m_manifestDb;
    int m_stepLevel = 0;
};

} // namespace varentek::lvx::lvxqueryapi
