#pragma once

#include "server_client/clienterror.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

// The server's named pipe is a Unix-domain socket here. The client and the
// server both map a pipe name to the socket's path through these functions,
// so that they always meet at the same place.
namespace norda::config_hw::client {

// The per-user folder that holds the sockets: $XDG_RUNTIME_DIR/lvx-pipes when
// that variable names an absolute folder, else <tmp>/lvx-pipes-<uid>.
std::filesystem::path pipeSocketFolderLocation();

// Creates the folder with mode 0700 when it is absent. Refuses a symlink,
// anything that is not a folder and a folder that another user owns, since
// whoever controls the folder controls which server we talk to.
HardwareConfigClientResult<std::filesystem::path> preparePipeSocketFolder(const std::filesystem::path& folder);

// The socket path of a pipe name inside the given folder. An optional
// "\\.\pipe\" prefix is dropped; the rest must be made of [A-Za-z0-9._-], must
// not be "." or "..", and the whole path must fit a socket address. Pipe names
// come from lock files, so anything else is refused rather than repaired.
HardwareConfigClientResult<std::filesystem::path> socketPathForPipe(const std::string& pipeName,
                                                                    const std::filesystem::path& folder);

// Refuses a folder whose own path leaves no room in a socket address for a
// pipe of any name: no server could listen there. None for a folder that
// leaves room.
std::optional<HardwareConfigClientError> pipeSocketFolderWithoutRoom(const std::filesystem::path& folder);

// Both of the above for the user's own folder.
HardwareConfigClientResult<std::filesystem::path> pipeSocketPath(const std::string& pipeName);

// Removes the socket of a pipe whose server has ended without removing it (a
// server killed outright cannot). Only a socket itself, never what a link
// points to, owned by us, in our own pipe folder, and on which a connection
// is refused: nothing listens there any more. True when it was removed.
bool removeStalePipeSocket(const std::string& pipeName);

// What stands at `socketPath` when something is there that is no socket
// ("a regular file", "a folder", "a FIFO", ...; a link is not followed): no
// server listens on it, now or later. None when nothing or a socket is there.
std::optional<std::string> nonSocketEntryAt(const std::filesystem::path& socketPath);

// Which socket file was found abandoned: a server starting meanwhile may put
// its own live socket in that place, and that one must stay.
struct AbandonedPipeSocket {
    dev_t device = 0;
    ino_t inode = 0;
};

// The socket at `socketPath` when it is a socket itself, ours, and a
// connection to it is refused; nothing otherwise.
std::optional<AbandonedPipeSocket> abandonedPipeSocketAt(const std::filesystem::path& socketPath);

// Removes the entry at `socketPath` only when it is still the one `found`
// describes and still refuses connections; a live socket that took its place
// is left there. True when removed.
bool removeAbandonedPipeSocket(const std::filesystem::path& socketPath, const AbandonedPipeSocket& found);

} // namespace norda::config_hw::client
