/*
 * Hands the hook pointers to this object's flags, so values set after construction still count
 * when the child starts.
 */
#include "queryapi/tools/lvxrunnerprocess.h"

#include "queryapi/tools/processgroup.h"

namespace varentek::lvx::lvxqueryapi {

LvxRunnerProcess::LvxRunnerProcess(QObject *parent)
    : QProcess(parent)
{
    installProcessGroupHook(*this, &newProcessGroup, &onlyStandardStreams);
}

LvxRunnerProcess::~LvxRunnerProcess() = default;

} // namespace varentek::lvx::lvxqueryapi
