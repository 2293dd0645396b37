#pragma once

#include <thrift/transport/TSocket.h>

#include <filesystem>
#include <sys/types.h>
#include <unistd.h>

namespace norda::config_hw::client {

// The client end of the server's pipe: a Unix-domain socket that, once
// connected, refuses a peer running as another user. The refusal is a
// transport failure of its own kind (not NOT_OPEN), so callers do not retry it.
class PipeSocket : public apache::thrift::transport::TSocket {
public:
    explicit PipeSocket(const std::filesystem::path& socketPath, uid_t expectedPeerUid = ::geteuid());

    void open() override;

private:
    uid_t expectedPeerUid_;
};

} // namespace norda::config_hw::client
