/*
 * Keeps the logger pointer without owning it and passes the parent to QObject.
 */
#include "queryapi/environment/gitjobcmdmgr.h"

namespace varentek::lvx::lvxqueryapi {

GitJobCmdMgr::GitJobCmdMgr(Logger *logger, QObject *parent)
    : QObject(parent)
    , m_logger(logger)
{
}

GitJobCmdMgr::~GitJobCmdMgr() = default;

} // namespace varentek::lvx::lvxqueryapi
