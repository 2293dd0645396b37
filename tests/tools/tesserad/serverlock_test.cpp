// The server's side of the design lock: which existing locks it respects,
// and that it writes and removes only its own.
#include "server_client/lockfile.h"
#include "tests/tools/tesserad/deadprocess.h"
#include "tools/tesserad/serverlock.h"


#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace lvx::standin {
namespace {

namespace client = norda::config_hw::client;

using test_support::deadProcessId;

// Replaces whatever the file held. The temporary stream is closed at the end of the statement, so
// the text is in the file before the caller goes on.
void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A missing file reads as an empty string, so comparing the result with a lock's text also fails
// when the lock has been removed.
std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Only host and process id vary between these locks, since the tests tell a stale lock from a held
// one by them; the pipe differs from the "my-pipe" the tests claim with.
std::string lockText(const std::string& host, std::uint32_t pid)
{
    return client::writeLockFileText(host, pid, "other-pipe", {}, "someone");
}

// Each test gets its own fixture object and so a fresh folder, which holds no lock until the test
// writes or claims one.
class ServerLockTest : public ::testing::Test
{
protected:
    std::filesystem::path lockPath() const { return m_dir.filePath("app.norda.lock").toStdString(); }
    QTemporaryDir m_dir;
};

TEST_F(ServerLockTest, RespectsEveryLockButAStaleOne)
{
    const std::string host = client::localHostName();
    struct Case
    {
        const char* name;
        std::optional<std::string> text;
        bool held;
    };
    // The parent process serves as a live owner other than this process. A process id from another
    // host says nothing about processes here, so that lock counts as held, and so does text that
    // names no complete owner.
    const Case cases[] = {
        {"no lock", std::nullopt, false},
        {"live process of this host", lockText(host, static_cast<std::uint32_t>(::getppid())), true},
        {"dead process of this host", lockText(host, deadProcessId()), false},
        {"another host", lockText("other-host.invalid", 1), true},
        {"unreadable", "PID=1\n", true},
        {"empty", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's lock; removing a missing file is no error, so the first case
        // passes through too.
        std::filesystem::remove(lockPath());
        // No text means no file at all, whereas the empty string still creates an empty lock file,
        // which must count as held.
        if (c.text)
            writeText(lockPath(), *c.text);
        EXPECT_EQ(ServerLock::heldByAnother(lockPath()), c.held);
    }
}

TEST_F(ServerLockTest, ClaimWritesTheWholeLockAndReplacesOnlyAStaleOne)
{
    // Starting from a dead process's lock makes the claim replace a file instead of merely
    // creating one.
    writeText(lockPath(), lockText(client::localHostName(), deadProcessId()));
    ServerLock lock(lockPath(), "my-pipe", {"/libs/a"});
    QString error;
    ASSERT_EQ(lock.claim(&error), ServerLock::Claim::Claimed) << error.toStdString();
    // Read straight after the claim with a zero duration, so the lock has to be complete by the
    // time claim() returns.
    const auto written = client::readLockFile(lockPath(), std::chrono::milliseconds(0));
    ASSERT_TRUE(written);
    EXPECT_EQ(written.value().pid, static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(written.value().pipe, "my-pipe");
    EXPECT_EQ(written.value().libraries, std::vector<std::filesystem::path>{"/libs/a"});
    EXPECT_TRUE(written.value().isSameHost());
    // Other users read it, so that they are told who holds the design.
    EXPECT_EQ(std::filesystem::status(lockPath()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write
                  | std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    // Nothing is left beside the lock.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path().toStdString()),
                            std::filesystem::directory_iterator()),
              1);

    lock.release();
    EXPECT_FALSE(std::filesystem::exists(lockPath()));
}

TEST_F(ServerLockTest, ALiveLockIsNeitherTakenNorRemoved)
{
    const std::string live = lockText("other-host.invalid", 1);
    writeText(lockPath(), live);
    ServerLock lock(lockPath(), "my-pipe", {});
    QString error;
    EXPECT_EQ(lock.claim(&error), ServerLock::Claim::HeldByAnother);
    // Releasing after a failed claim must do nothing, although this object was given the same
    // path.
    lock.release();
    EXPECT_EQ(readText(lockPath()), live);
}

TEST_F(ServerLockTest, ReleaseLeavesALockThatNoLongerNamesThisServer)
{
    ServerLock lock(lockPath(), "my-pipe", {});
    QString error;
    ASSERT_EQ(lock.claim(&error), ServerLock::Claim::Claimed) << error.toStdString();
    // Someone removed our lock and another server took the design.
    const std::string other = lockText("other-host.invalid", 1);
    // Overwriting the claimed lock stands in for the removal and the new claim, so release() has
    // to go by what the file says now, not by its own earlier success.
    writeText(lockPath(), other);
    lock.release();
    EXPECT_EQ(readText(lockPath()), other);
}

} // namespace
} // namespace lvx::standin
