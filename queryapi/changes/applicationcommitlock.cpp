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

std::function<void()> &waitHook()
{
    static std::function<void()> hook;
    return hook;
}

// Whether the lock was taken; false with errno set otherwise.
bool tryLock(int descriptor)
{
    int result;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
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

std::unique_ptr<ApplicationCommitLock> ApplicationCommitLock::take(const QString &applicationFolder,
                                                                   std::chrono::milliseconds limit,
                                                                   const std::function<void()> &waiting,
                                                                   QString &why)
{
    const QString folder = QDir::cleanPath(QDir(applicationFolder).absolutePath());
    const auto failed = [&](const QString &cause) {
        why = translated("Cannot take the commit lock of the application %1: %2").arg(folder, cause);
        return nullptr;
    };
    TreeResult opened;
    const OutsideTree application = OutsideTree::open(folder, &opened);
    if (!application.isOpen())
        return failed(opened.describe());
    TreeFile file = application.openLockFile(fileName(), &opened);
    if (!file.isOpen())
        return failed(opened.describe());
    if (tryLock(file.descriptor()))
        return std::unique_ptr<ApplicationCommitLock>(new ApplicationCommitLock(std::move(file)));
    if (errno != EWOULDBLOCK)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));

    if (const std::function<void()> &hook = waitHook())
        hook();
    if (waiting)
        waiting();
    // flock has no timed wait: it is asked again, less often as the wait goes on.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::chrono::milliseconds pause(5);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(200));
        if (tryLock(file.descriptor()))
            return std::unique_ptr<ApplicationCommitLock>(new ApplicationCommitLock(std::move(file)));
        if (errno != EWOULDBLOCK)
            return failed(QString::fromLocal8Bit(std::strerror(errno)));
    }
    why = translated("Another commit on the application %1 did not end within %2 seconds; try again once it "
                     "has ended.")
              .arg(folder, QString::number(std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
    return nullptr;
}

void ApplicationCommitLock::setWaitHookForTesting(std::function<void()> hook)
{
    waitHook() = std::move(hook);
}

} // namespace varentek::lvx::lvxqueryapi
