#pragma once

#include "queryapi/assets/assetjobbudget.h"
#include "queryapi/assets/assetstaging.h"
#include "queryapi/environment/loadflags.h"
#include "queryapi/lvxcanceltoken.h"

#include <QDir>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QTimer;

namespace varentek::lvx::lvxqueryapi {

class AssetRequest;
class GitCmdJob;
class GitJobCmdMgr;
class ISettings;
class Logger;

// Brings one asset (a git repository at a requested commit) into its target
// folder: chooses the source (the asset's URL, the local content storage or
// the offline content folder), clones or fetches, checks out and updates
// submodules level by level through the git job manager's queue. Ends exactly
// once with complete(). Made without a parent; its creator deletes it later.
class AssetJob : public QObject
{
    Q_OBJECT

public:
    enum State { NotStarted = 0, Running = 1, Failed = 2, Succeeded = 3 };
    enum Phase { None = 0, Clone = 1, Checkout = 2, SubmoduleUpdate = 3, Fetch = 4 };

    AssetJob(const QString &projectDir, const QString &libsDir, const QString &sharedDir,
             const QString &offlineContentDir, const QString &globalDir, std::shared_ptr<AssetRequest> request,
             OperatingMode contentMode, GitQuietPolicy gitQuietPolicy, LvxCancelToken::ptr_t cancelToken,
             Logger *logger, std::shared_ptr<ISettings> settings);
    ~AssetJob() override;

    // Called once on a job in NotStarted; the outcome arrives through complete().
    void start(const std::shared_ptr<GitJobCmdMgr> &gitJobs);

    int level() const { return m_level; }
    void setLevel(int level) { m_level = level; }
    State state() const { return m_state; }
    Phase phase() const { return m_phase; }
    OperatingMode contentMode() const { return m_contentMode; }
    bool forceUpdate() const { return m_forceUpdate; }
    const QString &errorMessage() const { return m_errorMessage; }
    const std::shared_ptr<AssetRequest> &request() const { return m_request; }

    // Empty when the request's location is refused.
    QString targetPath() const;
    QString targetParentDir() const;
    QString targetDirName() const;
    // Where the git commands work: the hidden folder beside the target while
    // a fresh clone is filled, else the target.
    QString workPath() const;

    // Whether the environment variable value asks every asset to be fetched
    // again: "1" or "true" in any case.
    static bool isForceUpdateValue(const QString &value);

signals:
    void complete(bool success);
    void startStep(int level, const QString &step);
    void finishStep(int level, const QString &step, bool success);
    void verboseOutput(int level, const QString &step);
    void standardOutReady(const QString &text);
    void standardErrorReady(const QString &text);
    void startingGitCommand(const QString &text);
    void finishedGitCommand(const QString &text, bool success);

private:
    void gitJobComplete(const std::weak_ptr<GitJobCmdMgr> &gitJobs, GitCmdJob *job, bool success);
    QString checkTargetPath() const;
    bool checkCanceled();
    void cloneOrFetch();
    void checkout();
    void processSubmodules();
    QString localSubmoduleRefusal(const QString &name, const QString &url) const;
    bool isLocalContentRepository(const QString &url) const;
    // Charges the time of the job; fails it when that is spent.
    bool withinTime();
    // WARNING in the log and a detail for the owner.
    void warnSubmoduleFolderSkipped(const QString &folder);
    void afterClone();
    void connectGitJob(GitCmdJob *job);
    bool queue(GitCmdJob *job);
    void succeed();
    void fail(const QString &error);
    void failBeforeSteps(const QString &error);
    // The failure of a command that ended after the token was canceled.
    QString canceledText() const;
    void removeStaging();
    // While a checkout or a submodule update writes `folders` (relative to
    // the asset), their bytes are measured now and then: past the limit the
    // command is ended.
    void watchGrowingTrees(const QStringList &folders);
    void measureGrowingTrees();
    void stopWatchingGrowingTrees();

    QString localAssetPath();
    QString offlineAssetPath() const;
    QString contentSourceDir();
    bool isLocalSource() const;
    QString displayUrl() const;

    void emitStartStep(int level, const QString &step);
    void emitFinishStep(int level, const QString &step, bool success);
    void emitVerboseOutput(int level, const QString &step);

    int m_level = 0;
    State m_state = NotStarted;
    Phase m_phase = None;
    QString m_errorMessage;
    std::shared_ptr<AssetRequest> m_request;
    OperatingMode m_contentMode;
    QString m_projectDir;
    QString m_libsDir;
    QString m_sharedDir;
    QString m_offlineContentDir;
    QString m_globalDir;
    GitQuietPolicy m_gitQuietPolicy;
    LvxCancelToken::ptr_t m_cancelToken;
    // Given to the job's git commands: canceled with the owner's token, and
    // by the job itself to end a command past its budget.
    LvxCancelToken::ptr_t m_commandToken;
    Logger *m_logger;
    // A working tree whose submodules are still to be examined, and how many
    // submodule levels it lies below the asset.
    struct SubmoduleFolder
    {
        QDir directory;
        int level = 0;
    };
    QList<SubmoduleFolder> m_submoduleQueue;
    bool m_forceUpdate;
    std::shared_ptr<ISettings> m_settings;
    std::weak_ptr<GitJobCmdMgr> m_gitJobs;
    AssetJobBudget m_budget;
    // Set while a fresh clone fills it; gone at the job's end.
    std::optional<AssetStagingFolder> m_staging;
    // The command queued and not yet complete.
    QPointer<GitCmdJob> m_outstanding;
    // Fires while that command writes the folders below.
    QTimer *m_growingTreeTimer;
    QStringList m_growingFolders;
};

} // namespace varentek::lvx::lvxqueryapi
