#include "server_client/serverconnection.h"

#include "protocol/ConfiguratorServerThrift.h"
#include "protocol/checkedprotocol.h"
#include "protocol/replymemory.h"
#include "queryapi/nativepath.h"
#include "queryapi/outsidetree.h"
#include "server_client/designsavenames.h"
#include "server_client/pipepath.h"
#include "server_client/pipesocket.h"
#include "server_client/processliveness.h"
#include "server_client/serverlocator.h"
#include "server_client/timing.h"

#include <boost/format.hpp>

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TTransportException.h>

#include <algorithm>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace norda::config_hw::client {

namespace fs = std::filesystem;
using apache::thrift::TApplicationException;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::transport::TBufferedTransport;
using apache::thrift::transport::TTransportException;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto retryPause = std::chrono::milliseconds(10);

// Sleeps until the next attempt to connect; false, at once, when the
// deadline has passed and there is none.
bool pauseBeforeRetry(Clock::time_point deadline)
{
    const auto now = Clock::now();
    if (now >= deadline)
        return false;
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    std::this_thread::sleep_for(std::min(remaining, retryPause));
    return true;
}

// Whether the process ends before the deadline, looked at between pauses.
bool endsBefore(std::uint32_t pid, Clock::time_point deadline)
{
    while (isProcessRunning(pid)) {
        if (!pauseBeforeRetry(deadline))
            return false;
    }
    return true;
}

std::string pipeQueueFullText(const PipeQueueFull& lastRefusal, std::chrono::milliseconds waited)
{
    return std::string(lastRefusal.what()) + " It stayed full for " + std::to_string(waited.count())
           + " ms: the configuration server accepts no connection.";
}

// Nothing listens on a file, folder or FIFO, and nothing will: waiting
// would only end at the time-out.
std::string pipeOfNoSocketText(const fs::path& socketPath, const std::string& kind)
{
    return "The pipe " + socketPath.string() + " is " + kind
           + ", not a socket: no configuration server listens on it.";
}

std::string libraryMismatchMessage(const std::vector<fs::path>& requested, const std::vector<fs::path>& existing)
{
    std::ostringstream message;
    message << "Requested library paths:";
    for (const auto& path : requested)
        message << "\n   " << path.string();
    message << "\nExisting library paths:";
    for (const auto& path : existing)
        message << "\n   " << path.string();
    return message.str();
}

// The lock stands beside the design, in the user's tree: it goes through the
// tree layer, from a handle of its folder, and whatever stands at its name is
// never followed. False when nothing was there to remove.
bool removeLockFile(const fs::path& lockPath)
{
    using varentek::lvx::lvxqueryapi::OutsideTree;
    using varentek::lvx::lvxqueryapi::TreeEntryType;
    const OutsideTree folder = OutsideTree::open(varentek::lvx::lvxqueryapi::fromNativePath(lockPath.parent_path()));
    const QByteArray name = QByteArray::fromStdString(lockPath.filename().native());
    return folder.isOpen() && folder.type(name) != TreeEntryType::Missing && folder.remove(name).ok();
}

// Starts a server for the design and joins it through the lock it writes.
ServerConnectionResult launchAndJoin(const std::string& clientDisplayName, const fs::path& serverExe, int apiVersion,
                                     const fs::path& designPath, const std::vector<fs::path>& libraryPaths,
                                     bool create, const std::vector<std::string>& partNumbers,
                                     const ConnectOptions& options)
{
    auto lock = launchServer(serverExe, designPath, create, partNumbers, options.launch, options.launchWaits);
    if (!lock)
        return lock.error();
    return connectWithLockFile(lock.value(), clientDisplayName, apiVersion, designPath, libraryPaths, options.connect,
                               options.serverUid, options.call);
}

bool isClientError(const HardwareConfigClientError& error)
{
    return error.code.category() == hardwareConfigClientCategory();
}

// The join failed because the server has ended, not because it refused us.
bool serverEndedBeforeJoin(const ServerConnectionResult& result, const ServerLockFile& lock)
{
    return !result && result.error().code == std::errc::connection_refused && !isProcessRunning(lock.pid);
}

// A lock of ours whose process lives and whose pipe is not where our
// servers listen.
bool lockPipeIsMissing(const ServerLockFile& lock)
{
    if (!lock.isSameHost() || lock.isOtherUser() || !isProcessRunning(lock.pid))
        return false;
    const auto socketPath = pipeSocketPath(lock.pipe);
    std::error_code error;
    return socketPath && fs::symlink_status(socketPath.value(), error).type() == fs::file_type::not_found;
}

