#include "tests/support/toolkit/outsidefiles.h"

#include "support/queryapi/refusedfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>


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
    const qsizetype lastEndTag = document.lastIndexOf("</");
    if (lastEndTag < 0)
        throw std::runtime_error("the document has no end tag to nest before");
    return document.insert(lastEndTag, QByteArray("<a>").repeated(deepNestingLevels)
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

} // namespace lvxtest
