#include "queryapi/changes/projectchangemgr.h"

#include "queryapi/app/projectinfo.h"
#include "queryapi/assets/gitjobcmdmgr.h"

namespace varentek::lvx::lvxqueryapi {

ProjectChangeMgr::ProjectChangeMgr(Logger &logger, QueryAPIErrorList &errors, ProjectInfo &project,
                                   std::shared_ptr<GitJobCmdMgr> gitJobMgr, GitQuietPolicy gitQuietPolicy,
                                   int loadFlags, const QString &toolsDir)
    : m_errors(errors)
    , m_logger(logger)
    , m_project(project)
    , m_gitJobMgr(std::move(gitJobMgr))
    , m_gitQuietPolicy(gitQuietPolicy)
    , m_loadFlags(loadFlags)
    , m_toolsDir(toolsDir)
{
}

ProjectChangeMgr::~ProjectChangeMgr() = default;

void ProjectChangeMgr::reloadWorkingState()
{
    m_currentRequests = m_project.requests();
}

} // namespace varentek::lvx::lvxqueryapi
