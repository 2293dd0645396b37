#pragma once

#include "server_client/calllimit.h"

#include <thrift/transport/TSocket.h>
#include <thrift/transport/TTransportException.h>

#include <chrono>
#include <filesystem>
#include <sys/types.h>
#include <unistd.h>

namespace norda::config_hw::client {

// The server's queue of connections was full when we connected: it did not
// refuse us, it may take us later. A NOT_OPEN failure, so it is retried.
class PipeQueueFull : public apache::thrift::transport::TTransportException {
public:
    explicit PipeQueueFull(const std::string& path);
};

// The client end of the server's pipe: a Unix-domain socket that, once
// connected, refuses a peer running as another user. The refusal is a
// transport failure of its own kind (not NOT_OPEN), so callers do not retry it.
// Opening never waits for the server to accept: a full queue of connections
// throws PipeQueueFull at once.
//
// Each call is bounded as a whole: its deadline starts with the first byte of
// the request (the first write after the previous request was flushed), and
// every write of the request and every read of the reply fails with TIMED_OUT
// once the call limit has passed since then. A server that trickles its reply
// a byte at a time ends at the limit like one that sends nothing.
class PipeSocket : public apache::thrift::transport::TSocket {
public:
    explicit PipeSocket(const std::filesystem::path& socketPath, uid_t expectedPeerUid = ::geteuid(),
                        std::chrono::milliseconds callLimit = defaultServerCallLimit);

    void open() override;

    uint32_t read_virt(uint8_t* buf, uint32_t len) override;
    void write_virt(const uint8_t* buf, uint32_t len) override;
    void flush() override;

private:
    void waitForInput();
    [[noreturn]] void throwTimedOut() const;

    uid_t expectedPeerUid_;
    CallDeadline deadline_;
    // The request under way has been flushed: the next write starts a call.
    bool requestSent_ = true;
};

} // namespace norda::config_hw::client