// A lock of ours whose process lives but on whose pipe nobody listens: the
// socket is there and refuses connections. A server listens before it writes
// its lock and until it has removed it, so the server that wrote this one has
// ended, killed outright, and its number was given to another process,
// another design's server as well as any other program. Waiting for the pipe
// would only end at the time-out.
bool lockPipeRefuses(const ServerLockFile& lock)
{
    if (!lock.isSameHost() || lock.isOtherUser() || !isProcessRunning(lock.pid))
        return false;
    const auto socketPath = pipeSocketPath(lock.pipe);
    return socketPath && abandonedPipeSocketAt(socketPath.value()).has_value();
}

// A process of ours that the lock names but that runs another program, and
// the lock's pipe is not there: its number was used again after the server
// that wrote the lock died.
bool lockNamesNoServer(const ServerLockFile& lock, const fs::path& serverExe)
{
    if (!lockPipeIsMissing(lock))
        return false;
    const std::optional<std::string> program = processProgramName(lock.pid);
    return program && !isProgramName(*program, resolveExecutable(serverExe));
}

// (The category of these errors says to remove the lock.)
HardwareConfigClientError lockWhosePipeRefuses(const ServerLockFile& lock)
{
    return HardwareConfigClientError {
        HardwareConfigClientErrc::STALE_LOCK_FILE,
        (boost::format("Process %1% named by \"%2%\" is running, but its pipe \"%3%\" refuses connections: nothing "
                       "listens on it, so the configuration server that wrote the lock has ended.")
         % lock.pid % lock.path.string() % lock.pipe)
            .str(),
        lock.path.string()};
}

HardwareConfigClientError lockOfNoServer(const ServerLockFile& lock)
{
    return HardwareConfigClientError {
        HardwareConfigClientErrc::STALE_LOCK_FILE,
        (boost::format("Process %1% named by \"%2%\" is running but is no configuration server: its pipe \"%3%\" "
                       "is missing.")
         % lock.pid % lock.path.string() % lock.pipe)
            .str(),
        lock.path.string()};
}

// The lock's process runs the server program, so it was waited for as a
// server on its way to open its pipe; the wait is over and the pipe is not
// there. It may be the server of another design that was given the number
// of the one that wrote the lock.
HardwareConfigClientError lockWhosePipeNeverOpened(const ServerLockFile& lock, std::chrono::milliseconds waited)
{
    return HardwareConfigClientError {
        HardwareConfigClientErrc::STALE_LOCK_FILE,
        (boost::format("Process %1% named by \"%2%\" runs the configuration server's program but did not open its "
                       "pipe \"%3%\" within %4% ms; if no configuration server of yours holds this design, the "
                       "lock is left over.")
         % lock.pid % lock.path.string() % lock.pipe % waited.count())
            .str(),
        lock.path.string()};
}

// A lock beside a design leads to the server of another design when it was
// copied (with a project folder, while that server ran) or linked from
// there: joined, that server would build, save and generate the other
// design in this one's place. The server names the file it holds.
std::optional<HardwareConfigClientError> lockOfAnotherDesign(rpcapi::ConfiguratorServerThriftIf& server,
                                                             const ServerLockFile& lock, const fs::path& design)
{
    std::string held;
    try {
        server.filename(held);
    } catch (const apache::thrift::TException& exception) {
        return HardwareConfigClientError {std::errc::connection_refused, exception.what(), lock.pipe};
    }
    if (samePath(held, design))
        return std::nullopt;
    return HardwareConfigClientError {
        HardwareConfigClientErrc::STALE_LOCK_FILE,
        (boost::format("The configuration server (process %1%) named by \"%2%\" holds \"%3%\", not this design: "
                       "the lock was copied or linked from there.")
         % lock.pid % lock.path.string() % held)
            .str(),
        lock.path.string()};
}

} // namespace

void connectByToolsDir(ServerConnectionResult& result, const std::string& clientDisplayName, const fs::path& toolsDir,
                       int apiVersion, const fs::path& designPath, const std::vector<fs::path>& libraryPaths,
                       bool create, const std::vector<std::string>& partNumbers,
                       IHardwareConfigClientUserPrompts* prompts, const ConnectOptions& options)
{
    std::error_code error;
    if (!fs::is_directory(toolsDir, error) || error) {
        result = HardwareConfigClientError {HardwareConfigClientErrc::TOOLS_DIR_NOT_FOUND, {}, toolsDir.string()};
        return;
    }
    auto serverExe = locateServer(toolsDir);
    if (!serverExe) {
        result = serverExe.error();
        return;
    }
    connectByServerPath(result, clientDisplayName, serverExe.value(), apiVersion, designPath, libraryPaths, create,
                        partNumbers, prompts, options);
}

