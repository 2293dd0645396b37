#pragma once

#include <QByteArray>
#include <QString>

#include <thread>

namespace lvxtest {

// A file that a reader of outside files refuses without reading it through,
// put where the reader under test looks.
struct RefusedFile
{
    enum class Kind { NamedPipe, LinkToDevice, PastTheCap };

    const char *name;
    Kind kind;

    // Makes it at `path` in place of whatever is there (its folder made as
    // needed): a named pipe no one writes to, a link to /dev/zero, or a file
    // of `cap` + 1 bytes that starts with `head` (so that a reader without
    // the cap would take it) and is sparse after it, so a large cap costs no
    // disk.
    bool place(const QString &path, qint64 cap, const QByteArray &head = {}) const;
    // What the bounded reader says of it: "Cannot read '<path>': <cause>".
    QString error(const QString &path, qint64 cap) const;
};

// A named pipe at `path` (its folder made as needed) whose one writer hands
// `content` to the first reader that opens it and then closes, so that the
// reader gets `content` and its end. A reader that should refuse pipes but
// opens one anyway thus reads a whole file rather than blocking for good,
// and its test fails instead of hanging. `content` must fit the pipe's
// buffer (64 KiB), and the pipe must stay in place while this lives.
class FedNamedPipe
{
public:
    FedNamedPipe(const QString &path, const QByteArray &content);
    // Lets a writer that no reader came for go.
    ~FedNamedPipe();
    FedNamedPipe(const FedNamedPipe &) = delete;
    FedNamedPipe &operator=(const FedNamedPipe &) = delete;

    bool isReady() const { return m_writer.joinable(); }

private:
    QByteArray m_path;
    std::thread m_writer;
};

// Each kind once, for a table of cases to walk.
inline constexpr RefusedFile refusedFiles[] = {
    {"a named pipe", RefusedFile::Kind::NamedPipe},
    {"a link to a device", RefusedFile::Kind::LinkToDevice},
    {"a file past the cap", RefusedFile::Kind::PastTheCap},
};

} // namespace lvxtest
