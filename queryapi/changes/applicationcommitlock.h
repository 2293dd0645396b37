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
// on one application): an exclusive flock on a lock file in the application
// folder, held for the life of the object. The system lets it go when the
// holder dies, so a killed commit never keeps the next one out; the
// descriptor is not inherited by the tools a commit starts.
class ApplicationCommitLock
{
public:
    ~ApplicationCommitLock();
    ApplicationCommitLock(const ApplicationCommitLock &) = delete;
    ApplicationCommitLock &operator=(const ApplicationCommitLock &) = delete;

    // The lock file's name in the application folder.
    static QByteArray fileName();

    // Takes the lock of the application at `applicationFolder`. While
    // another holds it, calls `waiting` once and waits for it up to
    // `limit`; then, or when the lock file cannot be opened, null with the
    // reason (naming the folder) in `why`.
    static std::unique_ptr<ApplicationCommitLock> take(const QString &applicationFolder,
                                                       std::chrono::milliseconds limit,
                                                       const std::function<void()> &waiting, QString &why);

    // Called as a wait starts, before `waiting`; for tests that go on once
    // a commit waits. An empty hook: none.
    static void setWaitHookForTesting(std::function<void()> hook);

private:
    explicit ApplicationCommitLock(TreeFile file) : m_file(std::move(file)) {}

    TreeFile m_file;
};

} // namespace varentek::lvx::lvxqueryapi
