/*
 * Provides the files, sockets, descriptors and environment changes that client and server tests
 * need from the operating system. Free functions prepare files and sockets or collect an ended
 * child, while the classes hold a process resource and release it in their destructors. Setup that
 * fails in the file writer, the descriptor probe, the stream redirection or the open watch throws,
 * whereas makeAbandonedSocket reports failure by its result.
 */
#include "tests/support/server_client/serverclientfixtures.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lvxtest::server_client {

namespace fs = std::filesystem;

fs::path fixturesDir()
{
    return LVX_SERVER_CLIENT_FIXTURES_DIR;
}

void writeTextFile(const fs::path& path, const std::string& text)
{
    // A bare file name has an empty parent path, which create_directories would reject.
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed open leaves the stream in a failed state, so this one check covers opening, writing
    // and flushing.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

void installScript(const std::string& fixtureName, const fs::path& target)
{
    if (target.has_parent_path())
        fs::create_directories(target.parent_path());
    fs::copy_file(fixturesDir() / fixtureName, target, fs::copy_options::overwrite_existing);
    // Replaces the copied mode with 0750, whatever the fixture's own permissions are.
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

bool makeAbandonedSocket(const std::filesystem::path& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The terminating null must fit too: with the 108 bytes of sun_path on Linux, a path of 107
    // bytes passes and one of 108 is refused.
    if (path.native().size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Bound and closed without removing the file: what a killed server leaves.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// Blocks until the process ends, so the server must have been told to stop first; the pid must be
// that of a direct child.
void reapFakeServer(std::uint32_t pid)
{
    ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
}

InheritableDescriptor::InheritableDescriptor()
{
    // F_DUPFD makes a copy without close-on-exec, at a free number.
    const int file = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Takes the lowest free number from 64 up, clear of the low numbers that ordinary opens
    // receive.
    fd_ = file < 0 ? -1 : ::fcntl(file, F_DUPFD, 64);
    if (file >= 0)
        ::close(file);
    if (fd_ < 0)
        throw std::runtime_error("cannot open the probe descriptor");
}

InheritableDescriptor::~InheritableDescriptor()
{
    ::close(fd_);
}

ScopedStandardStreams::ScopedStandardStreams(const fs::path& file)
{
    // Text still buffered belongs to the old streams, so it must go out before they are replaced.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const int target = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (target < 0)
        throw std::runtime_error("cannot open " + file.string());
    for (int stream = 0; stream < 3; ++stream) {
        // The saved copy gets a number of 3 or more, so it never occupies a standard stream. If
        // the stream was closed, -1 is stored and the destructor closes it again. The dup2 copies
        // lack close-on-exec, so children inherit them, and they share one file offset, so output
        // and error don't overwrite each other.
        saved_[stream] = ::fcntl(stream, F_DUPFD_CLOEXEC, 3);
        ::dup2(target, stream);
    }
    ::close(target);
}

ScopedStandardStreams::~ScopedStandardStreams()
{
    // Flushes while the streams still point at the file, or the buffered text would end up in the
    // restored ones.
    std::fflush(nullptr);
    for (int stream = 0; stream < 3; ++stream) {
        if (saved_[stream] >= 0) {
            ::dup2(saved_[stream], stream);
            ::close(saved_[stream]);
        } else {
            ::close(stream);
        }
    }
}

FileOpenWatch::FileOpenWatch(const fs::path& file)
    : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), name_(file.filename().string())
{
    // The folder is watched, so that the file need not exist yet.
    if (fd_ < 0 || ::inotify_add_watch(fd_, file.parent_path().c_str(), IN_OPEN) < 0)
        throw std::runtime_error("cannot watch " + file.string());
}

FileOpenWatch::~FileOpenWatch()
{
    ::close(fd_);
}

int FileOpenWatch::takeOpenings(std::chrono::milliseconds wait)
{
    pollfd ready {fd_, POLLIN, 0};
    ::poll(&ready, 1, static_cast<int>(wait.count()));
    int openings = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(fd_, buffer, sizeof buffer);
        // The descriptor is non-blocking, so read returns -1 once the queue is drained; that ends
        // the loop after the single wait in poll.
        if (length <= 0)
            return openings;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // An event with len 0 concerns the folder itself and carries no name to compare.
            if ((event->mask & IN_OPEN) && event->len > 0 && name_ == event->name)
                ++openings;
            // Events vary in length: a 16-byte header followed by a null-padded name, so one with
            // len 16 moves on by 32 bytes.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value)
{
    // No value unsets the variable, whereas an empty string still goes through set.
    if (value)
        environment_.set(name, QString::fromStdString(*value));
    else
        environment_.unset(name);
}

} // namespace lvxtest::server_client
