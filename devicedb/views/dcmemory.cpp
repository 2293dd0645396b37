/*
 * Presents an external memory as a part that is visible and not obsolete, and finds its view.xml
 * along the chain of qspi views.
 */
#include "devicedb/views/dcmemory.h"

#include "devicedb/views/qspiview.h"

#include <utility>

namespace norda::config_toolkit::devicedb {

ZvDcMemory::ZvDcMemory(QString name, const QDir &dir, viewqspi::ZvQspiView *qspiView)
    : ZvDcPart(std::move(name), dir)
    , m_qspiView(qspiView)
{}

bool ZvDcMemory::isVisible() const
{
    return true;
}

bool ZvDcMemory::isObsolete() const
{
    return false;
}

QString ZvDcMemory::nextBestAlternativePart() const
{
    return QString();
}

QString ZvDcMemory::viewXmlPath()
{
    if (!m_viewXmlPath) {
        for (viewqspi::ZvQspiView *view = m_qspiView; view && !m_viewXmlPath; view = view->parentView())
            m_viewXmlPath = viewqspi::qspiViewXmlPath(view->viewFolder());
        // An empty string records that the search found nothing; left unset, each later call would
        // walk the chain again.
        if (!m_viewXmlPath)
            m_viewXmlPath = QString();
    }
    return *m_viewXmlPath;
}

} // namespace norda::config_toolkit::devicedb
