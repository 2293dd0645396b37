/*
 * Reads, writes and judges the lock file that a server keeps beside a design. A design path is
 * first made canonical and given its ".lock" name; readLockFile then polls until the file has
 * content, reads it with a size limit and has it parsed into a ServerLockFile. That record answers
 * whether the lock is complete, local, stale, another user's, or made with the same libraries.
 * Expected file failures come back as results, but reading the host name can throw. The writer and
 * the parser share one text format and must change together.
 */
#include "server_client/lockfile.h"

#include "server_client/processliveness.h"

#include <boost/system/system_error.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string_view>
#include <strings.h>
#include <thread>
#include <unistd.h>

namespace norda::config_hw::client {

namespace {

using Clock = std::chrono::steady_clock;

// Ten attempts have nine pauses between them, so a file that cannot be opened costs about 900 ms
// before the failure is reported.
constexpr int openAttempts = 10;
constexpr auto openRetryPause = std::chrono::milliseconds(100);
constexpr auto pollPause = std::chrono::milliseconds(10);

// The parts are views into text, which must outlive them. Empty parts are dropped, so "a;;b;"
// gives "a" and "b", and CRLF line ends leave no blank lines.
std::vector<std::string_view> splitDroppingEmpty(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further separator the last part runs to the end of the text; start then passes
        // text.size() and the loop ends.
        const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::uint32_t parsePid(std::string_view value)
{
    std::uint32_t pid = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), pid, 10);
    // The whole value must be consumed: "12x" stops early, an empty value or "+5" does not parse,
    // and 4294967296 overflows 32 bits. They all give 0, which isValid rejects.
    if (error != std::errc() || end != value.data() + value.size())
        return 0;
    return pid;
}

void sleepUntilNextPass(Clock::time_point deadline)
{
    // The pause is cut to the time left: 4 ms before the deadline it lasts at most 4 ms, and after
    // the deadline a negative rest is clamped to 0.
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    std::this_thread::sleep_for(std::clamp(remaining, std::chrono::milliseconds(0), pollPause));
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

bool samePath(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code error;
    // Compares file identity, so two spellings or a link and its target count as one file.
    if (std::filesystem::equivalent(a, b, error) && !error)
        return true;
    // A purely textual comparison that needs no existing file: "/a/x/../b" and "/a/b" are alike.
    return a.lexically_normal() == b.lexically_normal();
}

bool ServerLockFile::isValid() const
{
    return !hostname.empty() && pid != 0 && !pipe.empty();
}

bool ServerLockFile::isSameHost() const
{
    // localHostName can throw, and so can this test and isStale, which starts with it.
    return ::strcasecmp(hostname.c_str(), localHostName().c_str()) == 0;
}

bool ServerLockFile::isStale() const
{
    // A process id means something only on its own machine, so a lock from another host cannot be
    // checked here.
    if (!isSameHost())
        return false;
    if (!isProcessRunning(pid))
        return true;
    // Our own server's number, now taken by another user's process: ours
    // has ended and the number was given out again.
    const std::optional<uid_t> owner = processOwner(pid);
    // An unknown owner is no proof, so the lock then counts as live. A lock without a user name
    // also fails the comparison and is not called stale on this ground.
    return owner && *owner != ::geteuid() && username == localUserName();
}

bool ServerLockFile::isOtherUser() const
{
    return !username.empty() && username != localUserName();
}

bool ServerLockFile::librariesMatch(const std::vector<std::filesystem::path>& requested) const
{
    if (requested.size() != libraries.size())
        return false;
    // Marks stored libraries already paired, so that duplicates count. Requested {a, a} against
    // stored {a, b} fails: the first a takes the only match and the second finds none.
    std::vector<bool> used(libraries.size(), false);
    for (const auto& wanted : requested) {
        bool found = false;
        for (std::size_t i = 0; i < libraries.size() && !found; ++i) {
            if (!used[i] && samePath(wanted, libraries[i]))
                used[i] = found = true;
        }
        if (!found)
            return false;
    }
    return true;
}

std::string localHostName()
{
    char name[1024];
    if (::gethostname(name, sizeof name) != 0)
        throw boost::system::system_error(errno, boost::system::system_category(), "gethostname");
    // gethostname need not terminate a name it had to truncate.
    name[sizeof name - 1] = '\0';
    return name;
}

std::string localUserName()
{
    // getpwuid_r places the strings of the entry in this buffer. The name is copied into the
    // returned string before the buffer goes away.
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    // A return of 0 with found still null means that the user id has no account entry, so both
    // must be checked before falling back to the environment.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : std::to_string(::geteuid());
}

std::filesystem::path designLockFilePath(const std::filesystem::path& designPath)
{
    std::filesystem::path lockPath = designPath;
    lockPath += ".lock";
    return lockPath;
}

HardwareConfigClientResult<std::filesystem::path> canonicalDesignPath(const std::filesystem::path& designPath)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path absolute = fs::absolute(designPath, error);
    if (error)
        return HardwareConfigClientError {error, {}, designPath.string()};
    // An entry of any kind, a link that leads nowhere included, is resolved
    // as a whole; only a name that is not there keeps its last part.
    if (fs::symlink_status(absolute, error).type() != fs::file_type::not_found) {
        // Also reached when the entry's type could not be determined; canonical then reports the
        // reason. A link that leads nowhere fails here too and is not treated as a new design.
        fs::path resolved = fs::canonical(absolute, error);
        if (error)
            return HardwareConfigClientError {error, {}, designPath.string()};
        return resolved;
    }
    // The folder itself must exist. If "link" leads to /data, a new "link/new.dat" becomes
    // "/data/new.dat", the same path that is found once the file has been created.
    fs::path folder = fs::canonical(absolute.parent_path(), error);
    if (error)
        return HardwareConfigClientError {error, {}, designPath.string()};
    return folder / absolute.filename();
}

HardwareConfigClientError unreadableLockFile(const std::filesystem::path& lockPath, std::error_code why)
{
    return HardwareConfigClientError {HardwareConfigClientErrc::LOCK_FILE_READ_FAILED,
                                      "\"" + lockPath.string() + "\" cannot be read (" + why.message()
                                          + "): the server that wrote it may belong to another user, who can "
                                            "close it; if no server holds the design, remove the file, then try "
                                            "again.",
                                      lockPath.string()};
}

namespace {

// What a path that is no regular file holds, as an error names it.
const char* specialFileKind(std::filesystem::file_type type)
{
    switch (type) {
    case std::filesystem::file_type::fifo:
        return "a FIFO";
    case std::filesystem::file_type::directory:
        return "a folder";
    case std::filesystem::file_type::socket:
        return "a socket";
    default:
        return "a device or special file";
    }
}

} // namespace

std::optional<HardwareConfigClientError> unusableLockPath(const std::filesystem::path& lockPath)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // Looks at the entry itself without following a link, so that a link leading nowhere can be
    // told from an empty path.
    const fs::file_status own = fs::symlink_status(lockPath, error);
    if (error && error != std::errc::no_such_file_or_directory)
        return HardwareConfigClientError {error, {}, lockPath.string()};
    const bool link = fs::is_symlink(own);
    // Only a link needs the second look, which follows it to the end. A missing target is an
    // expected answer here, not an error to pass on.
    const fs::file_status target = link ? fs::status(lockPath, error) : own;
    if (error && error != std::errc::no_such_file_or_directory)
        return HardwareConfigClientError {error, {}, lockPath.string()};
    std::string what;
    if (link && !fs::exists(target))
        what = "a link that leads nowhere";
    else if (fs::exists(target) && !fs::is_regular_file(target))
        what = std::string(link ? "a link to " : "") + specialFileKind(target.type());
    if (what.empty())
        return std::nullopt;
    return HardwareConfigClientError {HardwareConfigClientErrc::LOCK_FILE_READ_FAILED,
                                      "\"" + lockPath.string() + "\" is " + what
                                          + ", not a lock file: remove it, then try again.",
                                      lockPath.string()};
}

