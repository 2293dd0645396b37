/*
 * Serializes commits on one application through an flock that is polled, since the call offers
 * only "now" or "block". A lock object is first built around an opened but untaken file; tryTake
 * then asks once, and take joins both steps and repeats the question until its deadline. Failures
 * come back as text in `why`, with a null pointer or Attempt::Failed. There is no release method:
 * the lock lasts as long as the object that holds the descriptor.
 */
#include "queryapi/changes/applicationcommitlock.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <sys/file.h>

namespace varentek::lvx::lvxqueryapi {

namespace {

// One hook for the whole process, built on first use; the setter and announceWait reach the same
// object through this reference.
std::function<void()> &waitHook()
{
    static std::function<void()> hook;
    return hook;
}

QString translated(const char *text)
{
    return QCoreApplication::translate("ApplicationCommitLock", text);
}

} // namespace

ApplicationCommitLock::~ApplicationCommitLock() = default; // the descriptor's close lets the lock go

QByteArray ApplicationCommitLock::fileName()
{
    return QByteArrayLiteral(".lvx-commit.lock");
}

// The object exists before its file is open because failure() needs m_folder for its message.
std::unique_ptr<ApplicationCommitLock> ApplicationCommitLock::ofApplication(const QString &applicationFolder,
                                                                           QString &why)
{
    const QString folder = QDir::cleanPath(QDir(applicationFolder).absolutePath());
    std::unique_ptr<ApplicationCommitLock> lock(new ApplicationCommitLock(folder, TreeFile()));
    TreeResult opened;
    const OutsideTree application = OutsideTree::open(folder, &opened);
    if (application.isOpen())
        lock->m_file = application.openLockFile(fileName(), &opened);
    // One test for both steps: `opened` tells of the folder or, where that opened, of the lock
    // file.
    if (!lock->m_file.isOpen()) {
        why = lock->failure(opened.describe());
        return nullptr;
    }
    return lock;
}

ApplicationCommitLock::Attempt ApplicationCommitLock::tryTake(QString &why)
{
    if (m_held)
        return Attempt::Taken;
    int result;
    // A signal that interrupts flock is no answer, so the call is repeated.
    do {
        result = ::flock(m_file.descriptor(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_held = true;
        return Attempt::Taken;
    }
    if (errno == EWOULDBLOCK)
        return Attempt::Busy;
    why = failure(QString::fromLocal8Bit(std::strerror(errno)));
    return Attempt::Failed;
}

// Whole seconds, cut off: a limit of 1500 ms reads as 1.
QString ApplicationCommitLock::timeoutText(std::chrono::milliseconds limit) const
{
    return translated("Another commit on the application %1 did not end within %2 seconds; try again once it "
                      "has ended.")
        .arg(m_folder, QString::number(std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
}

QString ApplicationCommitLock::failure(const QString &cause) const
{
    return translated("Cannot take the commit lock of the application %1: %2").arg(m_folder, cause);
}

void ApplicationCommitLock::announceWait()
{
    if (const std::function<void()> &hook = waitHook())
        hook();
}

std::unique_ptr<ApplicationCommitLock> ApplicationCommitLock::take(const QString &applicationFolder,
                                                                   std::chrono::milliseconds limit,
                                                                   const std::function<void()> &waiting,
                                                                   QString &why)
{
    std::unique_ptr<ApplicationCommitLock> lock = ofApplication(applicationFolder, why);
    if (!lock)
        return nullptr;
    Attempt attempt = lock->tryTake(why);
    // The limit counts from after `waiting` returns. With a limit of 0 a busy lock times out
    // without any sleep.
    if (attempt == Attempt::Busy) {
        announceWait();
        if (waiting)
            waiting();
    }
    // flock has no timed wait: it is asked again, less often as the wait goes on.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The pauses run 5, 10, 20, 40, 80, 160 and then 200 ms.
    std::chrono::milliseconds pause(5);
    while (attempt == Attempt::Busy) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            why = lock->timeoutText(limit);
            return nullptr;
        }
        // Cut to the time left: with 30 ms to go, a pause of 80 sleeps 30, and one last try
        // follows before the deadline is looked at again.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(200));
        attempt = lock->tryTake(why);
    }
    return attempt == Attempt::Taken ? std::move(lock) : nullptr;
}

void ApplicationCommitLock::setWaitHookForTesting(std::function<void()> hook)
{
    waitHook() = std::move(hook);
}

} // namespace varentek::lvx::lvxqueryapi
