#pragma once

#include "server_client/clienterror.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace norda::config_hw::client {

// What a server tells other clients about itself while it holds a design:
// where it runs, under which process id, on which pipe, with which libraries
// and for whom. The server writes the file next to the design; the client
// only reads it.
struct ServerLockFile {
    std::filesystem::path path;
    std::string hostname;
    std::uint32_t pid = 0;
    std::filesystem::file_time_type lastWriteTime {};
    std::string pipe;
    std::vector<std::filesystem::path> libraries;
    std::string username;

    bool operator==(const ServerLockFile&) const = default;

    // Host name, a process id and a pipe name are all a client needs to join.
    bool isValid() const;
    // The lock's host is this machine (names compared without regard to case).
    bool isSameHost() const;
    // A lock of this host whose process is gone, or one naming us whose process
    // number now belongs to another user; a foreign lock is never stale.
    bool isStale() const;
    // The lock names a user other than the one this process runs as. A lock
    // without a user name is taken to be ours, as before user names existed.
    bool isOtherUser() const;
    // Same number of libraries, each naming the same folder as one of the
    // requested ones, in any order.
    bool librariesMatch(const std::vector<std::filesystem::path>& requested) const;
};

// This machine's name, as a server writes it into its lock file. A failure
// to read it raises boost::system::system_error.
std::string localHostName();

// The name of the user this process runs as, as a server writes it into its
// lock file: the account's name, else $USER, else the user id.
std::string localUserName();

// Whether two paths lead to one file; when either leads nowhere, whether
// they read alike.
bool samePath(const std::filesystem::path& a, const std::filesystem::path& b);

// The design's path with ".lock" appended to its file name.
std::filesystem::path designLockFilePath(const std::filesystem::path& designPath);

// The design as its server holds it, every link resolved: one file has one
// lock and one server whatever path reaches it. A design that does not exist
// yet (one to create) has its folder resolved and its name kept.
HardwareConfigClientResult<std::filesystem::path> canonicalDesignPath(const std::filesystem::path& designPath);

// A lock file that is there but cannot be read (no permission, an I/O
// error): the error names the file, why, and what to do about it.
HardwareConfigClientError unreadableLockFile(const std::filesystem::path& lockPath, std::error_code why);

// Servers write their lock as a regular file. Anything else at the lock's
// path (a link that leads nowhere, a FIFO, a folder, a device, or a link to
// one) can never become a usable lock: the error names what is there and
// what to do; none when the path holds nothing or leads to a regular file.
std::optional<HardwareConfigClientError> unusableLockPath(const std::filesystem::path& lockPath);

// Reads the lock file, waiting up to waitLimit for it to appear and become
// non-empty (a server writes it some time after it starts). A file over
// lockFileSizeLimit is "format not recognized".
HardwareConfigClientResult<ServerLockFile> readLockFile(const std::filesystem::path& lockPath,
                                                        std::chrono::milliseconds waitLimit);

// A lock file is five short lines: anything longer is not one.
inline constexpr std::size_t lockFileSizeLimit = 64 * 1024;

// The file's bytes; opening is tried a few times, as the writer may hold it.
// With a limit, a file longer than that fails with std::errc::file_too_large
// after reading at most one chunk past the limit.
HardwareConfigClientResult<std::string> readWholeFile(const std::filesystem::path& path,
                                                      std::optional<std::size_t> sizeLimit = std::nullopt);

// The HOSTNAME to USERNAME fields of a lock file's text. A PID that is not a
// plain unsigned 32-bit decimal number reads as 0, which makes the record
// invalid instead of throwing.
ServerLockFile parseLockFile(const std::string& text);

// The text a server writes: five KEY=VALUE lines, each ending with LF.
std::string writeLockFileText(const std::string& hostname, std::uint32_t pid, const std::string& pipe,
                              const std::vector<std::filesystem::path>& libraries, const std::string& username);

} // namespace norda::config_hw::client
