/*
 * Surrounds a test with a private runtime and cache folder and sees to it that the servers it
 * noted are gone at the end. The constructor sets the environment, so the scope must exist before
 * a server is started that should inherit it. noteServerOf records the design and, if readable,
 * the pid from its lock file; the destructor waits for those lock files to disappear and then
 * kills recorded processes that still run.
 */
#include "tests/support/server_client/standinscope.h"

#include "server_client/lockfile.h"
#include "server_client/processliveness.h"
#include "support/queryapi/eventwait.h"

#include <QString>

#include <csignal>
#include <thread>

namespace lvxtest::server_client {

namespace client = norda::config_hw::client;

namespace {

// Only reached when a server never does what it must.
std::chrono::milliseconds standinPatience()
{
    return std::chrono::milliseconds(lvxtest::eventWaitLimitMs);
}

QString pathText(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

} // namespace

StandinServerScope::StandinServerScope(const std::filesystem::path &root,
                                       const std::optional<std::string> &libraryPaths,
                                       std::chrono::milliseconds idle)
{
    const std::filesystem::path run = root / "run";
    std::filesystem::create_directories(run);
    // Replaces the mode with 0700, so the result does not depend on the umask or on an existing
    // folder's mode.
    std::filesystem::permissions(run, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    m_environment.set("XDG_RUNTIME_DIR", pathText(run));
    m_environment.set("XDG_CACHE_HOME", pathText(root / "cache"));
    m_environment.set("LVX_STANDIN_IDLE_MS", QString::number(idle.count()));
    m_environment.unset("LVX_STANDIN_FAULTS");
    if (libraryPaths)
        m_environment.set("LVX_DEVICE_LIBRARY_PATHS", QString::fromStdString(*libraryPaths));
    else
        m_environment.unset("LVX_DEVICE_LIBRARY_PATHS");
}

StandinServerScope::~StandinServerScope()
{
    // One deadline covers all designs, so several stuck servers don't multiply the wait. The
    // environment is still the scope's here, since members are destroyed after this body.
    const auto deadline = std::chrono::steady_clock::now() + standinPatience();
    for (const std::filesystem::path &design : m_designs) {
        const std::filesystem::path lock = client::designLockFilePath(design);
        while (std::filesystem::exists(lock) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (const std::uint32_t pid : m_servers) {
        if (client::isProcessRunning(pid))
            ::kill(pid_t(pid), SIGKILL);
    }
}

client::ConnectOptions StandinServerScope::connectOptions()
{
    client::ConnectOptions options;
    options.connect = standinPatience();
    options.launch = standinPatience();
    options.launchWaits.lockPass = std::chrono::milliseconds(50);
    return options;
}

void StandinServerScope::noteServerOf(const std::filesystem::path &design)
{
    // The design is kept even when its lock file cannot be read, so the destructor still waits for
    // that lock, though it then has no pid to kill. The read gets a zero wait, so call this while
    // the server holds the design.
    m_designs.push_back(design);
    if (const auto lock = client::readLockFile(client::designLockFilePath(design), std::chrono::milliseconds(0)))
        m_servers.push_back(lock.value().pid);
}

} // namespace lvxtest::server_client
