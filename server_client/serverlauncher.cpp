#include "server_client/serverlauncher.h"

#include "server_client/serverlocator.h"
#include "server_client/timing.h"

#include <boost/format.hpp>
#include <boost/locale/encoding_utf.hpp>
#include <boost/process/args.hpp>
#include <boost/process/child.hpp>
#include <boost/process/exception.hpp>
#include <boost/process/exe.hpp>
#include <boost/process/extend.hpp>
#include <boost/process/io.hpp>

#include <cstdint>
#include <optional>
#include <unistd.h>

namespace norda::config_hw::client {

namespace bp = boost::process;
using Clock = std::chrono::steady_clock;

namespace {

// The server must not get the terminal's Ctrl+C meant for us.
struct NewProcessGroup : bp::extend::handler {
    template <typename Executor>
    void on_exec_setup(Executor&) const
    {
        ::setpgid(0, 0);
    }
};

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
        // A child still attached when an exception leaves is killed by its
        // destructor: a server we cannot follow must not hold the design.
        bp::child child(bp::exe = resolveExecutable(serverExe).string(),
                        bp::args = serverArguments(designPath, create, partNumbers), bp::std_in < bp::null,
                        bp::std_out > bp::null, bp::std_err > bp::null, NewProcessGroup {});
        logTiming("launch tesserad", stopwatch);
        stopwatch.restart();

        const Clock::time_point deadline = Clock::now() + timeout;
        std::optional<ServerLockFile> lock;
        while (!lock && child.running() && Clock::now() < deadline) {
            auto read = readLockFile(lockPath, waits.lockPass);
            if (read)
                lock = std::move(read).value();
        }
        logTiming("wait for tesserad lock file", stopwatch);
        stopwatch.restart();

        if (lock) {
            child.detach();
            return *std::move(lock);
        }
        if (child.running()) {
            child.detach();
            return startFailed("Connection timed out");
        }
        child.wait();
        const auto exitCode = static_cast<std::int32_t>(child.exit_code());
        if (exitCode == 3) // another server already holds the design: join that one
            return readLockFile(lockPath, waits.handOver);
        return startFailed((boost::format("code %1%") % exitCode).str());
    } catch (const bp::process_error& error) {
        return startFailed(error.what());
    }
}

} // namespace norda::config_hw::client
