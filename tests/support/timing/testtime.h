#pragma once

#include <chrono>

namespace lvxtest {

// Every time limit a test sets is multiplied by one factor, so that a slow
// or loaded machine (or a sanitizer build) only waits longer and never fails
// for it. LVX_TEST_TIME_SCALE sets the factor (a number from 1 to 1000); without
// it the build's default holds, larger under the sanitizers.
//
// A limit is only the point where a test gives up on an event that must
// come: tests wait for the event itself, never for a fixed time. A time-out
// that is itself under test keeps its own short value and is not scaled.
double timeScale();

// `ms` milliseconds times the scale.
int scaledMs(int ms);

std::chrono::milliseconds scaled(std::chrono::milliseconds limit);

} // namespace lvxtest
