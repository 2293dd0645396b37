#include "queryapi/tools/processgroup.h"

#include <QProcess>

#include <signal.h>
#include <unistd.h>

namespace varentek::lvx::lvxqueryapi {

void installProcessGroupHook(QProcess &process, const bool *wanted)
{
    // Runs in the child between fork and exec: only async-signal-safe calls.
    process.setChildProcessModifier([wanted] {
        if (*wanted) {
            // A session of its own rather than only a group: a group of its
            // own on our terminal would be a background job there, stopped by
            // SIGTTIN at its first read (an ssh password prompt, say) and
            // never ending. Without a terminal such a read fails instead.
            ::setsid();
            // The group is there to receive the console break, which a SIGINT
            // ignored by this process (started in the background) would
            // otherwise make the child ignore as well.
            struct sigaction defaultAction {};
            defaultAction.sa_handler = SIG_DFL;
            ::sigaction(SIGINT, &defaultAction, nullptr);
        }
    });
}

namespace {

bool signalProcessGroup(qint64 pid, int signalNumber)
{
    // A pid of 0 or below would address our own group or every process.
    if (pid <= 0)
        return false;
    return ::kill(-static_cast<pid_t>(pid), signalNumber) == 0;
}

} // namespace

bool interruptProcessGroup(qint64 pid)
{
    return signalProcessGroup(pid, SIGINT);
}

bool killProcessGroup(qint64 pid)
{
    return signalProcessGroup(pid, SIGKILL);
}

} // namespace varentek::lvx::lvxqueryapi
