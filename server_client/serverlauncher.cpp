#include "server_client/serverlauncher.h"

#include "server_client/childprocess.h"
#include "server_client/processliveness.h"
#include "server_client/serverlocator.h"
#include "server_client/timing.h"

#include <boost/format.hpp>
#include <boost/locale/encoding_utf.hpp>
#include <boost/process/args.hpp>
#include <boost/process/child.hpp>
#include <boost/process/exception.hpp>
#include <boost/process/exe.hpp>
#include <boost/process/io.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace norda::config_hw::client {

namespace bp = boost::process;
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
void detach(bp::child& child)
{
    reapWhenEnded(static_cast<std::uint32_t>(child.id()));
    child.detach();
}

// Between two looks at a lock file that is not (yet) the new server's.
constexpr auto lockRetryPause = std::chrono::milliseconds(10);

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

    try {
        const std::optional<FileStamp> previousLock = fileStamp(lockPath);
        // A child still attached when an exception leaves is killed by its
        // destructor: a server we cannot follow must not hold the design.
        bp::child child(bp::exe = resolveExecutable(serverExe).string(),
                        bp::args = serverArguments(designPath, create, partNumbers), bp::std_in < bp::null,
                        bp::std_out > bp::null, bp::std_err > bp::null, NewProcessGroup {},
                        InheritOnlyStandardStreams {});
        logTiming("launch tesserad", stopwatch);
        stopwatch.restart();

        const Clock::time_point deadline = Clock::now() + timeout;
        std::optional<ServerLockFile> lock;
        while (!lock && child.running() && Clock::now() < deadline) {
            // A lock file left from before the start (creating ignores it) is
            // not the new server's: wait until it is written anew.
            if (previousLock && fileStamp(lockPath) == previousLock) {
                std::this_thread::sleep_for(std::min(waits.lockPass, lockRetryPause));
                continue;
            }
            auto read = readLockFile(lockPath, waits.lockPass);
            if (read)
                lock = std::move(read).value();
            else // a lock that fails at once (half written, say) must not make this a busy loop
                std::this_thread::sleep_for(std::min(waits.lockPass, lockRetryPause));
        }
        logTiming("wait for tesserad lock file", stopwatch);
        stopwatch.restart();

        if (lock) {
            detach(child);
            return *std::move(lock);
        }
        if (child.running()) {
            detach(child);
            return startFailed("Connection timed out");
        }
        child.wait();
        const auto exitCode = static_cast<std::int32_t>(child.exit_code());
        // Another server already holds the design: join that one. A server
        // killed by signal 3 (SIGQUIT) reads as 3 too, but crashed instead.
        if (exitCode == 3 && WIFEXITED(child.native_exit_code()))
            return readLockFile(lockPath, waits.handOver);
        return startFailed((boost::format("code %1%") % exitCode).str());
    } catch (const bp::process_error& error) {
        return startFailed(error.what());
    }
}

} // namespace norda::config_hw::client
