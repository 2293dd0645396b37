#include "server_client/processliveness.h"

#include "queryapi/tools/processgroup.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_set>

namespace norda::config_hw::client {

namespace {

// The state letter of the process, or 0 when it cannot be read.
char processState(pid_t pid)
{
    const auto stat = varentek::lvx::lvxqueryapi::readProcessStat(pid);
    return stat ? stat->state : 0;
}

class StartedChildren {
public:
    void add(pid_t pid)
    {
        std::lock_guard lock(mutex_);
        children_.insert(pid);
    }

    // Reaps the child if it is one of ours; forgets it either way.
    void reapIfOurs(pid_t pid)
    {
        std::lock_guard lock(mutex_);
        if (children_.erase(pid) != 0)
            ::waitpid(pid, nullptr, WNOHANG);
    }

    // Reaps every one of ours that has ended, so that a server that ended
    // while nobody asked about it (its design closed, or given up on after a
    // time-out) does not stay a zombie for the rest of our run.
    void reapEnded()
    {
        std::lock_guard lock(mutex_);
        for (auto child = children_.begin(); child != children_.end();) {
            const pid_t reaped = ::waitpid(*child, nullptr, WNOHANG);
            if (reaped == *child || (reaped < 0 && errno == ECHILD))
                child = children_.erase(child);
            else
                ++child;
        }
    }

private:
    std::mutex mutex_;
    std::unordered_set<pid_t> children_;
};

StartedChildren& startedChildren()
{
    static StartedChildren children;
    return children;
}

} // namespace

bool isProcessRunning(std::uint32_t pid)
{
    startedChildren().reapEnded();
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX))
        return false;
    const auto processId = static_cast<pid_t>(pid);
    // The state first: a process that ends and is reaped between two looks
    // must not read as running because the second look found nothing.
    const char state = processState(processId);
    if (state == 'Z' || state == 'X') {
        startedChildren().reapIfOurs(processId);
        return false;
    }
    if (state != 0)
        return true;
    // No state to read (no /proc here, or the process is gone): the signal
    // check decides.
    return ::kill(processId, 0) == 0 || errno == EPERM;
}

void reapWhenEnded(std::uint32_t pid)
{
    startedChildren().reapEnded();
    if (pid != 0 && pid <= static_cast<std::uint32_t>(INT_MAX))
        startedChildren().add(static_cast<pid_t>(pid));
}

std::optional<uid_t> processOwner(std::uint32_t pid)
{
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX))
        return std::nullopt;
    struct stat status {};
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &status) != 0)
        return std::nullopt;
    return status.st_uid;
}

namespace {
// The system keeps a process's name in 16 bytes with the terminating zero.
constexpr std::size_t processNameLength = 15;
} // namespace

std::optional<std::string> processProgramName(std::uint32_t pid)
{
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX))
        return std::nullopt;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm", std::ios::binary);
    std::string name;
    if (!comm || !std::getline(comm, name) || name.empty())
        return std::nullopt;
    return name;
}

bool isProgramName(const std::string& processName, const std::filesystem::path& program)
{
    return processName == program.filename().string().substr(0, processNameLength);
}

} // namespace norda::config_hw::client
