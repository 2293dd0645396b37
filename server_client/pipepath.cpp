/*
 * Maps pipe names to Unix-domain socket paths in a private per-user folder and clears away sockets
 * on which nothing listens any more. pipeSocketPath chooses the folder, has it prepared and then
 * checks the name and the length of the result. Removal takes two steps: abandonedPipeSocketAt
 * records the identity of a dead socket, and removeAbandonedPipeSocket deletes the entry only if
 * it still has that identity and still refuses connections.
 */
#include "server_client/pipepath.h"

#include "toolkit/privatefolder.h"

#include <boost/format.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace norda::config_hw::client {

namespace {

constexpr std::string_view windowsPipePrefix = R"(\\.\pipe\)";

bool isPipeNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
        || c == '-';
}

// The prefix is matched without regard to case, so the Windows form \\.\pipe\abc and the plain abc
// give the same socket. The result is a view into the caller's string.
std::string_view withoutPipePrefix(std::string_view name)
{
    if (name.size() >= windowsPipePrefix.size()
        && ::strncasecmp(name.data(), windowsPipePrefix.data(), windowsPipePrefix.size()) == 0)
        name.remove_prefix(windowsPipePrefix.size());
    return name;
}

// Only a refused connection proves that nothing listens: a full backlog or
// any other failure leaves the question open.
bool isConnectionRefused(const std::filesystem::path& socketPath)
{
    sockaddr_un address {};
    // sun_path must hold the terminating null as well; a longer path cannot be asked about, so the
    // answer stays "not proven".
    if (socketPath.native().size() + 1 > sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.native().size() + 1);
    // Non-blocking, so that a server with a full backlog makes connect fail at once instead of
    // holding up the caller.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    // errno is read before close, which may change it.
    const bool refused = result != 0 && errno == ECONNREFUSED;
    ::close(fd);
    return refused;
}

HardwareConfigClientError folderError(std::errc errc, const char* what, const std::filesystem::path& folder)
{
    return {errc, (boost::format("pipe folder %1% %2%") % folder.string() % what).str(), folder.string()};
}

} // namespace

// An absolute XDG_RUNTIME_DIR wins; a relative one is ignored because the path would depend on the
// working directory. The temporary folder is shared by users, so there the name carries the
// effective user id: user 1000 gets "lvx-pipes-1000".
std::filesystem::path pipeSocketFolderLocation()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        const std::filesystem::path runtimeDir(runtime);
        if (runtimeDir.is_absolute())
            return runtimeDir / "lvx-pipes";
    }
    std::error_code ignored;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(ignored);
    if (tmp.empty())
        tmp = "/tmp";
    return tmp / ("lvx-pipes-" + std::to_string(::geteuid()));
}

HardwareConfigClientResult<std::filesystem::path> preparePipeSocketFolder(const std::filesystem::path& folder)
{
    using varentek::lvx::shared_toolkit::PrivateFolderProblem;
    const auto check = varentek::lvx::shared_toolkit::preparePrivateFolder(folder);
    // The first two failures carry the system's own error number; the others are findings about
    // the folder and get a fitting std::errc.
    switch (check.problem) {
    case PrivateFolderProblem::None:
        return folder;
    case PrivateFolderProblem::CannotInspect:
        return HardwareConfigClientError{std::error_code(check.systemError, std::generic_category()),
                                         "cannot inspect pipe folder " + folder.string(), folder.string()};
    case PrivateFolderProblem::CannotCreate:
        return HardwareConfigClientError{std::error_code(check.systemError, std::generic_category()),
                                         "cannot create pipe folder " + folder.string(), folder.string()};
    case PrivateFolderProblem::SymbolicLink:
        return folderError(std::errc::permission_denied, "is a symbolic link", folder);
    case PrivateFolderProblem::NotAFolder:
        return folderError(std::errc::not_a_directory, "is not a folder", folder);
    case PrivateFolderProblem::OtherOwner:
        return folderError(std::errc::permission_denied, "belongs to another user", folder);
    }
    // Reached only for a problem value that the switch does not list; the folder is then refused.
    return folderError(std::errc::permission_denied, "cannot be used", folder);
}

HardwareConfigClientResult<std::filesystem::path> socketPathForPipe(const std::string& pipeName,
                                                                    const std::filesystem::path& folder)
{
    const std::string_view name = withoutPipePrefix(pipeName);
    // The allowed characters leave out '/', and "." and ".." are refused by name, so the path
    // built below stays directly inside the folder.
    if (name.empty() || name == "." || name == ".." || !std::all_of(name.begin(), name.end(), isPipeNameCharacter))
        return HardwareConfigClientError{
            std::errc::invalid_argument,
            (boost::format("invalid pipe name \"%1%\": only letters, digits, '.', '_' and '-' are allowed")
             % pipeName)
                .str(),
            pipeName};

    std::filesystem::path socketPath = folder / std::string(name);
    // Checked here so that an overlong name gives a clear error before a socket call is tried.
    if (socketPath.native().size() + 1 > sizeof(sockaddr_un::sun_path))
        return HardwareConfigClientError{
            std::errc::filename_too_long,
            (boost::format("pipe name \"%1%\" gives a socket path that is too long") % pipeName).str(), pipeName};
    return socketPath;
}

