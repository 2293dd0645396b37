#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// The configuration server's log, shared by the user's servers: where it lies
// and how its lines name the process that wrote them. The server writes it;
// a client reads it only to learn why a server it started ended before it
// could be joined, since the server's own streams are the null device.
namespace norda::config_hw::client {

// "lvx/tesserad.log" in the user's cache folder: $XDG_CACHE_HOME when it is
// absolute, else ".cache" in $HOME when that is; empty otherwise (no log).
std::filesystem::path serverLogPath();

// One line of the log, without its line end: the time, the process id in
// brackets, the text.
std::string serverLogLine(const std::string& time, std::uint32_t pid, const std::string& text);

// The size of the log now; 0 when there is none.
std::uint64_t serverLogSize(const std::filesystem::path& log);

// The text of the last line that process `pid` wrote after the first
// `offset` bytes of the log (only the last kilobytes are read); none when
// it wrote none there.
std::optional<std::string> lastServerLogText(const std::filesystem::path& log, std::uint64_t offset,
                                             std::uint32_t pid);

} // namespace norda::config_hw::client
