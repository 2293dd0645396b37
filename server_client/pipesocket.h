#pragma once

#include "server_client/calllimit.h"

#include <thrift/transport/TSocket.h>

#include <chrono>
#include <filesystem>
#include <sys/types.h>
#include <unistd.h>

namespace norda::config_hw::client {

// The client end of the server's pipe: a Unix-domain socket that, once
// connected, refuses a peer running as another user. The refusal is a
// transport failure of its own kind (not NOT_OPEN), so callers do not retry it.
// A read that waits longer than the call limit for the server, or a write
// that the server does not take in that time, fails with TIMED_OUT.
class PipeSocket : public apache::thrift::transport::TSocket {
public:
    explicit PipeSocket(const std::filesystem::path& socketPath, uid_t expectedPeerUid = ::geteuid(),
                        std::chrono::milliseconds callLimit = defaultServerCallLimit);

    void open() override;

    uint32_t read_virt(uint8_t* buf, uint32_t len) override;
    void write_virt(const uint8_t* buf, uint32_t len) override;

private:
    void waitForInput();

    uid_t expectedPeerUid_;
    std::chrono::milliseconds callLimit_;
};

} // namespace norda::config_hw::client
