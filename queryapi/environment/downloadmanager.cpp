/*
 * Keeps the logger pointer without owning it and passes the parent to QObject.
 */
#include "queryapi/environment/downloadmanager.h"

namespace varentek::lvx::lvxqueryapi {

DownloadManager::DownloadManager(Logger *logger, QObject *parent)
    : QObject(parent)
    , m_logger(logger)
{
}

DownloadManager::~DownloadManager() = default;

} // namespace varentek::lvx::lvxqueryapi
