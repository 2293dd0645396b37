#pragma once

#include <QByteArray>
#include <QString>

#include <thread>

namespace lvxtest {

// What a reader of files from outside must refuse rather than read: a link
// to a device that never ends, a named pipe that blocks whoever opens it
// until a writer comes, and documents that grow without bound once parsed.
enum class OutsideFile {
    LinkToDevZero,
    NamedPipe,
    DeclaredEntity,
    DeepNesting,
    DeclaredAttributes,
    ManyAttributes,
};

// Lays out `kind` at `path`, creating its folder, and returns `path`. The
// documents are `document` with a document type declaring an entity (or
// 1000 attributes with defaults, which every element would then carry)
// ahead of its root, `document` with 1000 levels of elements first in its
// root, and `document` whose root carries 100,000 attributes (the stream
// reader's duplicate check takes quadratic time in one tag), so that a
// reader that took them would find its own root and meet the shape before
// anything it looks for. Throws std::runtime_error when the file cannot be
// laid out.
QString placeOutsideFile(const QString &path, OutsideFile kind, const QByteArray &document = "<r></r>");

// The writing end of a named pipe, opened by a thread of the test and
// closed at once: a reader that wrongly opens the pipe by name gets its end
// and then the end of the input, and so returns instead of blocking. Let go
// on destruction whether a reader came or not, so that nothing waits.
class PipeWriter
{
public:
    explicit PipeWriter(const QString &pipe);
    ~PipeWriter();
    PipeWriter(const PipeWriter &) = delete;
    PipeWriter &operator=(const PipeWriter &) = delete;

private:
    QByteArray m_pipe;
    std::thread m_thread;
};

} // namespace lvxtest
