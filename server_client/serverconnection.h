#pragma once

#include "server_client/calllimit.h"
#include "server_client/clienterror.h"
#include "server_client/lockfile.h"
#include "server_client/serverlauncher.h"
#include "server_client/userprompts.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace norda::config_hw::rpcapi {
class ConfiguratorServerThriftIf;
}

namespace norda::config_hw::client {

// The initialised service client. Releasing the last owner closes the
// connection; the server keeps running.
using ServerConnection = std::shared_ptr<rpcapi::ConfiguratorServerThriftIf>;
using ServerConnectionResult = HardwareConfigClientResult<ServerConnection>;

// How long a connection may take and whose server it may be; tests change them.
struct ConnectOptions {
    std::chrono::milliseconds connect {60000}; // until the server's pipe accepts
    std::chrono::milliseconds launch {60000};  // until a started server's lock file is there
    LaunchWaits launchWaits {};
    uid_t serverUid = ::geteuid(); // the user the server's end of the pipe must run as
    std::chrono::milliseconds call = serverCallLimit(); // for one whole call, request and reply
};

// Opens (or, with create, creates) a design by joining the server that holds
// it or starting one found in the tools directory, then initialises the
// connection. A server that ends while we join it (its idle time ran out)
// is replaced by one we start. A lock whose live process has no pipe where
// our servers listen is named with what to do: at once when the process
// runs another program, once the wait for the pipe is over when it runs the
// server's; so is one whose server holds another file (the lock was copied
// or linked from there). Blocks the calling thread until connected or
// failed.
void connectByToolsDir(ServerConnectionResult& result, const std::string& clientDisplayName,
                       const std::filesystem::path& toolsDir, int apiVersion, const std::filesystem::path& designPath,
                       const std::vector<std::filesystem::path>& libraryPaths, bool create,
                       const std::vector<std::string>& partNumbers, IHardwareConfigClientUserPrompts* prompts,
                       const ConnectOptions& options = {});

// As connectByToolsDir with the server executable given.
void connectByServerPath(ServerConnectionResult& result, const std::string& clientDisplayName,
                         const std::filesystem::path& serverExe, int apiVersion,
                         const std::filesystem::path& designPath,
                         const std::vector<std::filesystem::path>& libraryPaths, bool create,
                         const std::vector<std::string>& partNumbers, IHardwareConfigClientUserPrompts* prompts,
                         const ConnectOptions& options = {});

// Joins the server that a lock record names, if its host and libraries allow.
ServerConnectionResult connectWithLockFile(const ServerLockFile& lock, const std::string& clientDisplayName,
                                           int apiVersion, const std::filesystem::path& designPath,
                                           const std::vector<std::filesystem::path>& libraryPaths,
                                           std::chrono::milliseconds timeout, uid_t serverUid = ::geteuid(),
                                           std::chrono::milliseconds callLimit = serverCallLimit());

// Connects to the pipe, retrying about every 10 ms while the pipe is not
// there yet or its queue of connections is full and the server process
// lives, and calls initialize; never waits for the server to accept. A pipe
// that is no socket (a file, folder or FIFO) is refused at once, and so is
// one served by another user than serverUid. Every call on the
// connection, initialize included, fails with a transport error once it has
// not ended (request sent, whole reply read) within callLimit of its start.
// An initialize that the server answers with a failure, as a reply or as an
// application exception, gives INITIALIZE_FAILED with the server's text.
ServerConnectionResult connectPipe(const std::string& pipeName, std::uint32_t serverPid, int apiVersion,
                                   const std::string& clientDisplayName, const std::filesystem::path& designPath,
                                   std::chrono::milliseconds timeout, uid_t serverUid = ::geteuid(),
                                   std::chrono::milliseconds callLimit = serverCallLimit());

} // namespace norda::config_hw::client
