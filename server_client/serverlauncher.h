#pragma once

#include "server_client/clienterror.h"
#include "server_client/lockfile.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace norda::config_hw::client {

// Waits inside a launch other than the overall time-out; tests shorten them.
struct LaunchWaits {
    // How long each pass waits for the lock file to fill.
    std::chrono::milliseconds lockPass {1000};
    // After exit code 3 (another server holds the design): the one last read.
    std::chrono::milliseconds handOver {60000};
};

// The server's arguments: "--config <design>", and when creating
// "--create A,B" with the part numbers (invalid UTF-8 dropped).
std::vector<std::string> serverArguments(const std::filesystem::path& designPath, bool create,
                                         const std::vector<std::string>& partNumbers);

// Starts a server for the design (standard streams on /dev/null, a process
// group of its own) and waits, while watching it, until its lock file can be
// read; a lock file that was there before the start counts only once it has
// been written anew. The server is left running on its own once the lock is
// there or the time-out has passed; a server that ended is reaped.
HardwareConfigClientResult<ServerLockFile> launchServer(const std::filesystem::path& serverExe,
                                                        const std::filesystem::path& designPath, bool create,
                                                        const std::vector<std::string>& partNumbers,
                                                        std::chrono::milliseconds timeout,
                                                        const LaunchWaits& waits = {});

} // namespace norda::config_hw::client
