#pragma once

#include <QtGlobal>

namespace lvxtest {

// What the cost laws measure: the CPU time of the calling thread, and the
// resident set of this process as /proc/self/status gives it.

double threadCpuSeconds();

// The CPU time of the child processes that have ended and been waited for:
// the make runs of a load, say.
double childrenCpuSeconds();

// The bytes the calling thread has read from files and pipes
// (/proc/thread-self/io); -1 if unknown.
qint64 threadBytesRead();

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

// The peak of allocatedBytes() since the last resetPeakAllocated(), above
// its value then: what a piece of work held at its worst, freed or not.
// The sanitizer build counts every block; elsewhere this is the growth of
// the resident set's high-water mark (resetPeakMemory()).
void resetPeakAllocated();
qint64 peakAllocatedBytes();

// How many blocks the allocator has handed out, in all threads: a count of
// work that a busy machine does not change. -1 outside the sanitizer build,
// where nothing counts them.
qint64 allocationCount();

} // namespace lvxtest
