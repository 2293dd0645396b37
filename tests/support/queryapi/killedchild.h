#pragma once

#include <sys/resource.h>

#include <functional>

namespace lvxtest {

// Runs `work` in a forked child of the test and waits for the child's end.
// In the child, the write that takes a file past `fileSizeCap` bytes kills
// it with SIGKILL on the spot, as kill -9 or a power loss would there: a test
// makes the one file it wants the child stopped at larger than the cap.
// `work` may also raise SIGKILL itself. True when the child died of SIGKILL.
bool diesOfSigkill(const std::function<void()> &work, rlim_t fileSizeCap = RLIM_INFINITY);

} // namespace lvxtest