std::optional<HardwareConfigClientError> pipeSocketFolderWithoutRoom(const std::filesystem::path& folder)
{
    // The shortest socket path there: the folder, a separator, one
    // character of a name and the terminating null.
    constexpr std::size_t longestPath = sizeof(sockaddr_un::sun_path) - 1;
    // The 2 is the separator plus one character of a name. With the 108-byte sun_path of Linux,
    // longestPath is 107: a folder of 105 bytes just fits, one of 106 does not.
    if (folder.native().size() + 2 <= longestPath)
        return std::nullopt;
    return HardwareConfigClientError{
        std::errc::filename_too_long,
        (boost::format("The pipe folder \"%1%\" leaves no room for a pipe: a socket path has at most %2% bytes. "
                       "Set XDG_RUNTIME_DIR to a shorter folder.")
         % folder.string() % longestPath)
            .str(),
        folder.string()};
}

HardwareConfigClientResult<std::filesystem::path> pipeSocketPath(const std::string& pipeName)
{
    auto folder = preparePipeSocketFolder(pipeSocketFolderLocation());
    if (!folder)
        return folder.error();
    return socketPathForPipe(pipeName, folder.value());
}

// True only when a dead socket was found and deleted. An unusable folder or name, a missing entry
// and a live server all give false.
bool removeStalePipeSocket(const std::string& pipeName)
{
    const auto socketPath = pipeSocketPath(pipeName);
    if (!socketPath)
        return false;
    const auto found = abandonedPipeSocketAt(socketPath.value());
    return found && removeAbandonedPipeSocket(socketPath.value(), *found);
}

std::optional<std::string> nonSocketEntryAt(const std::filesystem::path& socketPath)
{
    struct stat status {};
    // lstat does not follow links, so a symbolic link is reported as such even when it leads to a
    // socket. A path that cannot be inspected also gives none.
    if (::lstat(socketPath.c_str(), &status) != 0 || S_ISSOCK(status.st_mode))
        return std::nullopt;
    if (S_ISREG(status.st_mode))
        return "a regular file";
    if (S_ISDIR(status.st_mode))
        return "a folder";
    if (S_ISFIFO(status.st_mode))
        return "a FIFO";
    if (S_ISLNK(status.st_mode))
        return "a symbolic link";
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return "a device";
    return "no socket";
}

std::optional<AbandonedPipeSocket> abandonedPipeSocketAt(const std::filesystem::path& socketPath)
{
    struct stat status {};
    // Only a socket owned by the effective user is considered; a link to one is not.
    if (::lstat(socketPath.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode) || status.st_uid != ::geteuid())
        return std::nullopt;
    // This makes a real connection attempt, so a live server may see a connection that is closed
    // at once.
    if (!isConnectionRefused(socketPath))
        return std::nullopt;
    // Checked again: the refusal must have come from the socket looked at.
    struct stat after {};
    if (::lstat(socketPath.c_str(), &after) != 0 || after.st_dev != status.st_dev || after.st_ino != status.st_ino)
        return std::nullopt;
    // Device and inode together identify the file, so the removal can tell whether the name still
    // leads to the same one.
    return AbandonedPipeSocket{status.st_dev, status.st_ino};
}

bool removeAbandonedPipeSocket(const std::filesystem::path& socketPath, const AbandonedPipeSocket& found)
{
    // There is no unlink of a given file, only of a name: the entry is first
    // moved to a name of our own, where nobody else can swap it, and looked
    // at there. A server's socket taken by mistake goes back at once.
    static std::atomic<unsigned> counter{0};
    // The process id separates processes and the atomic counter separates calls and threads within
    // one, so two removals do not share a name.
    const std::filesystem::path aside = socketPath.parent_path()
        / (".stale-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // The move is atomic. When several callers try to remove the same entry, one rename succeeds
    // and the others fail here and delete nothing.
    if (::rename(socketPath.c_str(), aside.c_str()) != 0)
        return false;
    // The inode number alone is not proof: a freed one is given out again.
    struct stat status {};
    // A bound socket can still be reached after a rename, so the connection test works on the new
    // name. It is repeated because a new server's socket may have received the freed inode number.
    if (::lstat(aside.c_str(), &status) == 0 && status.st_dev == found.device && status.st_ino == found.inode
        && S_ISSOCK(status.st_mode) && status.st_uid == ::geteuid() && isConnectionRefused(aside))
        return ::unlink(aside.c_str()) == 0;
    // Never over what came meanwhile: a link is refused where a name is taken.
    if (::link(aside.c_str(), socketPath.c_str()) == 0)
        ::unlink(aside.c_str());
    // What was moved aside was not confirmed as the dead socket, so the caller learns that nothing
    // was removed.
    return false;
}

} // namespace norda::config_hw::client
