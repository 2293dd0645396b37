#pragma once

#include "queryapi/outsidetree.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace varentek::lvx::lvxqueryapi {

// The one commit of an application's boards and its projects' libraries that
// may run at a time, across processes (a graphical host and the command line
// on one application) and within one: an exclusive flock on a lock file in
// the application folder, on a descriptor of its own. The system lets it go
// when the holder dies, so a killed commit never keeps the next one out; the
// descriptor is not inherited by the tools a commit starts.
class ApplicationCommitLock
{
public:
    enum class Attempt { Taken, Busy, Failed };

    ~ApplicationCommitLock();
    ApplicationCommitLock(const ApplicationCommitLock &) = delete;
    ApplicationCommitLock &operator=(const ApplicationCommitLock &) = delete;

    // The lock file's name in the application folder.
    static QByteArray fileName();

    // The lock file of the application at `applicationFolder`, open (made
    // where missing) and not yet taken; null with the reason (naming the
    // folder) in `why` when it cannot be opened.
    static std::unique_ptr<ApplicationCommitLock> ofApplication(const QString &applicationFolder, QString &why);
    // One try without waiting: held from Taken on; Busy while another
    // descriptor holds it (another process, or another commit of this one);
    // Failed with the reason in `why`.
    Attempt tryTake(QString &why);
    bool isHeld() const { return m_held; }
    // Why a wait of `limit` ended without the lock.
    QString timeoutText(std::chrono::milliseconds limit) const;
    // For a wait that starts: calls the hook of setWaitHookForTesting.
    static void announceWait();

    // Opens and takes the lock, blocking the calling thread: while another
    // holds it, calls `waiting` once and waits for it up to `limit`; then,
    // or when the lock file cannot be opened, null with the reason (naming
    // the folder) in `why`.
    static std::unique_ptr<ApplicationCommitLock> take(const QString &applicationFolder,
                                                       std::chrono::milliseconds limit,
                                                       const std::function<void()> &waiting, QString &why);

    // Called as a wait starts, before `waiting`; for tests that go on once
    // a commit waits. An empty hook: none.
    static void setWaitHookForTesting(std::function<void()> hook);

private:
    ApplicationCommitLock(QString folder, TreeFile file) : m_folder(std::move(folder)), m_file(std::move(file)) {}
    QString failure(const QString &cause) const;

    QString m_folder;
    TreeFile m_file;
    bool m_held = false;
};

} // namespace varentek::lvx::lvxqueryapi
