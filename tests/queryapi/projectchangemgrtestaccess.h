#pragma once

#include "queryapi/app/bspinstance.h"
#include "queryapi/changes/projectchangemgr.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <functional>
#include <memory>

namespace varentek::lvx::lvxqueryapi {

// Fills the lists that later operations of the manager fill (commits and
// board operations), so that the report can be shown every section, and
// reaches the seams of the commit's file steps.
class ProjectChangeMgrTestAccess
{
public:
    static void addRemovedLvxFile(ProjectChangeMgr &manager, const QFileInfo &file)
    {
        manager.m_removedLvxFiles.append(file);
    }
    static void addBspFolderToRemove(ProjectChangeMgr &manager, const QDir &folder)
    {
        manager.m_bspFoldersToRemove.append(folder);
    }
    static void renameBoard(ProjectChangeMgr &manager, const QString &path, const QString &name)
    {
        manager.m_bspsByPath.insert(path, manager.m_bspsByPath.value(path)->cloneWithName(name));
    }
    // A board the project did not find, e.g. one of an asset.
    static void addBoard(ProjectChangeMgr &manager, const std::shared_ptr<BspInstance> &board)
    {
        manager.m_bspsByPath.insert(board->directory().absolutePath(), board);
    }
    static void setLocalBspAssets(ProjectChangeMgr &manager, const AssetRequestList &requests)
    {
        manager.m_localBspAssets = requests;
    }
    static void setBspName(ProjectChangeMgr &manager, const QString &repoName, const QString &name)
    {
        manager.m_bspNameByRepo.insert(repoName, name);
    }
    static void setTreeRemover(ProjectChangeMgr &manager, std::function<int(const QDir &, QString &)> remover)
    {
        manager.m_removeTree = std::move(remover);
    }
};

} // namespace varentek::lvx::lvxqueryapi
