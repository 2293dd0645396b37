#include "server_client/processliveness.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace norda::config_hw::client {

namespace {

// The state letter of /proc/<pid>/stat, or 0 when it cannot be read. The
// command name in brackets may hold blanks and brackets itself, so the state
// follows the last ')'.
char processState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return 0;
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size())
        return 0;
    return line[close + 2];
}

} // namespace

bool isProcessRunning(std::uint32_t pid)
{
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX))
        return false;
    const auto processId = static_cast<pid_t>(pid);
    if (::kill(processId, 0) != 0 && errno != EPERM)
        return false;
    const char state = processState(processId);
    if (state == 'Z' || state == 'X') {
        int status = 0;
        ::waitpid(processId, &status, WNOHANG); // reaps it when it is ours; harmless otherwise
        return false;
    }
    return true;
}

} // namespace norda::config_hw::client
