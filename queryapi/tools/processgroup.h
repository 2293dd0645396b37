#pragma once

#include <QtGlobal>

class QProcess;

namespace varentek::lvx::lvxqueryapi {

// Console breaks on this platform: a child started in a process group of its
// own is interrupted, or ended with its own children, through that group.

// Installs the creation hook on `process`: when `*wanted` holds at the moment
// the child is created, the child leads a new session, and so a new process
// group, without a controlling terminal; it takes SIGINT with its default
// action. `wanted` must outlive the process object.
void installProcessGroupHook(QProcess &process, const bool *wanted);

// SIGINT to the group led by `pid`; false when it could not be sent.
bool interruptProcessGroup(qint64 pid);

// SIGKILL to the group led by `pid`; false when it could not be sent.
bool killProcessGroup(qint64 pid);

} // namespace varentek::lvx::lvxqueryapi
