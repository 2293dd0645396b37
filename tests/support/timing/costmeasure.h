#pragma once

#include <QtGlobal>

namespace lvxtest {

// What the cost laws measure: the CPU time of the calling thread, and the
// resident set of this process as /proc/self/status gives it.

double threadCpuSeconds();

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in bytes; 0 if unknown.
qint64 statusBytes(const char *field);

// Lets the high-water mark of the resident set start again from the
// resident set.
void resetPeakMemory();

// The bytes of the blocks the allocator has handed out and not taken back:
// what the program holds, as blocks, whatever pages the allocator keeps
// and however busy the machine is (the sanitizer's own count in the
// sanitizer build). Allocations of other threads count too.
qint64 allocatedBytes();

} // namespace lvxtest
