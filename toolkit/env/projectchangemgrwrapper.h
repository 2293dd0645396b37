#pragma once

#include "queryapi/app/assetrequest.h"
#include "queryapi/environment/loadflags.h"
#include "queryapi/logginglevels.h"
#include "queryapi/lvxcanceltoken.h"
#include "queryapi/queryapierror.h"
#include "toolkit/env/envwrapper.h"

#include <QDir>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

namespace varentek::lvx::lvxqueryapi {
class BspInstance;
class ProjectChangeMgr;
class ProjectInfo;
} // namespace varentek::lvx::lvxqueryapi

namespace varentek::lvx::shared_toolkit {

// The change manager of one project for the graphical tools. The manager
// writes its errors into the environment's list, so each operation empties
// that list first and announces what collected in it under the project's
// name; a commit's errors come once, just before commitDone. Step signals lose
// their level and are limited. The environment wrapper that issued the handle
// must outlive this object.
class ProjectChangeMgrWrapper : public QObject
{
    Q_OBJECT

public:
    // Empty without a project or environment, or when making the manager left
    // an ERROR or FATAL entry; the environment's entries are appended to
    // `errors`.
    static std::shared_ptr<ProjectChangeMgrWrapper> create(std::shared_ptr<lvxqueryapi::ProjectInfo> project,
                                                           EnvHandle handle, lvxqueryapi::LoggingLevels levelLimit,
                                                           lvxqueryapi::QueryAPIErrorList &errors);
    ~ProjectChangeMgrWrapper() override;

    bool addAsset(lvxqueryapi::AssetRequestPtr request, bool refresh);
    bool addBspAsset(lvxqueryapi::AssetRequestPtr request, const QString &bspName, bool refresh);
    bool updateAsset(lvxqueryapi::AssetRequestPtr request, bool refresh);
    bool removeAsset(lvxqueryapi::AssetRequestPtr request, bool refresh);
    bool importCustomBsp(const QDir &bspDir, const QString &bspName);
    void addBspCopy(const QDir &bspDir, const QString &bspName);
    bool renameBsp(const std::shared_ptr<lvxqueryapi::BspInstance> &bsp, const QString &newName);
    void removeBsp(const QDir &bspDir);
    bool setActiveTarget(const QString &target, bool refresh);
    bool refreshDependencies(bool latest);
    // Reports nothing itself: the commit's errors come with commitDone.
    bool commit(bool wait, lvxqueryapi::LvxCancelToken::ptr_t cancelToken);

    QList<std::shared_ptr<lvxqueryapi::BspInstance>> bsps();
    QStringList changeReport();
    QString activeTarget();
    lvxqueryapi::AssetRequestList directDependencies();
    lvxqueryapi::AssetRequestList indirectDependencies();
    QList<std::pair<QDir, QString>> bspCopies();

    void setGitQuietPolicy(lvxqueryapi::GitQuietPolicy policy);
    std::shared_ptr<lvxqueryapi::ProjectChangeMgr> projectChangeMgr() const { return m_manager; }
    const QString &projectName() const { return m_projectName; }

signals:
    void commitDone(bool success);
    void standardOutReady(const QString &text);
    void standardErrorReady(const QString &text);
    void startStep(const QString &step);
    void finishStep(const QString &step, bool success);
    void verboseOutput(const QString &step);
    void startingGitCommand(const QString &text);
    void finishedGitCommand(const QString &text, bool success);
    void assetComplete(const QString &asset);
    void errorsOccurred(varentek::lvx::lvxqueryapi::QueryAPIErrorList errors, QString projectName) const;

protected:
    ProjectChangeMgrWrapper(std::shared_ptr<lvxqueryapi::ProjectInfo> project,
                            std::shared_ptr<lvxqueryapi::ProjectChangeMgr> manager, QString projectName,
                            EnvHandle handle, lvxqueryapi::LoggingLevels levelLimit);

private:
    void connectManager();
    // Empties the environment's list, runs `operation` and announces what it
    // left there; returns the operation's result.
    template <typename Operation>
    auto bracket(Operation operation);
    void reportErrors(const lvxqueryapi::QueryAPIErrorList &errors);

    // The manager works on the project by reference: held here, so that a
    // flush of the application's data never leaves the manager without it.
    // Declared first, so that it goes after the manager.
    std::shared_ptr<lvxqueryapi::ProjectInfo> m_project;
    std::shared_ptr<lvxqueryapi::ProjectChangeMgr> m_manager;
    QString m_projectName;
    EnvHandle m_handle;
    lvxqueryapi::LoggingLevels m_levelLimit;
};

} // namespace varentek::lvx::shared_toolkit
