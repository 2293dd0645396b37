/*
 * Queues a board into a project's change manager, from a local folder or from a manifest item.
 * Both variants follow the same order: add the board, make it the active target, then refresh the
 * dependencies, whose result becomes the result of acquire(). Nothing is committed here.
 */
#include "queryapi/changes/bspsource.h"

#include "queryapi/app/assetrequest.h"
#include "queryapi/changes/boardnames.h"
#include "queryapi/changes/projectchangemgr.h"
#include "queryapi/manifestdb/bspitem.h"

#include <QUrl>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Gives "text (name)", or the bare text when no name was chosen.
QString withName(const QString &text, const QString &name)
{
    return name.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, name);
}

} // namespace

BspSourceFolder::BspSourceFolder(QueryAPIErrorList *, const QDir &bspDir, const QString &bspName)
    : m_bspDir(bspDir)
    , m_bspName(bspName)
{
}

QString BspSourceFolder::description() const
{
    return withName(m_bspDir.absolutePath(), m_bspName);
}

bool BspSourceFolder::acquire(const std::shared_ptr<ProjectChangeMgr> &manager)
{
    // Import and active target share this one variable, so both use the same name.
    QString name = m_bspName.isEmpty() ? withoutTargetPrefix(m_bspDir.dirName()) : m_bspName;
    // A refused import returns before the active target is touched.
    if (!manager->importCustomBsp(m_bspDir, name))
        return false;
    manager->setActiveTarget(name, false);
    return manager->refreshDependencies(true);
}

BspSourceGit::BspSourceGit(QueryAPIErrorList *, std::shared_ptr<const BspItem> bspItem, const QString &bspName)
    : m_bspItem(std::move(bspItem))
    , m_bspName(bspName)
{
}

BspSourceGit::~BspSourceGit() = default;

QString BspSourceGit::description() const
{
    return withName(m_bspItem->uri().toDisplayString(QUrl::RemoveUserInfo), m_bspName);
}

bool BspSourceGit::acquire(const std::shared_ptr<ProjectChangeMgr> &manager)
{
    // Boards of the first build flow live in the shared asset folder.
    const int location = m_bspItem->maxFlowVersion() == 1 ? SharedLocation : LocalLocation;
    const AssetRequestPtr request = AssetRequest::fromItem(*m_bspItem, location, true);
    if (m_bspName.isEmpty())
        manager->addAsset(request, false);
    else
        manager->addBspAsset(request, m_bspName, false);
    // The name comes from the request rather than from m_bspName, which is empty when the board
    // keeps its own name.
    manager->setActiveTarget(request->targetName(), false);
    return manager->refreshDependencies(true);
}

} // namespace varentek::lvx::lvxqueryapi
