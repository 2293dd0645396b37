#include "queryapi/tools/processgroup.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace varentek::lvx::lvxqueryapi {

namespace {

// The mask of the thread before its outermost TerminationSignalsDeferred,
// which the children it starts meanwhile get back.
thread_local int deferralDepth = 0;
thread_local sigset_t maskBeforeDeferral;

} // namespace

// The process object may start the child sharing our memory (vfork), so
// this keeps to registers: no locals in memory, and no sanitizer frames,
// which would write to the parent's memory.
__attribute__((no_sanitize("address"))) void keepOnlyStandardStreamsAcrossExec()
{
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // Kernels before 5.11: one call per possible descriptor, capped so that a
    // huge limit cannot stall the start.
    const int limit = ::getdtablesize();
    const int last = limit > 0 && limit < 65536 ? limit : 65536;
    for (int fd = 3; fd < last; ++fd)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

namespace {

// How long a keeper stays after its child, for the program's end that may
// have ended the child; a keeper costs nothing meanwhile.
constexpr time_t keeperGraceSeconds = 10;

// The group's keeper (see tieGroupToProgram), in a private copy of our
// memory: waits for whichever ends first, the program or the child, and
// kills the whole group when it was the program. Holds nothing of ours
// open (the child's pipes to us, the process library's own) and no folder
// in use, and takes none of the group's signals: a console break ends the
// child, not its guard.
[[noreturn]] __attribute__((noinline, no_sanitize("address"))) void keepGroup(pid_t program, pid_t child)
{
    if (::syscall(SYS_close_range, 0, ~0U, 0) != 0) {
        const int limit = ::getdtablesize();
        const int last = limit > 0 && limit < 65536 ? limit : 65536;
        for (int fd = 0; fd < last; ++fd)
            ::syscall(SYS_close, fd);
    }
    ::syscall(SYS_chdir, "/");
    sigset_t all;
    sigfillset(&all);
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all, nullptr, _NSIG / 8);
    const int programEnd = static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
    const int childEnd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    // Without process descriptors (kernels before 5.3) only the child dies
    // with the program.
    if (programEnd < 0 || childEnd < 0)
        ::_exit(0);
    pollfd ends[2] = {{programEnd, POLLIN, 0}, {childEnd, POLLIN, 0}};
    while (::syscall(SYS_ppoll, ends, 2, nullptr, nullptr, 0) < 0) {
        if (errno != EINTR)
            ::_exit(0);
    }
    if (ends[0].revents == 0) {
        // The child's death signal comes as the program's starting thread
        // ends, before the program's other threads have: a child ended by
        // it may show its end first. A while for the program's end, then.
        timespec grace{keeperGraceSeconds, 0};
        ends[0].revents = 0;
        while (::syscall(SYS_ppoll, ends, 1, &grace, nullptr, 0) < 0) {
            if (errno != EINTR)
                ::_exit(0);
        }
    }
    if (ends[0].revents != 0)
        ::syscall(SYS_kill, 0, SIGKILL);
    ::_exit(0);
}

// Called in the child, after it made its group, when `program` is the
// process that starts it. The child dies with the thread that started it,
// even by SIGKILL; its own children do not, as the death signal is the
// child's alone. So the child also has a keeper forked into the group
// before its exec. A keeper rather than a watcher in the program: a program killed by
// SIGKILL runs nothing more. The child may run on a small stack inside our
// memory (vfork): system calls only, no sanitizer frames, the keeper's work
// in a frame of its own.
__attribute__((no_sanitize("address"))) void tieGroupToProgram(pid_t program)
{
    ::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    // Dead already before the call: no signal comes then.
    if (::syscall(SYS_getppid) != program)
        ::_exit(127);
    const auto child = static_cast<pid_t>(::syscall(SYS_getpid));
    // The keeper is not the child's own: a program such as make waits for
    // any child of its after a break, and would wait for the keeper, which
    // waits for it. So a go-between forks it and ends at once.
    const long between = ::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
    if (between == 0) {
        if (::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0) == 0)
            keepGroup(program, child);
        ::syscall(SYS_exit, 0);
    }
    if (between > 0) {
        while (::syscall(SYS_wait4, static_cast<pid_t>(between), nullptr, 0, nullptr) < 0 && errno == EINTR) {
        }
    }
}

} // namespace

