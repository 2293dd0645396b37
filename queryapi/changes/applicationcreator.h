#pragma once

#include "queryapi/changes/iapplicationcreator.h"
#include "queryapi/environment/loadflags.h"
#include "queryapi/lvxcanceltoken.h"

#include <QDir>
#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace varentek::lvx::lvxqueryapi {

class AppEnvironment;
class AppSource;
class BspSource;
class GitJobCmdMgr;
class ILumivexEnv;
class Logger;
class ProjectChangeMgr;
class ProjectInfo;
class QueryAPIErrorList;

// Puts the template into the new application folder, loads the application
// through the environment and, project by project, gives each a new id,
// clears the template's boards and libraries, queues the chosen board and
// commits. Success is decided by the ERROR and FATAL entries of the whole
// error list at the end: callers empty it before a creation.
class ApplicationCreator : public IApplicationCreator
{
    Q_OBJECT

public:
    // `logger`, `errors` and `env` are not owned and must outlive the creator.
    ApplicationCreator(Logger &logger, QueryAPIErrorList &errors, ILumivexEnv *env,
                       std::shared_ptr<GitJobCmdMgr> gitJobMgr, bool synchronous, LvxCancelToken::ptr_t cancelToken,
                       GitQuietPolicy gitQuietPolicy);
    ~ApplicationCreator() override;

    bool createApplication(const QDir &templateDir, const QDir &bspDir, const QDir &parentDir,
                           const QString &appName, const QString &bspName,
                           const std::optional<SdkIdentity> &sdkIdentity) override;
    bool createApplication(const std::shared_ptr<const AppItem> &appItem, const QDir &bspDir, const QDir &parentDir,
                           const QString &appName, const QString &bspName,
                           const std::optional<SdkIdentity> &sdkIdentity) override;
    bool createApplication(const QDir &templateDir, const std::shared_ptr<const BspItem> &bspItem,
                           const QDir &parentDir, const QString &appName, const QString &bspName,
                           const std::optional<SdkIdentity> &sdkIdentity) override;
    bool createApplication(const std::shared_ptr<const AppItem> &appItem,
                           const std::shared_ptr<const BspItem> &bspItem, const QDir &parentDir,
                           const QString &appName, const QString &bspName,
                           const std::optional<SdkIdentity> &sdkIdentity) override;
    bool requestAppStructure(const QDir &dir) override;

    enum CreationState : int { Creating = 0, Succeeded = 1, Failed = 2 };
    CreationState state() const { return m_state; }

private slots:
    void appAcquired(bool success);
    void appLoaded(varentek::lvx::lvxqueryapi::LoadFlags f);
    void appLoadError(const varentek::lvx::lvxqueryapi::QueryAPIErrorList &errors);
    void commitDone(const QString &project, bool success);
    void appEnvDone();
    void appEnvError();

private:
    // The checks every overload makes before its sources; false refuses.
    bool acceptCreation(const QDir &parentDir, const QString &appName);
    std::shared_ptr<AppSource> gitAppSource(const std::shared_ptr<const AppItem> &appItem);
    bool createApplication(std::shared_ptr<AppSource> appSource, std::shared_ptr<BspSource> bspSource,
                           const QDir &parentDir, const QString &appName,
                           const std::optional<SdkIdentity> &sdkIdentity);
    void acquisitionFailed();
    // Takes the pending projects in a loop: a commit that ends before
    // commit() returns asks for the next project from inside it.
    void processNextProject();
    void processProject(const QString &name);
    void finishCreation();
    void disconnectEnvironment();
    void logStart(int level, const QString &text);
    void logFinish(int level, const QString &text, bool success);

    QString m_appName;
    std::shared_ptr<AppSource> m_appSource;
    std::shared_ptr<BspSource> m_bspSource;
    QueryAPIErrorList &m_errors;
    Logger &m_logger;
    QDir m_appDir;
    QStringList m_pendingProjects;
    bool m_processingProjects = false;
    bool m_nextProjectWanted = false;
    std::shared_ptr<ProjectChangeMgr> m_projectChangeMgr;
    ILumivexEnv *m_env;
    std::shared_ptr<GitJobCmdMgr> m_gitJobMgr;
    bool m_synchronous;
    LvxCancelToken::ptr_t m_cancelToken;
    std::shared_ptr<AppEnvironment> m_appEnvironment;
    GitQuietPolicy m_gitQuietPolicy;
    CreationState m_state = Failed;
    std::optional<SdkIdentity> m_sdkIdentity;
    QList<QMetaObject::Connection> m_sourceConnections;
    QList<QMetaObject::Connection> m_environmentConnections;
};

} // namespace varentek::lvx::lvxqueryapi