void connectByServerPath(ServerConnectionResult& result, const std::string& clientDisplayName,
                         const fs::path& serverExe, int apiVersion, const fs::path& designPath,
                         const std::vector<fs::path>& libraryPaths, bool create,
                         const std::vector<std::string>& partNumbers, IHardwareConfigClientUserPrompts* prompts,
                         const ConnectOptions& options)
{
    std::error_code error;
    if (!fs::is_regular_file(serverExe, error) || error) {
        result = HardwareConfigClientError {HardwareConfigClientErrc::SERVER_NOT_FOUND, {}, serverExe.string()};
        return;
    }

    // A failed query reads as file_type::none: neither absent nor a file.
    // Creating refuses any entry, a link that leads nowhere included: the new
    // design would be written through it.
    const fs::file_status designStatus = create ? fs::symlink_status(designPath, error) : fs::status(designPath, error);
    if (create && designStatus.type() != fs::file_type::not_found) {
        result = HardwareConfigClientError {HardwareConfigClientErrc::DESIGN_FILE_EXISTS, {}, designPath.string()};
        return;
    }
    // A design a save that did not finish left only hidden beside its name
    // goes to the server, which puts it back or refuses naming what stands.
    const bool leftHiddenBySave =
        designStatus.type() == fs::file_type::not_found && !designCopiesLeftBySaves(designPath).empty();
    if (!create && !fs::is_regular_file(designStatus) && !leftHiddenBySave) {
        result = HardwareConfigClientError {HardwareConfigClientErrc::DESIGN_FILE_NOT_FOUND, {}, designPath.string()};
        return;
    }
    // The server and its lock belong to the file, not to the path that
    // happens to reach it.
    const auto heldDesign = canonicalDesignPath(designPath);
    if (!heldDesign) {
        result = heldDesign.error();
        return;
    }

    const auto launch = [&] {
        result = launchAndJoin(clientDisplayName, serverExe, apiVersion, heldDesign.value(), libraryPaths, create,
                               partNumbers, options);
    };

    // A new design has no server yet: a lock file next to it is not looked at.
    const fs::path lockPath = designLockFilePath(heldDesign.value());
    const fs::file_status lockStatus = fs::status(lockPath, error);
    if (create || error || lockStatus.type() == fs::file_type::not_found) {
        launch();
        return;
    }
    if (std::optional<HardwareConfigClientError> unusable = unusableLockPath(lockPath)) {
        result = *std::move(unusable);
        return;
    }

    auto read = readLockFile(lockPath, std::chrono::milliseconds(0));
    if (!read) {
        if (read.error().code == std::errc::no_such_file_or_directory) {
            launch(); // its server ended since we looked
            return;
        }
        result = isClientError(read.error()) ? read.error() : unreadableLockFile(lockPath, read.error().code);
        return;
    }
    const ServerLockFile& lock = read.value();

    if (lock.isStale()) {
        // A server killed outright leaves its socket behind as well as its lock.
        removeStalePipeSocket(lock.pipe);
        if (removeLockFile(lockPath)) {
            launch();
        } else {
            result = HardwareConfigClientError {HardwareConfigClientErrc::STALE_LOCK_FILE,
                                                (boost::format("Process %1% is not running") % lock.pid).str(),
                                                lockPath.string()};
        }
        return;
    }

    if (!lock.isSameHost()) {
        if (!prompts || !prompts->confirmDeleteForeignLock(lock.hostname, lock.username)) {
            result = HardwareConfigClientError {HardwareConfigClientErrc::LOCK_REMOVAL_DECLINED,
                                                "The file is locked by another host and user elected not to "
                                                "delete it"};
            return;
        }
        if (removeLockFile(lockPath)) {
            launch();
            return;
        }
        // Not removed: joining below refuses the foreign host.
    }

    if (lockPipeRefuses(lock)) {
        result = lockWhosePipeRefuses(lock);
        return;
    }
    if (lockNamesNoServer(lock, serverExe)) {
        result = lockOfNoServer(lock);
        return;
    }
    const Clock::time_point joinDeadline = Clock::now() + options.connect;
    result = connectWithLockFile(lock, clientDisplayName, apiVersion, designPath, libraryPaths, options.connect,
                                 options.serverUid, options.call);
    // A server ends by itself once it has had no client for a while. One that
    // did so between our reading its lock and our connecting has left the
    // design free: start one of our own, as if its lock had not been there.
    if (serverEndedBeforeJoin(result, lock)) {
        launch();
        return;
    }
    if (!result) {
        if (result.error().code == std::errc::connection_refused && lockPipeIsMissing(lock)) {
            // A server removes its pipe, then its lock, and ends: one that
            // closed our connection as its pipe went is on its way out, and
            // the design is free once it has ended. One still running at the
            // join's deadline took the number of the server that wrote the lock.
            if (endsBefore(lock.pid, joinDeadline)) {
                launch();
                return;
            }
            result = lockWhosePipeNeverOpened(lock, options.connect);
        }
        return;
    }
    if (auto other = lockOfAnotherDesign(*result.value(), lock, heldDesign.value()))
        result = *std::move(other);
}

