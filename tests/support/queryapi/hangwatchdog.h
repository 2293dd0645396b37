#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace lvxtest {

// Frees a test whose thread a fault blocks in a system call, where no timer
// of that thread can run. Once `limitMs` passed, a thread of its own calls
// `release` (which ends what the test's thread waits for) and the watchdog
// counts as fired, so that the test fails instead of hanging the suite. When
// `release` cannot free the test (it returns false), the process ends with a
// message naming `what`.
class HangWatchdog
{
public:
    HangWatchdog(const QString &what, int limitMs, std::function<bool()> release);
    // Stops waiting; a release under way is waited for.
    ~HangWatchdog();
    HangWatchdog(const HangWatchdog &) = delete;
    HangWatchdog &operator=(const HangWatchdog &) = delete;

    bool fired() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stop = false;
    bool m_fired = false;
    std::thread m_thread;
};

} // namespace lvxtest
