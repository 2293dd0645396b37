#pragma once

#include "queryapi/app/assetrequest.h"
#include "queryapi/environment/loadflags.h"

#include <QDir>
#include <QObject>
#include <QString>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class GitJobCmdMgr;
class Logger;
class ProjectInfo;
class QueryAPIErrorList;

// Collects the library and board changes meant for one project and applies
// them when asked to. One per project, kept by the project that it changes.
// So far it holds what it is made with and the project's working list of
// requests; the change requests themselves join later.
class ProjectChangeMgr : public QObject
{
    Q_OBJECT

public:
    // `logger`, `errors` and `project` are not owned and must outlive the
    // manager (the project owns it). `loadFlags` is ASSET_REFS when the
    // environment's last load asked for asset references, else 0.
    ProjectChangeMgr(Logger &logger, QueryAPIErrorList &errors, ProjectInfo &project,
                     std::shared_ptr<GitJobCmdMgr> gitJobMgr, GitQuietPolicy gitQuietPolicy, int loadFlags,
                     const QString &toolsDir);
    ~ProjectChangeMgr() override;

    // Takes the project's current requests as the working list and drops
    // every pending change.
    void reloadWorkingState();

    const AssetRequestList &currentRequests() const { return m_currentRequests; }
    QueryAPIErrorList &errors() const { return m_errors; }
    Logger &logger() const { return m_logger; }
    ProjectInfo &project() const { return m_project; }
    const std::shared_ptr<GitJobCmdMgr> &gitJobMgr() const { return m_gitJobMgr; }
    GitQuietPolicy gitQuietPolicy() const { return m_gitQuietPolicy; }
    int loadFlags() const { return m_loadFlags; }
    const QDir &toolsDir() const { return m_toolsDir; }

private:
    QueryAPIErrorList &m_errors;
    Logger &m_logger;
    ProjectInfo &m_project;
    AssetRequestList m_currentRequests;
    std::shared_ptr<GitJobCmdMgr> m_gitJobMgr;
    GitQuietPolicy m_gitQuietPolicy;
    int m_loadFlags;
    QDir m_toolsDir;
};

} // namespace varentek::lvx::lvxqueryapi