ServerConnectionResult connectWithLockFile(const ServerLockFile& lock, const std::string& clientDisplayName,
                                           int apiVersion, const fs::path& designPath,
                                           const std::vector<fs::path>& libraryPaths, std::chrono::milliseconds timeout,
                                           uid_t serverUid, std::chrono::milliseconds callLimit)
{
    if (!lock.isSameHost())
        return HardwareConfigClientError {HardwareConfigClientErrc::LOCKED_BY_OTHER_HOST,
                                          (boost::format("The file is locked by \"%1%\"") % lock.hostname).str(),
                                          lock.path.string()};
    // Another user's server listens in that user's own pipe folder, never
    // in ours: waiting for its pipe would only end at the time-out.
    if (lock.isOtherUser())
        return HardwareConfigClientError {
            HardwareConfigClientErrc::LOCKED_BY_OTHER_USER,
            (boost::format("The file is locked by user \"%1%\" on \"%2%\"") % lock.username % lock.hostname).str(),
            lock.path.string()};
    if (!libraryPaths.empty() && !lock.libraries.empty() && !lock.librariesMatch(libraryPaths))
        return HardwareConfigClientError {HardwareConfigClientErrc::LIBRARY_PATHS_DIFFER,
                                          libraryMismatchMessage(libraryPaths, lock.libraries), lock.path.string()};
    return connectPipe(lock.pipe, lock.pid, apiVersion, clientDisplayName, designPath, timeout, serverUid, callLimit);
}

// Replies run to megabytes (a design's snapshot): read them in large pieces,
// not in one wait and one system call per half kilobyte.
constexpr std::uint32_t kReplyReadBufferBytes = 64 * 1024;
constexpr std::uint32_t kRequestWriteBufferBytes = 512;

ServerConnectionResult connectPipe(const std::string& pipeName, std::uint32_t serverPid, int apiVersion,
                                   const std::string& clientDisplayName, const fs::path& designPath,
                                   std::chrono::milliseconds timeout, uid_t serverUid,
                                   std::chrono::milliseconds callLimit)
{
    rpcapi::keepReplyMemory(); // before the first reply: replies run to megabytes
    const Clock::time_point deadline = Clock::now() + timeout;
    Stopwatch stopwatch;
    const auto refused = [&](std::string message) {
        return HardwareConfigClientError {std::errc::connection_refused, std::move(message), pipeName};
    };

    for (;;) {
        if (!isProcessRunning(serverPid))
            return refused("tesserad exited without accepting a connection.");

        // The pipe name comes from the lock file: a name that does not map
        // to our own socket folder is refused, not tried.
        auto socketPath = pipeSocketPath(pipeName);
        if (!socketPath)
            return refused(socketPath.error().message);
        if (const std::optional<std::string> kind = nonSocketEntryAt(socketPath.value()))
            return refused(pipeOfNoSocketText(socketPath.value(), *kind));

        try {
            auto transport = std::make_shared<TBufferedTransport>(
                std::make_shared<PipeSocket>(socketPath.value(), serverUid, callLimit), kReplyReadBufferBytes,
                kRequestWriteBufferBytes);
            transport->open();
            ServerConnection client = std::make_shared<rpcapi::ConfiguratorServerThriftClient>(
                std::make_shared<rpcapi::CheckedBinaryProtocol>(transport));
            logTiming("connect to tesserad", stopwatch);
            stopwatch.restart();

            rpcapi::Response response;
            client->initialize(response, apiVersion, clientDisplayName, static_cast<std::int32_t>(::getpid()));
            logTiming("initialize tesserad connection", stopwatch);
            if (response.type != rpcapi::ResponseType::OK)
                return HardwareConfigClientError {HardwareConfigClientErrc::INITIALIZE_FAILED, response.message,
                                                  designPath.string()};
            return client;
        } catch (const PipeQueueFull& exception) {
            if (!pauseBeforeRetry(deadline))
                return refused(pipeQueueFullText(exception, timeout));
        } catch (const TTransportException& exception) {
            if (exception.getType() != TTransportException::NOT_OPEN || !pauseBeforeRetry(deadline))
                return refused(exception.what());
        } catch (const TProtocolException& exception) {
            return refused(exception.what());
        } catch (const TApplicationException& exception) {
            // The server answered initialize with a failure of its own.
            return HardwareConfigClientError {HardwareConfigClientErrc::INITIALIZE_FAILED, exception.what(),
                                              designPath.string()};
        }
    }
}

} // namespace norda::config_hw::client
