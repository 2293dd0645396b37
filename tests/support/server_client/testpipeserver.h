#pragma once

#include "protocol/ConfiguratorServerThrift.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace apache::thrift {
class TProcessorEventHandler;
}
namespace apache::thrift::server {
class TSimpleServer;
}

namespace lvxtest::server_client {

// What the test server answers to initialize, and what it was asked.
class InitializeHandler : public norda::config_hw::rpcapi::ConfiguratorServerThriftNull {
public:
    explicit InitializeHandler(norda::config_hw::rpcapi::Response answer, std::string heldDesign = {})
        : answer_(std::move(answer)), heldDesign_(std::move(heldDesign))
    {
    }

    void initialize(norda::config_hw::rpcapi::Response& result, int32_t apiVersion,
                    const std::string& clientDisplayName, int32_t processId) override;
    // The design it was made with, as a server names the file it holds.
    void filename(std::string& result) override { result = heldDesign_; }

    struct Call {
        int32_t apiVersion = 0;
        std::string clientDisplayName;
        int32_t processId = 0;
        int count = 0;
    };
    Call lastCall() const;

private:
    norda::config_hw::rpcapi::Response answer_;
    std::string heldDesign_;
    mutable std::mutex mutex_;
    Call call_;
};

// Serves the protocol on the socket that a pipe name maps to (in the pipe
// folder under the current XDG_RUNTIME_DIR), on a thread of its own, until
// destroyed. It serves one connection at a time, to its end. `events`, when
// given, sees each call as it is served (it may break the connection).
class TestPipeServer {
public:
    TestPipeServer(const std::string& pipeName, std::shared_ptr<InitializeHandler> handler,
                   std::shared_ptr<apache::thrift::TProcessorEventHandler> events = {});
    ~TestPipeServer();
    TestPipeServer(const TestPipeServer&) = delete;
    TestPipeServer& operator=(const TestPipeServer&) = delete;

private:
    std::shared_ptr<apache::thrift::server::TSimpleServer> server_;
    std::thread thread_;
};

} // namespace lvxtest::server_client
