#include "queryapi/tools/processgroup.h"

#include <QProcess>

#include <atomic>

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

// Read by the signal handler, so fixed slots of lock-free atomics: no lock,
// no allocation. Git jobs, the most that run at once, stay far below it.
constexpr int trackedGroupSlots = 64;
std::atomic<pid_t> trackedGroups[trackedGroupSlots];
static_assert(std::atomic<pid_t>::is_always_lock_free);

// The process that installed the handler: a child between fork and exec
// still has it and must not end our groups.
std::atomic<pid_t> interruptHandlerOwner{0};

void endGroupsAndExit(int signalNumber)
{
    if (::getpid() == interruptHandlerOwner.load()) {
        for (const std::atomic<pid_t> &slot : trackedGroups) {
            const pid_t leader = slot.load();
            if (leader > 0)
                ::kill(-leader, SIGKILL);
        }
    }
    ::_exit(128 + signalNumber);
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

void trackProcessGroup(qint64 pid)
{
    if (pid <= 0)
        return;
    for (std::atomic<pid_t> &slot : trackedGroups) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, static_cast<pid_t>(pid)))
            return;
    }
}

void untrackProcessGroup(qint64 pid)
{
    if (pid <= 0)
        return;
    for (std::atomic<pid_t> &slot : trackedGroups) {
        pid_t tracked = static_cast<pid_t>(pid);
        if (slot.compare_exchange_strong(tracked, 0))
            return;
    }
}

void endProcessGroupsOnInterrupt()
{
    // Done in the handler itself, not through the event loop: the program
    // may be blocked in a call to the server when the signal comes.
    interruptHandlerOwner.store(::getpid());
    struct sigaction action {};
    action.sa_handler = endGroupsAndExit;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        struct sigaction before {};
        if (::sigaction(signalNumber, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

} // namespace varentek::lvx::lvxqueryapi
