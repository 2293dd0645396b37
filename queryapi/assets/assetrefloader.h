#pragma once

#include "queryapi/assets/gitoperations.h"

#include <QObject>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class GitJobCmdMgr;
class ProjectInfo;
class QueryAPIErrorList;

// Reads, in process, the git references of every asset of one project whose
// repository is present on disk. loadReferences() does all the work inside
// the call; loadReferencesFinished() follows from the event loop.
class AssetRefLoader : public QObject
{
    Q_OBJECT

public:
    // `project` and `errors` belong to the owner and outlive the loader.
    AssetRefLoader(std::shared_ptr<GitJobCmdMgr> gitJobs, ProjectInfo *project, QueryAPIErrorList *errors,
                   QObject *parent = nullptr);
    ~AssetRefLoader() override;

    void loadReferences();
    const GitReferenceTable &references() const { return m_references; }
    ProjectInfo *project() const { return m_project; }

signals:
    void loadReferencesFinished();

private:
    std::shared_ptr<GitJobCmdMgr> m_gitJobs;
    ProjectInfo *m_project;
    QueryAPIErrorList *m_errors;
    GitReferenceTable m_references;
};

} // namespace varentek::lvx::lvxqueryapi
