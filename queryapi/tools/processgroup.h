#pragma once

#include <QtGlobal>

#include <optional>

class QProcess;

namespace varentek::lvx::lvxqueryapi {

// Console breaks on this platform: a child started in a process group of its
// own is interrupted, or ended with its own children, through that group.

// Installs the creation hook on `process`: when `*wanted` holds at the moment
// the child is created, the child leads a new session, and so a new process
// group, without a controlling terminal; it takes SIGINT with its default
// action; and the group dies with this process, even when that is killed
// by SIGKILL (the process that installs the hook). Either way it gets the signal mask from before a
// TerminationSignalsDeferred of the starting thread. `wanted` must outlive
// the process object. When `onlyStandardStreams` is given and holds then,
// the child inherits no descriptor of ours but its standard streams (see
// keepOnlyStandardStreamsAcrossExec); it must outlive the process object too.
void installProcessGroupHook(QProcess &process, const bool *wanted, const bool *onlyStandardStreams = nullptr);

// For a child between fork and exec (async-signal-safe calls only): every
// descriptor above the standard streams is marked close-on-exec, so that
// the program inherits none of ours (a connection to a server, say, which
// would then never see us hang up). Marked, not closed: the process
// library's own error pipe has to work until exec.
void keepOnlyStandardStreamsAcrossExec();

// SIGINT to the group led by `pid`; false when it could not be sent.
bool interruptProcessGroup(qint64 pid);

// SIGKILL to the group led by `pid`; false when it could not be sent.
bool killProcessGroup(qint64 pid);

// The groups that a program ended by a signal ends (see
// endProcessGroupsOnTerminationSignals):
// a group is tracked from its leader's start until the leader has ended.
void trackProcessGroup(qint64 pid);
void untrackProcessGroup(qint64 pid);
bool isProcessGroupTracked(qint64 pid);

// What the system tells of one process: its state letter ('Z' for a zombie)
// and the group it belongs to.
struct ProcessStat
{
    char state = 0;
    long group = 0;
};

// Read from /proc/<pid>/stat as a whole: the command name before the fields
// may hold blanks, brackets and line breaks. Nothing when there is no such
// process or its entry cannot be read.
std::optional<ProcessStat> readProcessStat(qint64 pid);

// True while a process of the group led by `pid` has not ended; a zombie
// counts as ended, as nothing can be done to it any more.
bool isProcessGroupAlive(qint64 pid);

// Waits up to `limitMs` for the group led by `pid` to end; true once it has.
bool waitForProcessGroupEnd(qint64 pid, int limitMs);

// SIGKILL to the tracked group led by `pid`, then up to `limitMs` for it to
// end: it leaves the table once it has, and stays in it while it is still
// dying, so that an interrupt meanwhile ends it too.
void endTrackedProcessGroup(qint64 pid, int limitMs);

// Waits while the child `pid`, started with a group of its own, has not yet
// made it: until then its group cannot be signalled. Returns at once once it
// has, or when the child has ended or is gone.
void waitUntilChildLeadsItsGroup(qint64 pid);

// A signal that ends the program came and waits for the starts in progress
// (see TerminationSignalsDeferred): a start that makes no group to track,
// as a detached one, makes no child then either.
bool isProgramEnding();

// From its making to its end, the signals that end the program (see
// endProcessGroupsOnTerminationSignals) wait in this thread, and one that
// another thread takes waits for the end too: a child started meanwhile is
// tracked before the program ends its groups and dies. Made around a start
// and the tracking of its group; the child does not inherit the blocked
// signals (installProcessGroupHook).
class TerminationSignalsDeferred
{
public:
    TerminationSignalsDeferred();
    ~TerminationSignalsDeferred();
    TerminationSignalsDeferred(const TerminationSignalsDeferred &) = delete;
    TerminationSignalsDeferred &operator=(const TerminationSignalsDeferred &) = delete;

    // Such a signal came before this start: the program is ending, waiting
    // only for other starts, or for the thread that took the signal and has
    // already ended the groups it knows. The start makes no child then.
    bool programEnding() const { return m_programEnding; }

private:
    bool m_programEnding = false;
};

// For a program's main: on SIGINT, SIGTERM, SIGHUP or SIGQUIT every tracked
// group is killed and the program then dies at once by that signal, as it
// would without the handler (a shell shows 128 and the signal's number). A
// signal that the program was started with ignored stays ignored.
void endProcessGroupsOnTerminationSignals();

} // namespace varentek::lvx::lvxqueryapi
