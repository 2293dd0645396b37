#include "server_client/pipesocket.h"

#include "server_client/peercheck.h"

#include <thrift/transport/TTransportException.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>

namespace norda::config_hw::client {

using apache::thrift::transport::TTransportException;
using Clock = std::chrono::steady_clock;

PipeSocket::PipeSocket(const std::filesystem::path& socketPath, uid_t expectedPeerUid,
                       std::chrono::milliseconds callLimit)
    : TSocket(socketPath.string()), expectedPeerUid_(expectedPeerUid), callLimit_(callLimit)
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
    setSendTimeout(static_cast<int>(callLimit_.count()));
}

uint32_t PipeSocket::read_virt(uint8_t* buf, uint32_t len)
{
    waitForInput();
    return TSocket::read(buf, len);
}

void PipeSocket::write_virt(const uint8_t* buf, uint32_t len)
{
    try {
        TSocket::write(buf, len);
    } catch (const TTransportException& exception) {
        if (exception.getType() != TTransportException::TIMED_OUT)
            throw;
        throw TTransportException(TTransportException::TIMED_OUT, serverCallTimedOutText(callLimit_));
    }
}

// The socket itself blocks without limit; poll() bounds the wait.
void PipeSocket::waitForInput()
{
    if (!isOpen())
        return; // the read reports it
    const Clock::time_point deadline = Clock::now() + callLimit_;
    pollfd socket {static_cast<int>(getSocketFD()), POLLIN, 0};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const int ready = ::poll(&socket, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready > 0)
            return;
        if (ready == 0)
            throw TTransportException(TTransportException::TIMED_OUT, serverCallTimedOutText(callLimit_));
        if (errno != EINTR)
            return; // the read reports it
    }
}

} // namespace norda::config_hw::client
