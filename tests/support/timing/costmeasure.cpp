/*
 * Measures what work costs, from the kernel's clocks, the proc file system and the allocator. The
 * allocation peak has two implementations, chosen at compile time: under the address sanitizer,
 * hooks in the allocator keep atomic counters shared by all threads; elsewhere the resident set's
 * high-water mark stands in. Either way resetPeakAllocated() stores a base that
 * peakAllocatedBytes() subtracts, so the reset comes before the work and the reading after it.
 */
#include "costmeasure.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>
#include <atomic>
#include <ctime>

#include <sys/resource.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang announces the sanitizer through __has_feature, GCC through the macro tested next.
#define LVX_COST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LVX_COST_ADDRESS_SANITIZER 1
#endif

#ifdef LVX_COST_ADDRESS_SANITIZER
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

namespace lvxtest {

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

qint64 threadBytesRead()
{
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        // "rchar: 4096" leaves " 4096" behind the six characters of the name, which trims to 4096.
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

qint64 statusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The kernel gives these sizes in kB: "VmRSS:  2048 kB" is cut to "2048 kB", split to 2048
        // and returned as 2097152. `field` needs its colon, or the colon would stay in the number
        // and make it parse as 0.
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

void resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

qint64 allocatedBytes()
{
#ifdef LVX_COST_ADDRESS_SANITIZER
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    // Large blocks are mapped one by one outside the arenas; uordblks leaves them out and hblkhd
    // adds them.
    return qint64(info.uordblks + info.hblkhd);
#endif
}

#ifdef LVX_COST_ADDRESS_SANITIZER

namespace {

// Counted by the allocator's hooks from the first call that needs them.
std::atomic<qint64> s_liveBytes{0};
std::atomic<qint64> s_peakBytes{0};
// Blocks older than the hooks are subtracted when freed without ever having been added, so the
// live count can fall below zero; only the distance from this base has a meaning.
std::atomic<qint64> s_peakBase{0};
std::atomic<qint64> s_allocations{0};

void countAllocation(const volatile void *, size_t size)
{
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    const qint64 live = s_liveBytes.fetch_add(qint64(size), std::memory_order_relaxed) + qint64(size);
    qint64 peak = s_peakBytes.load(std::memory_order_relaxed);
    // A failed exchange loads the newer peak. With live at 300 and peak at 200, another thread may
    // store 350 first; then peak becomes 350 and the loop ends without lowering it.
    while (live > peak && !s_peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

void countRelease(const volatile void *block)
{
    // Called before the block is freed: the allocator still knows its size.
    s_liveBytes.fetch_sub(qint64(__sanitizer_get_allocated_size(const_cast<const void *>(block))),
                          std::memory_order_relaxed);
}

void installCountingHooks()
{
    // The static makes this happen once, even with several threads calling; hooks installed twice
    // would count each block twice.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(countAllocation, countRelease) != 0;
    Q_UNUSED(installed);
}

} // namespace

void resetPeakAllocated()
{
    installCountingHooks();
    const qint64 live = s_liveBytes.load(std::memory_order_relaxed);
    s_peakBase.store(live, std::memory_order_relaxed);
    s_peakBytes.store(live, std::memory_order_relaxed);
}

qint64 peakAllocatedBytes()
{
    return s_peakBytes.load(std::memory_order_relaxed) - s_peakBase.load(std::memory_order_relaxed);
}

// Counts from the installation of the hooks, and resetPeakAllocated() leaves it alone, so the cost
// of a piece of work is the difference of two calls.
qint64 allocationCount()
{
    installCountingHooks();
    return s_allocations.load(std::memory_order_relaxed);
}

#else

namespace {

qint64 s_residentAtReset = 0;

} // namespace

void resetPeakAllocated()
{
    resetPeakMemory();
    s_residentAtReset = statusBytes("VmRSS:");
}

qint64 peakAllocatedBytes()
{
    // With 50 MB resident at the reset and a mark of 80 MB this gives 30 MB. An unreadable status
    // file gives a mark of 0, which the lower bound keeps from becoming a negative peak.
    return std::max<qint64>(0, statusBytes("VmHWM:") - s_residentAtReset);
}

qint64 allocationCount()
{
    return -1;
}

#endif

} // namespace lvxtest
