#include "server_client/pipesocket.h"

#include "server_client/peercheck.h"

#include <thrift/transport/TTransportException.h>

#include <fcntl.h>

namespace norda::config_hw::client {

using apache::thrift::transport::TTransportException;

PipeSocket::PipeSocket(const std::filesystem::path& socketPath, uid_t expectedPeerUid)
    : TSocket(socketPath.string()), expectedPeerUid_(expectedPeerUid)
{
}

void PipeSocket::open()
{
    TSocket::open();
    // The library opens the socket without close-on-exec: keep it out of any
    // program we start later, or the server would not see us hang up.
    ::fcntl(static_cast<int>(getSocketFD()), F_SETFD, FD_CLOEXEC);
    if (!isPeerUser(static_cast<int>(getSocketFD()), expectedPeerUid_)) {
        close();
        throw TTransportException(TTransportException::UNKNOWN,
                                  "The pipe " + getPath() + " is served by another user; connection refused.");
    }
}

} // namespace norda::config_hw::client
