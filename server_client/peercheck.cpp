/*
 * Asks the kernel who is at the other end of a Unix-domain socket and compares that user id with
 * the expected one, by default this process's effective user.
 */
#include "server_client/peercheck.h"

#include <sys/socket.h>
#include <unistd.h>

namespace norda::config_hw::client {

std::optional<uid_t> peerUserId(int socketFd)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    // A reply of another size is treated like a failed call, so callers see no half-filled
    // credentials.
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

bool isPeerUser(int socketFd, uid_t expectedUid)
{
    const std::optional<uid_t> uid = peerUserId(socketFd);
    return uid && *uid == expectedUid;
}

bool isPeerSameUser(int socketFd)
{
    return isPeerUser(socketFd, ::geteuid());
}

} // namespace norda::config_hw::client
