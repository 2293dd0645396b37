#include "server_client/serverlauncher.h"

#include "server_client/childprocess.h"
#include "server_client/pipepath.h"
#include "server_client/processliveness.h"
#include "server_client/serverlocator.h"
#include "server_client/serverlog.h"
#include "server_client/timing.h"

#include <boost/format.hpp>
#include <boost/locale/encoding_utf.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

namespace norda::config_hw::client {

using Clock = std::chrono::steady_clock;
namespace {

std::string joinedPartNumbers(const std::vector<std::string>& partNumbers)
{
    std::string joined;
    for (const std::string& part : partNumbers) {
        if (!joined.empty())
            joined += ',';
        joined += part;
    }
    return boost::locale::conv::utf_to_utf<char>(joined, boost::locale::conv::skip);
}

// Identifies one version of a file: a rewrite or a replacement changes it.
struct FileStamp {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;

    bool operator==(const FileStamp& other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

std::optional<FileStamp> fileStamp(const std::filesystem::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileStamp {status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

// Leaves the server running on its own; it is reaped once seen ended.
void detach(StartedProgram& server)
{
    reapWhenEnded(server.pid());
    server.detach();
}

// Between two looks at a lock file that is not (yet) the new server's.
constexpr auto lockRetryPause = std::chrono::milliseconds(10);

// A lock whose name is longer than its folder allows cannot be written by
// any server.
std::optional<std::string> lockNameTooLong(const std::filesystem::path& lockPath)
{
    const std::filesystem::path folder = lockPath.parent_path().empty() ? "." : lockPath.parent_path();
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t longest = limit > 0 ? static_cast<std::size_t>(limit) : std::size_t(NAME_MAX);
    const std::string name = lockPath.filename().string();
    if (name.size() <= longest)
        return std::nullopt;
    return (boost::format("The design's lock file \"%1%\" would have a name of %2% bytes, longer than the %3% bytes "
                          "its folder allows: give the design a shorter name.")
            % name % name.size() % longest)
        .str();
}

// Why a server that ended before writing its lock did so, as its log says:
// its own streams are the null device.
std::string exitReason(int code, std::uint32_t pid, std::uint64_t logOffset)
{
    std::string reason = (boost::format("code %1%") % code).str();
    if (const std::optional<std::string> said = lastServerLogText(serverLogPath(), logOffset, pid))
        reason += ": " + *said;
    return reason;
}

} // namespace

std::vector<std::string> serverArguments(const std::filesystem::path& designPath, bool create,
                                         const std::vector<std::string>& partNumbers)
{
    std::vector<std::string> arguments {"--config", designPath.string()};
    if (create) {
        arguments.emplace_back("--create");
        arguments.push_back(joinedPartNumbers(partNumbers));
    }
    return arguments;
}

HardwareConfigClientResult<ServerLockFile> launchServer(const std::filesystem::path& serverExe,
                                                        const std::filesystem::path& designPath, bool create,
                                                        const std::vector<std::string>& partNumbers,
                                                        std::chrono::milliseconds timeout, const LaunchWaits& waits)
{
    Stopwatch stopwatch;
    const std::filesystem::path lockPath = designLockFilePath(designPath);
    const auto startFailed = [&](std::string message) {
        return HardwareConfigClientError {HardwareConfigClientErrc::SERVER_START_FAILED, std::move(message),
                                          serverExe.string()};
    };

    // What we can tell before the start is named at once: the server would
    // end with the reason in its log alone, or never write a lock to wait for.
    if (std::optional<std::string> tooLong = lockNameTooLong(lockPath))
        return startFailed(*std::move(tooLong));
    if (std::optional<HardwareConfigClientError> unusable = unusableLockPath(lockPath))
        return *std::move(unusable);
    if (std::optional<HardwareConfigClientError> noRoom = pipeSocketFolderWithoutRoom(pipeSocketFolderLocation()))
        return startFailed(std::move(noRoom->message));
    const std::optional<FileStamp> previousLock = fileStamp(lockPath);
    const std::uint64_t logOffset = serverLogSize(serverLogPath());
    auto started =
        StartedProgram::start(resolveExecutable(serverExe), serverArguments(designPath, create, partNumbers));
    if (!started)
        return startFailed(started.error().message);
    // Dropped while attached (an exception on the way out), it is killed: a
    // server we cannot follow must not hold the design.
    StartedProgram& server = started.value();
    const std::uint32_t serverPid = server.pid();
    logTiming("launch tesserad", stopwatch);
    stopwatch.restart();

    const Clock::time_point deadline = Clock::now() + timeout;
    std::optional<ServerLockFile> lock;
    for (;;) {
        const auto running = server.isRunning();
        if (!running)
            return startFailed(running.error().message);
        if (!running.value() || Clock::now() >= deadline)
            break;
        // A lock file left from before the start (creating ignores it) is
        // not the new server's: wait until it is written anew.
        if (previousLock && fileStamp(lockPath) == previousLock) {
            std::this_thread::sleep_for(std::min(waits.lockPass, lockRetryPause));
            continue;
        }
        auto read = readLockFile(lockPath, waits.lockPass);
        if (read) {
            lock = std::move(read).value();
            break;
        }
        // A lock that fails at once (half written, say) must not make this a busy loop.
        std::this_thread::sleep_for(std::min(waits.lockPass, lockRetryPause));
    }
    logTiming("wait for tesserad lock file", stopwatch);
    stopwatch.restart();

    if (lock) {
        detach(server);
        return *std::move(lock);
    }
    const auto running = server.isRunning();
    if (!running)
        return startFailed(running.error().message);
    if (running.value()) {
        detach(server);
        return startFailed("Connection timed out");
    }
    const auto exit = server.wait();
    if (!exit)
        return startFailed(exit.error().message);
    // Another server already holds the design: join that one. A server
    // killed by signal 3 (SIGQUIT) has not handed over; it crashed.
    if (exit.value().code == 3 && !exit.value().killedBySignal) {
        auto holder = readLockFile(lockPath, waits.handOver);
        // A design to create is new: one that a live server of ours holds
        // (its file deleted under it, say) is somebody's work, never joined.
        // A holder elsewhere is refused by the caller, which names it.
        if (create && holder && holder.value().isSameHost() && !holder.value().isOtherUser())
            return HardwareConfigClientError {
                HardwareConfigClientErrc::DESIGN_FILE_EXISTS,
                (boost::format("A configuration server (process %1%) still holds this design although its file is "
                               "gone; it was not created. Close the program that has it open, then try again.")
                 % holder.value().pid)
                    .str(),
                designPath.string()};
        return holder;
    }
    return startFailed(exitReason(exit.value().code, serverPid, logOffset));
}

} // namespace norda::config_hw::client
