#include "toolkit/processdeadline.h"

#include <QProcess>

namespace varentek::lvx::shared_toolkit {

bool finishOrKill(QProcess &process, int timeoutMs)
{
    if (process.waitForFinished(timeoutMs))
        return true;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        // A killed process ends at once; the wait only collects it, which
        // on a loaded machine may take longer than the time-out.
        process.waitForFinished(-1);
    }
    return false;
}

} // namespace varentek::lvx::shared_toolkit
