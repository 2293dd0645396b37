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

// Where the document's root may start: after its XML declaration, if any.
qsizetype prologEnd(const QByteArray &document)
{
    if (!document.startsWith("<?xml"))
        return 0;
    const qsizetype end = document.indexOf("?>");
    return end < 0 ? 0 : end + 2;
}

QByteArray outsideDocument(OutsideFile kind, QByteArray document)
{
    if (kind == OutsideFile::DeclaredEntity)
        return document.insert(prologEnd(document), "<!DOCTYPE r [<!ENTITY e \"e\">]>");
    // First in the root, so that a reader meets it before anything it looks
    // for.
    const qsizetype rootStart = document.indexOf('<', prologEnd(document));
    const qsizetype rootTagEnd = rootStart < 0 ? -1 : document.indexOf('>', rootStart);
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
    case OutsideFile::DeepNesting: {
        const QByteArray content = outsideDocument(kind, document);
        QFile file(path);
        placed = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
        break;
    }
    }
    if (!placed)
        throw std::runtime_error("cannot lay out " + path.toStdString());
    return path;
}

PipeWriter::PipeWriter(const QString &pipe)
    : m_pipe(QFile::encodeName(pipe))
    , m_thread([path = m_pipe] {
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
    m_thread.join();
    if (fd >= 0)
        ::close(fd);
}

} // namespace lvxtest
