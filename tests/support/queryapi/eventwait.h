#pragma once

#include "support/timing/testtime.h"

#include <functional>

namespace lvxtest {

// How long a test waits for an event that must come. Only a broken build
// ever waits this long; nothing is measured against it.
inline const int eventWaitLimitMs = scaledMs(30000);

// Runs the event loop until `done` holds or the limit passes; returns `done`.
bool waitUntil(const std::function<bool()> &done, int limitMs = eventWaitLimitMs);

} // namespace lvxtest
