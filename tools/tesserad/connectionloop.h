#pragma once

#include "tools/tesserad/designfilewatch.h"

#include <chrono>
#include <memory>
#include <vector>

namespace lvx::standin {

class DesignSession;
struct FaultScript;

// How long the loop waits without a client.
struct IdleLimits
{
    // After the last client has gone.
    std::chrono::milliseconds idle;
    // Before the first client, while the process that started the server
    // lives: that process is on its way to connect, however slowly a loaded
    // machine lets it read the lock. Never shorter than idle.
    std::chrono::milliseconds firstClient;
};

// Serves every client of one design on one thread: it accepts connections
// of the same user, and whenever a client has sent something it runs that
// one call through the dispatcher before looking at the next. It ends when
// no client has been connected for the idle time (at once after the last
// client when the design failed to load, and at once without clients when
// the design's file is gone), or when the stop file descriptor becomes
// readable (a signal arrived). Until the first client comes, the
// first-client limit applies instead, as long as the starter descriptor (a
// process descriptor of the starting process; -1 for none) has not become
// readable: once the starter has ended, the idle time counts from the start.
class ConnectionLoop
{
public:
    ConnectionLoop(int listenFd, int stopFd, int starterFd, DesignSession& session, const FaultScript& faults);
    ~ConnectionLoop();

    void run(const IdleLimits& limits);

private:
    struct Connection;

    void accept();
    // False when the connection is to be closed.
    bool serve(Connection& connection);
    // Reads and drops what a silenced connection holds; false once the
    // client has closed it.
    static bool drain(int fd);
    void close(std::size_t index);

    int m_listenFd;
    int m_stopFd;
    int m_starterFd;
    DesignSession& m_session;
    const FaultScript& m_faults;
    DesignFileWatch m_designWatch;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

} // namespace lvx::standin