// Polls until the file has content, the deadline passes or waiting becomes pointless. The deadline
// is tested after the file, so even a waitLimit of zero gives one full look and reads a lock that
// is already written.
HardwareConfigClientResult<ServerLockFile> readLockFile(const std::filesystem::path& lockPath,
                                                        std::chrono::milliseconds waitLimit)
{
    namespace fs = std::filesystem;
    const Clock::time_point deadline = Clock::now() + waitLimit;
    const std::string pathText = lockPath.string();
    bool sawEmptyFile = false;

    for (;;) {
        std::error_code error;
        const fs::file_status status = fs::status(lockPath, error);
        if (error && error != std::errc::no_such_file_or_directory)
            return HardwareConfigClientError {error, {}, pathText};

        if (fs::is_regular_file(status)) {
            std::error_code sizeError;
            const auto size = fs::file_size(lockPath, sizeError);
            // A failed size query also leaves the loop; reading the time or the content below then
            // reports what is wrong.
            if (sizeError || size != 0)
                break;
        } else if (status.type() != fs::file_type::not_found) {
            // Something other than a regular file will not turn into a lock by waiting, so this
            // fails at once.
            return HardwareConfigClientError {fs::is_directory(status) ? std::errc::is_a_directory
                                                                       : std::errc::no_such_file_or_directory,
                                              {}, pathText};
        } else if (sawEmptyFile) {
            // The file was there, still empty, on the previous pass and is now gone: waiting for
            // its content is given up before the deadline.
            return HardwareConfigClientError {std::errc::no_such_file_or_directory, {}, pathText};
        }

        sawEmptyFile = fs::is_regular_file(status);
        // The code tells the two timeouts apart: timed_out for a file that stayed empty,
        // no_such_file_or_directory for one that did not appear.
        if (Clock::now() >= deadline)
            return HardwareConfigClientError {sawEmptyFile ? std::errc::timed_out
                                                           : std::errc::no_such_file_or_directory,
                                              {}, pathText};
        sleepUntilNextPass(deadline);
    }

    // The file may vanish between the checks above and here (its server
    // ending): a failure to report, not an exception that would bring down
    // the caller or the server it is launching.
    std::error_code timeError;
    // Taken before the content is read: if the file is rewritten in between, the record holds the
    // older time, not one newer than its text.
    const fs::file_time_type lastWriteTime = fs::last_write_time(lockPath, timeError);
    if (timeError)
        return HardwareConfigClientError {timeError, {}, pathText};
    // One answer for both ways of not being a lock: a file over the size limit and a text without
    // host, process id or pipe.
    const HardwareConfigClientError notALockFile {HardwareConfigClientErrc::LOCK_FILE_READ_FAILED,
                                                  "format not recognized", pathText};
    auto text = readWholeFile(lockPath, lockFileSizeLimit);
    if (!text)
        return text.error().code == std::errc::file_too_large ? notALockFile : text.error();

    ServerLockFile lock = parseLockFile(text.value());
    // The parser itself never fails; missing or malformed fields show up only here.
    if (!lock.isValid())
        return notALockFile;
    lock.path = lockPath;
    lock.lastWriteTime = lastWriteTime;
    return lock;
}

