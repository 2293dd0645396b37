#pragma once

class QProcess;

namespace varentek::lvx::shared_toolkit {

// Waits up to timeoutMs for a started process to finish. One that does not
// is killed and reaped here, so that a hung helper never outlives the call:
// the process object's destructor would kill it too, but only whenever the
// object goes, and the caller may keep it. True when the process finished by
// itself in time.
bool finishOrKill(QProcess &process, int timeoutMs);

} // namespace varentek::lvx::shared_toolkit
