#include "server_client/serverlog.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

namespace norda::config_hw::client {

namespace {

// A server's last words are one line; older lines of busy logs are not needed.
constexpr std::uint64_t readLimit = 64 * 1024;

std::string pidField(std::uint32_t pid)
{
    return " [" + std::to_string(pid) + "] ";
}

} // namespace

std::filesystem::path serverLogPath()
{
    std::filesystem::path cache;
    if (const char* xdgCache = std::getenv("XDG_CACHE_HOME"); xdgCache && *xdgCache == '/')
        cache = xdgCache;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        cache = std::filesystem::path(home) / ".cache";
    else
        return {}; // No home: no folder is made at the root or in the current folder.
    return cache / "lvx" / "tesserad.log";
}

std::string serverLogLine(const std::string& time, std::uint32_t pid, const std::string& text)
{
    return time + pidField(pid) + text;
}

std::uint64_t serverLogSize(const std::filesystem::path& log)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(log, error);
    return error ? 0 : size;
}

std::optional<std::string> lastServerLogText(const std::filesystem::path& log, std::uint64_t offset,
                                             std::uint32_t pid)
{
    // Only a regular file is read: whatever else stands there is not a log.
    std::error_code error;
    if (!std::filesystem::is_regular_file(log, error))
        return std::nullopt;
    const std::uint64_t size = serverLogSize(log);
    // A log shorter than it was has been rotated since: the server's lines
    // are in the new one from its start.
    if (size < offset)
        offset = 0;
    if (size <= offset)
        return std::nullopt;
    const std::uint64_t start = std::max(offset, size > readLimit ? size - readLimit : 0);
    std::ifstream in(log, std::ios::binary);
    if (!in.seekg(static_cast<std::streamoff>(start)))
        return std::nullopt;
    std::string tail(static_cast<std::size_t>(size - start), '\0');
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    tail.resize(static_cast<std::size_t>(in.gcount()));

    // The time holds no brackets: the first " [" opens the process id. A
    // line cut by the read limit is not read.
    const std::string field = pidField(pid);
    std::optional<std::string> last;
    std::size_t lineStart = 0;
    if (start > offset) {
        const std::size_t firstEnd = tail.find('\n');
        lineStart = firstEnd == std::string::npos ? tail.size() : firstEnd + 1;
    }
    while (lineStart < tail.size()) {
        std::size_t lineEnd = tail.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            break; // a line still being written is not whole
        const std::string_view line(tail.data() + lineStart, lineEnd - lineStart);
        const std::size_t opening = line.find(" [");
        if (opening != std::string_view::npos && line.substr(opening, field.size()) == field)
            last = std::string(line.substr(opening + field.size()));
        lineStart = lineEnd + 1;
    }
    return last;
}

} // namespace norda::config_hw::client