HardwareConfigClientResult<std::string> readWholeFile(const std::filesystem::path& path,
                                                      std::optional<std::size_t> sizeLimit)
{
    std::unique_ptr<std::FILE, FileCloser> file;
    int lastError = 0;
    for (int attempt = 0; attempt < openAttempts && !file; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(openRetryPause);
        file.reset(std::fopen(path.c_str(), "rb"));
        // Used only when the open failed. It is saved at once because later calls may overwrite
        // errno.
        lastError = errno;
    }
    if (!file)
        return HardwareConfigClientError {std::error_code(lastError, std::generic_category()), {}, path.string()};

    std::string contents;
    char chunk[4096];
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart after
    // the loop.
    while (const std::size_t count = std::fread(chunk, 1, sizeof chunk, file.get())) {
        contents.append(chunk, count);
        // Tested after each chunk, so an endless source cannot fill memory. With the 65536-byte
        // lock limit, sixteen full chunks still pass and one further byte fails.
        if (sizeLimit && contents.size() > *sizeLimit)
            return HardwareConfigClientError {std::make_error_code(std::errc::file_too_large), {}, path.string()};
    }
    if (std::ferror(file.get()))
        return HardwareConfigClientError {std::error_code(errno, std::generic_category()), {}, path.string()};
    return contents;
}

// Fills only the fields found in the text; path and lastWriteTime are left for readLockFile. Lines
// without '=' and unknown keys are skipped. When a key is repeated the last value wins, except for
// LIBRARIES, whose entries add up.
ServerLockFile parseLockFile(const std::string& text)
{
    ServerLockFile lock;
    for (const std::string_view line : splitDroppingEmpty(text, "\r\n")) {
        // Only the first '=' separates, so a value may itself contain that character.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "HOSTNAME") {
            lock.hostname = value;
        } else if (key == "PID") {
            lock.pid = parsePid(value);
        } else if (key == "PIPE") {
            lock.pipe = value;
        } else if (key == "LIBRARIES") {
            for (const std::string_view library : splitDroppingEmpty(value, ";"))
                lock.libraries.emplace_back(library);
        } else if (key == "USERNAME") {
            lock.username = value;
        }
    }
    return lock;
}

std::string writeLockFileText(const std::string& hostname, std::uint32_t pid, const std::string& pipe,
                              const std::vector<std::filesystem::path>& libraries, const std::string& username)
{
    // Libraries end with ';' instead of being joined by it: two give "LIBRARIES=/a;/b;". The
    // parser drops the empty part after the last one, and an empty list reads back as no
    // libraries.
    std::string text = "HOSTNAME=" + hostname + "\nPID=" + std::to_string(pid) + "\nPIPE=" + pipe + "\nLIBRARIES=";
    for (const auto& library : libraries)
        text += library.string() + ';';
    text += "\nUSERNAME=" + username + "\n";
    return text;
}

} // namespace norda::config_hw::client
