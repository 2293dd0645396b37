/*
 * Claims a lock file for this process and gives it up again. A claim writes the full text to a
 * temporary file and hard-links it to the lock's name, which fails when the name is taken; a lock
 * judged stale is then removed and the link tried once more. Release acts only after a successful
 * claim, and only on a lock that still names this process and pipe.
 */
#include "tools/tesserad/serverlock.h"

#include "queryapi/nativepath.h"
#include "server_client/lockfile.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace lvx::standin {
namespace {

namespace client = norda::config_hw::client;

QString systemError(const char* what, const std::filesystem::path& path)
{
    // Reads errno, so it must be called before any cleanup that could change it.
    return QStringLiteral("Cannot %1 \"%2\": %3")
        .arg(QLatin1String(what), varentek::lvx::lvxqueryapi::fromNativePath(path), QString::fromLocal8Bit(std::strerror(errno)));
}

// A complete, private copy of the lock's text beside the lock, ready to be
// linked into place.
std::filesystem::path writeTemporaryLock(const std::filesystem::path& lockPath, const std::string& text,
                                         QString* error)
{
    // The temporary file shares the lock's folder because a hard link cannot cross file systems.
    std::string pattern = (lockPath.parent_path() / ("." + lockPath.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        *error = systemError("create a temporary file for", lockPath);
        return {};
    }
    // Readable by all, as other users' clients must learn who holds the
    // design; mkstemp makes it private.
    if (::fchmod(fd, 0644) != 0) {
        *error = systemError("make readable", pattern);
        ::close(fd);
        ::unlink(pattern.c_str());
        return {};
    }
    const char* data = text.data();
    std::size_t left = text.size();
    bool written = true;
    while (written && left > 0) {
        // A write may take only part of the text, so the loop moves on by what was taken and
        // retries after a signal.
        const ssize_t count = ::write(fd, data, left);
        if (count < 0 && errno == EINTR)
            continue;
        written = count > 0;
        if (written) {
            data += count;
            left -= static_cast<std::size_t>(count);
        }
    }
    // The text is flushed to disk before the lock's name can point to it.
    written = written && ::fsync(fd) == 0;
    if (!written)
        *error = systemError("write", pattern);
    ::close(fd);
    if (!written) {
        ::unlink(pattern.c_str());
        return {};
    }
    return pattern;
}

} // namespace

ServerLock::ServerLock(std::filesystem::path lockPath, std::string pipe, std::vector<std::filesystem::path> libraries)
    : m_lockPath(std::move(lockPath)), m_pipe(std::move(pipe)), m_libraries(std::move(libraries))
{
}

bool ServerLock::heldByAnother(const std::filesystem::path& lockPath)
{
    std::error_code error;
    // The link itself is looked at, so a dangling link counts as present, just as it makes link()
    // fail with EEXIST.
    if (!std::filesystem::exists(std::filesystem::symlink_status(lockPath, error)))
        return false;
    const auto lock = client::readLockFile(lockPath, std::chrono::milliseconds(0));
    // A lock that cannot be read counts as held, so claim() leaves it in place.
    if (!lock)
        return true;
    if (lock.value().isSameHost() && lock.value().pid == static_cast<std::uint32_t>(::getpid()))
        return false;
    return !lock.value().isStale();
}

ServerLock::Claim ServerLock::claim(QString* error)
{
    const std::string text = client::writeLockFileText(client::localHostName(), static_cast<std::uint32_t>(::getpid()),
                                                       m_pipe, m_libraries, client::localUserName());
    const std::filesystem::path temporary = writeTemporaryLock(m_lockPath, text, error);
    if (temporary.empty())
        return Claim::Failed;

    // This result stands, with no error text set, when a live lock is found or both rounds find
    // the name taken.
    Claim result = Claim::HeldByAnother;
    // Two rounds: the second follows the removal of a stale lock.
    for (int round = 0; round < 2; ++round) {
        if (::link(temporary.c_str(), m_lockPath.c_str()) == 0) {
            result = Claim::Claimed;
            break;
        }
        if (errno != EEXIST) {
            *error = systemError("write the lock file", m_lockPath);
            result = Claim::Failed;
            break;
        }
        if (heldByAnother(m_lockPath))
            break;
        ::unlink(m_lockPath.c_str());
    }
    ::unlink(temporary.c_str());
    m_claimed = result == Claim::Claimed;
    return result;
}

void ServerLock::release()
{
    if (!m_claimed)
        return;
    m_claimed = false;
    const auto lock = client::readLockFile(m_lockPath, std::chrono::milliseconds(0));
    // The pipe is compared as well as the process id, so a lock this process wrote for another
    // pipe stays.
    if (lock && lock.value().pid == static_cast<std::uint32_t>(::getpid()) && lock.value().pipe == m_pipe)
        ::unlink(m_lockPath.c_str());
}

} // namespace lvx::standin
