/*
 * Polls a condition from a 2 ms timer inside a local event loop, so that other events are handled
 * between checks.
 */
#include "support/queryapi/eventwait.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace lvxtest {

bool waitUntil(const std::function<bool()> &done, int limitMs)
{
    if (done())
        return true;
    const QDeadlineTimer deadline(limitMs);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    poll.start();
    loop.exec();
    // Asked again, since the loop also ends at the deadline.
    return done();
}

} // namespace lvxtest
