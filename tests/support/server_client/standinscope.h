#pragma once

#include "server_client/serverconnection.h"
#include "support/queryapi/scopedenvironment.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lvxtest::server_client {

// What an end-to-end test with the stand-in server needs around it: a
// private folder for the pipe sockets and a cache folder under the test's
// root, a short idle time, no scripted faults, the given device libraries
// (or none); and no server of the test's left running once the scope ends.
class StandinServerScope
{
public:
    explicit StandinServerScope(const std::filesystem::path &root,
                                const std::optional<std::string> &libraryPaths = std::nullopt,
                                std::chrono::milliseconds idle = std::chrono::milliseconds(100));
    ~StandinServerScope();

    StandinServerScope(const StandinServerScope &) = delete;
    StandinServerScope &operator=(const StandinServerScope &) = delete;

    // Waits long enough for a loaded machine; never reached when things work.
    static norda::config_hw::client::ConnectOptions connectOptions();

    // Notes the server that holds design (read from its lock file): it may
    // end by itself once its last client has gone; if it has not by the end
    // of the scope, it is killed.
    void noteServerOf(const std::filesystem::path &design);

private:
    lvxtest::ScopedEnvironment m_environment;
    std::vector<std::filesystem::path> m_designs;
    std::vector<std::uint32_t> m_servers;
};

} // namespace lvxtest::server_client