void installProcessGroupHook(QProcess &process, const bool *wanted, const bool *onlyStandardStreams)
{
    const pid_t program = ::getpid();
    // Runs in the child between fork and exec: only async-signal-safe calls.
    process.setChildProcessModifier([wanted, onlyStandardStreams, program] {
        if (deferralDepth > 0)
            ::pthread_sigmask(SIG_SETMASK, &maskBeforeDeferral, nullptr);
        if (onlyStandardStreams && *onlyStandardStreams)
            keepOnlyStandardStreamsAcrossExec();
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
            tieGroupToProgram(program);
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

// Starts between their child's creation and its tracking, in all threads,
// and the last signal that came meanwhile: the last start to end takes it.
std::atomic<int> deferringStarts{0};
std::atomic<int> deferredSignal{0};

// The process that installed the handler: a child between fork and exec
// still has it and must not end our groups.
std::atomic<pid_t> terminationHandlerOwner{0};

// The signals that end the program unless it catches them.
constexpr int terminationSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Ends the process by `signalNumber` itself, so that its parent sees that
// death (a shell shows 128 and the number) rather than an ordinary exit.
void dieBySignal(int signalNumber)
{
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signalNumber, &defaultAction, nullptr);
    // The handler runs with the signal blocked: raised, it would wait for a
    // return that never comes.
    sigset_t raised;
    sigemptyset(&raised);
    sigaddset(&raised, signalNumber);
    ::sigprocmask(SIG_UNBLOCK, &raised, nullptr);
    ::raise(signalNumber);
    // Not reached: the default action of every handled signal ends the process.
    ::_exit(128 + signalNumber);
}

// Only async-signal-safe calls.
void endGroupsAndDie(int signalNumber)
{
    if (::getpid() == terminationHandlerOwner.load()) {
        // Stored before the starts are counted, as the start that ends
        // counts first and looks for a signal after.
        deferredSignal.store(signalNumber);
        if (deferringStarts.load() > 0)
            return;
        for (const std::atomic<pid_t> &slot : trackedGroups) {
            const pid_t leader = slot.load();
            if (leader > 0)
                ::kill(-leader, SIGKILL);
        }
    }
    dieBySignal(signalNumber);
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

bool isProcessGroupTracked(qint64 pid)
{
    if (pid <= 0)
        return false;
    for (const std::atomic<pid_t> &slot : trackedGroups) {
        if (slot.load() == static_cast<pid_t>(pid))
            return true;
    }
    return false;
}

std::optional<ProcessStat> readProcessStat(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/stat", static_cast<long long>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char text[1024];
    const ssize_t length = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (length <= 0)
        return std::nullopt;
    text[length] = '\0';
    // The name is in brackets and may hold ')' itself: the fields follow the
    // last one. ") <state> <ppid> <pgrp> ..."
    const char *close = std::strrchr(text, ')');
    ProcessStat stat;
    if (!close || std::sscanf(close + 1, " %c %*d %ld", &stat.state, &stat.group) != 2)
        return std::nullopt;
    return stat;
}

bool isProcessGroupAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    if (::kill(-static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return false;
    // Members exist, perhaps only zombies that whoever inherited them has
    // not reaped yet.
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return true;
    bool alive = false;
    while (const dirent *entry = ::readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        const std::optional<ProcessStat> stat = readProcessStat(std::strtoll(entry->d_name, nullptr, 10));
        if (stat && stat->group == pid && stat->state != 'Z' && stat->state != 'X') {
            alive = true;
            break;
        }
    }
    ::closedir(proc);
    return alive;
}

bool waitForProcessGroupEnd(qint64 pid, int limitMs)
{
    const QDeadlineTimer deadline(limitMs);
    for (unsigned long pauseMs = 1;; pauseMs = std::min(pauseMs * 2, 20ul)) {
        if (!isProcessGroupAlive(pid))
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(pauseMs);
    }
}

void waitUntilChildLeadsItsGroup(qint64 pid)
{
    if (pid <= 0)
        return;
    while (true) {
        const pid_t group = ::getpgid(static_cast<pid_t>(pid));
        if (group < 0 || group == static_cast<pid_t>(pid))
            return;
        const std::optional<ProcessStat> stat = readProcessStat(pid);
        if (!stat || stat->state == 'Z' || stat->state == 'X')
            return;
        QThread::yieldCurrentThread();
    }
}

bool isProgramEnding()
{
    return deferredSignal.load() != 0;
}

TerminationSignalsDeferred::TerminationSignalsDeferred()
{
    deferringStarts.fetch_add(1);
    // Counted first, looked for after, the other way round from the handler:
    // either the handler sees this start and leaves the end to it, or this
    // start sees the signal.
    m_programEnding = deferredSignal.load() != 0;
    if (deferralDepth++ > 0)
        return;
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signalNumber : terminationSignals)
        sigaddset(&blocked, signalNumber);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &maskBeforeDeferral);
}

TerminationSignalsDeferred::~TerminationSignalsDeferred()
{
    if (deferringStarts.fetch_sub(1) == 1 && ::getpid() == terminationHandlerOwner.load()) {
        const int signalNumber = deferredSignal.exchange(0);
        if (signalNumber != 0)
            endGroupsAndDie(signalNumber);
    }
    // A signal sent to this thread meanwhile arrives now.
    if (--deferralDepth == 0)
        ::pthread_sigmask(SIG_SETMASK, &maskBeforeDeferral, nullptr);
}

void endTrackedProcessGroup(qint64 pid, int limitMs)
{
    if (pid <= 0)
        return;
    killProcessGroup(pid);
    if (waitForProcessGroupEnd(pid, limitMs))
        untrackProcessGroup(pid);
}

void endProcessGroupsOnTerminationSignals()
{
    // Done in the handler itself, not through the event loop: the program
    // may be blocked in a call to the server when the signal comes.
    terminationHandlerOwner.store(::getpid());
    struct sigaction action {};
    action.sa_handler = endGroupsAndDie;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : terminationSignals)
        sigaddset(&action.sa_mask, signalNumber);
    for (const int signalNumber : terminationSignals) {
        struct sigaction before {};
        if (::sigaction(signalNumber, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

} // namespace varentek::lvx::lvxqueryapi
