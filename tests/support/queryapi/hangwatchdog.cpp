/*
 * A second thread waits on a condition variable for the destructor's stop or the time limit; past
 * the limit it runs `release` and aborts the process if that returns false.
 */
#include "support/queryapi/hangwatchdog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace lvxtest {

HangWatchdog::HangWatchdog(const QString &what, int limitMs, std::function<bool()> release)
{
    m_thread = std::thread([this, what = what.toStdString(), limitMs, release = std::move(release)] {
        std::unique_lock lock(m_mutex);
        if (m_stopped.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return m_stop; }))
            return;
        m_fired = true;
        // `release` runs unlocked, so that fired() can be called meanwhile, even from within it.
        lock.unlock();
        if (release())
            return;
        std::fprintf(stderr, "%s: still blocked after %d ms, and nothing can free it\n", what.c_str(), limitMs);
        std::abort();
    });
}

HangWatchdog::~HangWatchdog()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_stopped.notify_one();
    m_thread.join();
}

bool HangWatchdog::fired() const
{
    const std::lock_guard lock(m_mutex);
    return m_fired;
}

} // namespace lvxtest
