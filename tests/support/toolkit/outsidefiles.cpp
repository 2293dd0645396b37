/*
 * Lays out files that a reader has to refuse, and keeps a named pipe from blocking a test.
 * placeOutsideFile() leaves the link and the pipe to RefusedFile; for the other kinds
 * outsideDocument() works the shape into the caller's document as text, without parsing it.
 * PipeWriter is independent of that and takes the path of an existing pipe.
 */
#include "tests/support/toolkit/outsidefiles.h"

#include "support/queryapi/refusedfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>


namespace lvxtest {

namespace {

constexpr int deepNestingLevels = 1000;
constexpr int declaredAttributes = 1000;
constexpr int rootAttributes = 100000;

// Joins `count` copies of `format` with %1 replaced by the index: a count of 2 and " x%1=\"\""
// give ` x0="" x1=""`. The numbers keep the names distinct, as XML allows no attribute twice in a
// tag.
QByteArray attributeList(int count, const char *format)
{
    QByteArray list;
    for (int i = 0; i < count; ++i)
        list += QByteArray(format).replace("%1", QByteArray::number(i));
    return list;
}

// Where the document's root may start: after its XML declaration, if any.
qsizetype prologEnd(const QByteArray &document)
{
    if (!document.startsWith("<?xml"))
        return 0;
    const qsizetype end = document.indexOf("?>");
    // In `<?xml version="1.0"?><r/>` the "?>" is at 19, so the root starts at 21. A document type
    // has to come after the declaration, which must stay first.
    return end < 0 ? 0 : end + 2;
}

QByteArray outsideDocument(OutsideFile kind, QByteArray document)
{
    if (kind == OutsideFile::DeclaredEntity)
        return document.insert(prologEnd(document), "<!DOCTYPE r [<!ENTITY e \"e\">]>");
    if (kind == OutsideFile::DeclaredAttributes)
        return document.insert(prologEnd(document),
                               "<!DOCTYPE r [<!ATTLIST r" + attributeList(declaredAttributes, " x%1 CDATA \"v\"") + ">]>");
    // Takes the first "<" after the declaration as the root, so `document` must have no comment or
    // document type ahead of it.
    const qsizetype rootStart = document.indexOf('<', prologEnd(document));
    if (kind == OutsideFile::ManyAttributes) {
        const qsizetype nameEnd = rootStart < 0 ? -1 : document.indexOf(' ', rootStart);
        const qsizetype tagEnd = rootStart < 0 ? -1 : document.indexOf('>', rootStart);
        const qsizetype at = nameEnd >= 0 && nameEnd < tagEnd ? nameEnd : tagEnd - (document.at(tagEnd - 1) == '/');
        if (tagEnd < 0)
            throw std::runtime_error("the document has no root to add attributes to");
        // Each attribute brings its own leading blank. In "<r></r>" they go in at 2, right behind
        // the name; in `<r a="1"></r>` also at 2, ahead of the existing one.
        return document.insert(at, attributeList(rootAttributes, " x%1=\"\""));
    }
    // First in the root, so that a reader meets it before anything it looks
    // for.
    const qsizetype rootTagEnd = rootStart < 0 ? -1 : document.indexOf('>', rootStart);
    // "<r/>" has no inside to nest in. In "<r></r>" the tag ends at 2 and the elements go in at 3.
    if (rootTagEnd < 0 || document.at(rootTagEnd - 1) == '/')
        throw std::runtime_error("the document has no root with content to nest in");
    return document.insert(rootTagEnd + 1, QByteArray("<a>").repeated(deepNestingLevels)
                                               + QByteArray("</a>").repeated(deepNestingLevels));
}

} // namespace

QString placeOutsideFile(const QString &path, OutsideFile kind, const QByteArray &document)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    bool placed = false;
    switch (kind) {
    case OutsideFile::LinkToDevZero:
        placed = RefusedFile{"a link to a device", RefusedFile::Kind::LinkToDevice}.place(path, 0);
        break;
    case OutsideFile::NamedPipe:
        placed = RefusedFile{"a named pipe", RefusedFile::Kind::NamedPipe}.place(path, 0);
        break;
    case OutsideFile::DeclaredEntity:
    case OutsideFile::DeepNesting:
    case OutsideFile::DeclaredAttributes:
    case OutsideFile::ManyAttributes: {
        const QByteArray content = outsideDocument(kind, document);
        QFile file(path);
        // A short write, as on a full disk, counts as a failure too, so no test runs on a
        // truncated document.
        placed = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
        break;
    }
    }
    if (!placed)
        throw std::runtime_error("cannot lay out " + path.toStdString());
    return path;
}

// m_pipe is declared before m_thread and so is ready when the thread starts. The thread works on
// its own copy of the path and never touches the object.
PipeWriter::PipeWriter(const QString &pipe)
    : m_pipe(QFile::encodeName(pipe))
    , m_thread([path = m_pipe] {
        // Blocks until some reader has the pipe open; if the path cannot be opened, the thread
        // just ends.
        const int fd = ::open(path.constData(), O_WRONLY);
        if (fd >= 0)
            ::close(fd);
    })
{
}

PipeWriter::~PipeWriter()
{
    // A reading end opened without waiting lets a writer still waiting in
    // open() go on.
    const int fd = ::open(m_pipe.constData(), O_RDONLY | O_NONBLOCK);
    // The reading end stays open until the thread has ended: were it closed earlier, a writer
    // reaching open() only afterwards would wait forever.
    m_thread.join();
    if (fd >= 0)
        ::close(fd);
}

} // namespace lvxtest
