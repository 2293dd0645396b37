/*
 * Finds the qspi view folder of a part and wraps its path in a view object, or hands back null,
 * and separately locates the view.xml inside such a folder without opening it.
 */
#include "devicedb/views/qspiview.h"

#include "devicedb/readers/viewfolder.h"
#include "devicedb/views/viewkinds.h"

#include <QFileInfo>

#include <utility>

namespace norda::config_toolkit::devicedb::viewqspi {

ZvQspiView::ZvQspiView(QString viewFolder, ZvQspiView *parent)
    : m_viewFolder(std::move(viewFolder))
    , m_parent(parent)
{}

std::unique_ptr<ZvQspiView> makeQspiView(const QString &partFolder, ZvQspiView *parent)
{
    const std::optional<QString> folder = findKindViewFolder(partFolder, ZvViewKind::Qspi);
    if (!folder)
        return nullptr;
    return std::make_unique<ZvQspiView>(*folder, parent);
}

std::optional<QString> qspiViewXmlPath(const QString &viewFolder)
{
    const QString path = viewFolder + u'/' + viewXmlFileName();
    // A directory of that name fails this test too, not just a missing entry.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

} // namespace norda::config_toolkit::devicedb::viewqspi
