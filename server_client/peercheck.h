#pragma once

#include <optional>
#include <sys/types.h>

namespace norda::config_hw::client {

// The user id of the process at the other end of a connected Unix-domain
// socket, or none when the system cannot tell.
std::optional<uid_t> peerUserId(int socketFd);

// Both ends of a pipe accept only a peer that runs as the expected user (by
// default our own), so that another user can neither pose as the server nor
// drive it. An unknown peer counts as foreign.
bool isPeerUser(int socketFd, uid_t expectedUid);
bool isPeerSameUser(int socketFd);

} // namespace norda::config_hw::client
