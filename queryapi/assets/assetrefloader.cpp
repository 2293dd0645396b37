/*
 * Builds a table from repository name to git references by resolving one project's asset requests
 * to folders and opening the repository found in each. The whole walk runs inside
 * loadReferences(), and only the finished signal waits for the event loop, so references() is
 * already filled when that signal arrives.
 */
#include "queryapi/assets/assetrefloader.h"

#include "queryapi/app/assetrequest.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/assets/gitjobcmdmgr.h"
#include "queryapi/queryapierror.h"

#include <QFileInfo>
#include <QTimer>

namespace varentek::lvx::lvxqueryapi {

AssetRefLoader::AssetRefLoader(std::shared_ptr<GitJobCmdMgr> gitJobs, ProjectInfo *project,
                               QueryAPIErrorList *errors, QObject *parent)
    : QObject(parent)
    , m_gitJobs(std::move(gitJobs))
    , m_project(project)
    , m_errors(errors)
{
}

AssetRefLoader::~AssetRefLoader() = default;

void AssetRefLoader::loadReferences()
{
    m_references.clear();
    // Without a job manager or a project the table stays empty, but the signal below still fires,
    // so a waiting owner is not left hanging.
    if (m_gitJobs && m_project) {
        QueryAPIErrorList ownErrors;
        QueryAPIErrorList &errors = m_errors ? *m_errors : ownErrors;
        for (const AssetRequestPtr &request : m_project->requests()) {
            const QString path = request->resolvePath(m_project->projectDir(), m_project->libsDir(),
                                                      m_project->sharedDir(), m_project->globalDir());
            // An asset that is not on disk is skipped without an error here and has no entry in
            // the table.
            if (path.isEmpty() || !QFileInfo(path).isDir())
                continue;
            const auto repository = m_gitJobs->gitOperations().openRepository(QDir(path), errors);
            if (!repository)
                continue;
            // A later request of the same name replaces the earlier one.
            m_references.insert(request->repoName(), repository->references());
        }
    }
    // Never inside the call: the owner connects after starting, or queued.
    QTimer::singleShot(0, this, &AssetRefLoader::loadReferencesFinished);
}

} // namespace varentek::lvx::lvxqueryapi
