#pragma once

#include <chrono>
#include <memory>
#include <vector>

namespace lvx::standin {

class DesignSession;
struct FaultScript;

// Serves every client of one design on one thread: it accepts connections
// of the same user, and whenever a client has sent something it runs that
// one call through the dispatcher before looking at the next. It ends when
// no client has been connected for the idle time (at once after the last
// client when the design failed to load), or when the stop file descriptor
// becomes readable (a signal arrived).
class ConnectionLoop
{
public:
    ConnectionLoop(int listenFd, int stopFd, DesignSession& session, const FaultScript& faults);
    ~ConnectionLoop();

    void run(std::chrono::milliseconds idleTime);

private:
    struct Connection;

    void accept();
    // False when the connection is to be closed.
    bool serve(Connection& connection);
    void close(std::size_t index);

    int m_listenFd;
    int m_stopFd;
    DesignSession& m_session;
    const FaultScript& m_faults;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

} // namespace lvx::standin
