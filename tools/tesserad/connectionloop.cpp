#include "tools/tesserad/connectionloop.h"

#include "protocol/checkedprotocol.h"
#include "server_client/peercheck.h"
#include "tools/tesserad/connectionhandler.h"
#include "tools/tesserad/designsession.h"

#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lvx::standin {
namespace {

using apache::thrift::TException;
using apache::thrift::transport::TBufferedTransport;
using apache::thrift::transport::TSocket;
using Clock = std::chrono::steady_clock;

// A client that stops halfway through a message, or stops reading its
// reply, must not hold the server.
constexpr int kStalledPeerTimeoutMs = 30000;

// The poll set: the stop pipe, the listening socket, the starter, the
// design's folder, then one slot per connection.
constexpr std::size_t kFirstConnectionSlot = 4;

// Tells whether a call is still waiting in the read buffer: poll() only sees
// what the socket holds, not what the buffer already took from it.
class ConnectionTransport : public TBufferedTransport
{
public:
    using TBufferedTransport::TBufferedTransport;
    bool hasBufferedInput() const { return rBound_ > rBase_; }
};

} // namespace

struct ConnectionLoop::Connection
{
    int fd = -1;
    int id = 0;
    std::shared_ptr<ConnectionTransport> transport;
    std::shared_ptr<norda::config_hw::rpcapi::CheckedBinaryProtocol> protocol;
    std::shared_ptr<rpc::ConfiguratorServerThriftProcessor> processor;
    // A scripted fault has stopped the answers: what arrives is dropped.
    bool silent = false;
};

ConnectionLoop::ConnectionLoop(int listenFd, int stopFd, int starterFd, DesignSession& session,
                               const FaultScript& faults)
    : m_listenFd(listenFd), m_stopFd(stopFd), m_starterFd(starterFd), m_session(session), m_faults(faults),
      m_designWatch(QString::fromStdString(session.fileName()))
{
}

ConnectionLoop::~ConnectionLoop()
{
    while (!m_connections.empty())
        close(m_connections.size() - 1);
}

void ConnectionLoop::run(const IdleLimits& limits)
{
    Clock::time_point idleSince = Clock::now();
    bool hadClient = false;
    bool starterLives = m_starterFd >= 0;
    for (;;) {
        const bool busyBefore = !m_connections.empty();
        hadClient = hadClient || busyBefore;
        const bool awaitingStarter = !hadClient && starterLives;
        // A design that failed to load is not worth holding: once its clients
        // have had that answer the server ends, so that the next open starts
        // a server that reads the file again. Nor is one whose file is gone:
        // a new design may be created at its path.
        std::chrono::milliseconds wait = limits.idle;
        if (hadClient && !m_session.loadError().isEmpty())
            wait = std::chrono::milliseconds(0);
        else if (m_connections.empty() && !awaitingStarter && m_designWatch.designGone())
            wait = std::chrono::milliseconds(0);
        else if (awaitingStarter)
            wait = std::max(limits.idle, limits.firstClient);
        std::vector<pollfd> fds;
        fds.push_back({m_stopFd, POLLIN, 0});
        fds.push_back({m_listenFd, POLLIN, 0});
        fds.push_back({awaitingStarter ? m_starterFd : -1, POLLIN, 0});
        fds.push_back({m_designWatch.fd(), POLLIN, 0});
        for (const auto& connection : m_connections)
            fds.push_back({connection->fd, POLLIN, 0});

        int timeout = -1;
        if (m_connections.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(idleSince + wait - Clock::now());
            // A client already waiting to be accepted is served, however
            // late the loop comes round to it.
            pollfd pending {m_listenFd, POLLIN, 0};
            if (left.count() <= 0 && ::poll(&pending, 1, 0) <= 0) {
                m_session.log().write(QStringLiteral("No client for %1 ms; ending").arg(wait.count()));
                return;
            }
            timeout = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            m_session.log().write(QStringLiteral("poll failed: %1").arg(errno));
            return;
        }
        if (fds[0].revents != 0) {
            m_session.log().write(QStringLiteral("Stop requested; ending"));
            return;
        }
        if (fds[2].revents != 0)
            starterLives = false;
        if (fds[3].revents != 0)
            m_designWatch.drain();
        // Serve from the back so that closing one does not shift the others.
        for (std::size_t i = fds.size() - 1; i >= kFirstConnectionSlot; --i) {
            if (fds[i].revents != 0 && !serve(*m_connections[i - kFirstConnectionSlot]))
                close(i - kFirstConnectionSlot);
        }
        if (fds[1].revents & POLLIN)
            accept();
        // Idle time counts from the moment the last client left.
        if (busyBefore || !m_connections.empty())
            idleSince = Clock::now();
    }
}

void ConnectionLoop::accept()
{
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    if (!norda::config_hw::client::isPeerSameUser(fd)) {
        m_session.log().write(QStringLiteral("Refused a client of another user"));
        ::close(fd);
        return;
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->id = m_session.openConnection();
    auto socket = std::make_shared<TSocket>(fd);
    socket->setRecvTimeout(kStalledPeerTimeoutMs);
    socket->setSendTimeout(kStalledPeerTimeoutMs);
    connection->transport = std::make_shared<ConnectionTransport>(socket);
    connection->protocol = std::make_shared<norda::config_hw::rpcapi::CheckedBinaryProtocol>(connection->transport);
    connection->processor = std::make_shared<rpc::ConfiguratorServerThriftProcessor>(
        std::make_shared<ConnectionHandler>(m_session, connection->id));
    if (!m_faults.breakOnCalls.isEmpty() || !m_faults.silentOnCalls.isEmpty() || !m_faults.breakAfterCalls.isEmpty())
        connection->processor->setEventHandler(
            std::make_shared<CallFaults>(m_faults.breakOnCalls, m_faults.silentOnCalls, m_faults.breakAfterCalls));
    m_connections.push_back(std::move(connection));
}

bool ConnectionLoop::serve(Connection& connection)
{
    if (connection.silent)
        return drain(connection.fd);
    try {
        if (!connection.transport->peek())
            return false; // the client closed its end
        do {
            if (!connection.processor->process(connection.protocol, connection.protocol, nullptr))
                return false;
        } while (connection.transport->hasBufferedInput());
        return true;
    } catch (const ConnectionBreak& breakRequest) {
        m_session.log().write(QStringLiteral("Breaking the connection on %1 (scripted fault)")
                                  .arg(QString::fromStdString(breakRequest.call)));
    } catch (const ConnectionSilence& silence) {
        m_session.log().write(QStringLiteral("No more answers after %1 (scripted fault)")
                                  .arg(QString::fromStdString(silence.call)));
        connection.silent = true;
        return drain(connection.fd);
    } catch (const TException& error) {
        m_session.log().write(QStringLiteral("Connection closed: %1").arg(QString::fromUtf8(error.what())));
    }
    return false;
}

bool ConnectionLoop::drain(int fd)
{
    char scratch[4096];
    for (;;) {
        const ssize_t got = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (got > 0)
            continue;
        // Nothing more for now, or the client has hung up.
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    }
}

void ConnectionLoop::close(std::size_t index)
{
    Connection& connection = *m_connections[index];
    try {
        connection.transport->getUnderlyingTransport()->close();
    } catch (const TException&) {
        // Closing a broken connection may fail; it goes either way.
    }
    m_session.closeConnection(connection.id);
    m_connections.erase(m_connections.begin() + static_cast<std::ptrdiff_t>(index));
}

} // namespace lvx::standin
