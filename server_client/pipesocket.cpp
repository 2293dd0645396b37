#include "server_client/pipesocket.h"

#include "server_client/peercheck.h"

#include <thrift/transport/TTransportException.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace norda::config_hw::client {

using apache::thrift::transport::TTransportException;

namespace {

int pollMilliseconds(std::chrono::milliseconds left)
{
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
}

// A connect() that never waits: a socket whose queue of connections is full
// refuses at once instead of holding the caller until the server accepts,
// which a stopped server never does. Whoever opens decides whether and how
// long to try again. The socket it returns blocks, as the calls expect.
int connectWithoutWaiting(const std::string& path)
{
    sockaddr_un address {};
    if (path.size() + 1 > sizeof address.sun_path)
        throw TTransportException(TTransportException::BAD_ARGS, "The pipe path " + path + " is too long.");
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Close-on-exec keeps the socket out of any program we start later, or
    // the server would not see us hang up.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throw TTransportException(TTransportException::NOT_OPEN, "socket()", errno);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EAGAIN)
            throw PipeQueueFull(path);
        throw TTransportException(TTransportException::NOT_OPEN, "connect() failed", error);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

PipeQueueFull::PipeQueueFull(const std::string& path)
    : TTransportException(NOT_OPEN, "The pipe " + path + " takes no more connections: its queue is full.")
{
}

PipeSocket::PipeSocket(const std::filesystem::path& socketPath, uid_t expectedPeerUid,
                       std::chrono::milliseconds callLimit)
    : TSocket(socketPath.string()), expectedPeerUid_(expectedPeerUid), deadline_(callLimit)
{
}

void PipeSocket::open()
{
    if (isOpen())
        return;
    socket_ = connectWithoutWaiting(getPath());
    if (!isPeerUser(static_cast<int>(getSocketFD()), expectedPeerUid_)) {
        close();
        throw TTransportException(TTransportException::UNKNOWN,
                                  "The pipe " + getPath() + " is served by another user; connection refused.");
    }
    deadline_.start();
    requestSent_ = true;
}

uint32_t PipeSocket::read_virt(uint8_t* buf, uint32_t len)
{
    waitForInput();
    return TSocket::read(buf, len);
}

void PipeSocket::write_virt(const uint8_t* buf, uint32_t len)
{
    if (requestSent_) {
        deadline_.start();
        requestSent_ = false;
    }
    // Each send waits at most for what is left of the call: a server that
    // takes the request slowly cannot stretch it past the limit either.
    uint32_t sent = 0;
    while (sent < len) {
        const std::chrono::milliseconds left = deadline_.left();
        if (left.count() == 0)
            throwTimedOut();
        setSendTimeout(pollMilliseconds(left));
        sent += write_partial(buf + sent, len - sent); // 0 when the send timed out
    }
}

void PipeSocket::flush()
{
    TSocket::flush();
    requestSent_ = true;
}

// The socket itself blocks without limit; poll() bounds the wait by the
// call's deadline.
void PipeSocket::waitForInput()
{
    if (!isOpen())
        return; // the read reports it
    pollfd socket {static_cast<int>(getSocketFD()), POLLIN, 0};
    for (;;) {
        const std::chrono::milliseconds left = deadline_.left();
        if (left.count() == 0)
            throwTimedOut();
        const int ready = ::poll(&socket, 1, pollMilliseconds(left));
        if (ready > 0)
            return;
        if (ready < 0 && errno != EINTR)
            return; // the read reports it
    }
}

void PipeSocket::throwTimedOut() const
{
    throw TTransportException(TTransportException::TIMED_OUT, serverCallTimedOutText(deadline_.limit()));
}

} // namespace norda::config_hw::client
