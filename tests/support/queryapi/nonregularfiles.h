#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

namespace lvxtest {

// A local file that is no regular file, placed where a reader of whole
// documents looks: a reader that opened it anyway would block in the open,
// block in a read, read without end, or fail in its own way. It knows how to
// set such a reader free, so that a fault fails its test instead of hanging
// the suite (see HangWatchdog).
class NonRegularFile
{
public:
    enum class Kind {
        // A named pipe no one writes to: opening it for reading waits for a
        // writer.
        SilentPipe,
        // A named pipe that holds a few bytes and a writer that never
        // closes: reading it waits for more.
        OpenPipe,
        // A link to /dev/zero: reading it never ends.
        Device,
        Folder,
        // A listening Unix-domain socket.
        Socket,
    };

    // Places it at `path`, its folder made as needed.
    NonRegularFile(Kind kind, const QString &path);
    ~NonRegularFile();
    NonRegularFile(const NonRegularFile &) = delete;
    NonRegularFile &operator=(const NonRegularFile &) = delete;

    bool isPlaced() const { return m_placed; }

    // Ends the wait of a reader that opened it: a writer comes and goes at
    // the silent pipe, the open pipe's writer closes. False for the device,
    // whose reader nothing frees. Safe from another thread.
    bool release();

private:
    Kind m_kind;
    QByteArray m_path;
    bool m_placed = false;
    // The open pipe's writer, or the socket.
    std::atomic<int> m_fd{-1};
};

struct NonRegularFileCase
{
    const char *name;
    NonRegularFile::Kind kind;
};

// Each kind once, for a table of cases to walk.
inline constexpr NonRegularFileCase nonRegularFiles[] = {
    {"a named pipe no one writes to", NonRegularFile::Kind::SilentPipe},
    {"a named pipe whose writer never closes", NonRegularFile::Kind::OpenPipe},
    {"a link to a device that never ends", NonRegularFile::Kind::Device},
    {"a folder", NonRegularFile::Kind::Folder},
    {"a socket", NonRegularFile::Kind::Socket},
};

} // namespace lvxtest
