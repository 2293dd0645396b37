#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lvx::standin {

// The design's lock file from the server's side: it tells clients where this
// server listens. It is written whole and exclusively (a complete temporary
// file hard-linked to the lock's name), so a client never reads half a lock
// and two servers never both hold one design.
class ServerLock
{
public:
    enum class Claim { Claimed, HeldByAnother, Failed };

    ServerLock(std::filesystem::path lockPath, std::string pipe, std::vector<std::filesystem::path> libraries);

    // True when a lock exists that names another server which still holds
    // the design: a live process of this host, a server of another host, or
    // a file that cannot be read as a lock (we never take one over).
    static bool heldByAnother(const std::filesystem::path& lockPath);

    // Writes the lock. A stale lock of a dead process is replaced.
    Claim claim(QString* error);

    // Removes the lock, but only while it still names this server.
    void release();

private:
    std::filesystem::path m_lockPath;
    std::string m_pipe;
    std::vector<std::filesystem::path> m_libraries;
    bool m_claimed = false;
};

} // namespace lvx::standin
