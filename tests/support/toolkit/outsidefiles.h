#pragma once

#include <QByteArray>
#include <QString>

namespace lvxtest {

// What a reader of files from outside must refuse rather than read: a link
// to a device that never ends, a named pipe that blocks whoever opens it
// until a writer comes, and documents that grow without bound once parsed.
enum class OutsideFile { LinkToDevZero, NamedPipe, DeclaredEntity, DeepNesting };

// Lays out `kind` at `path`, creating its folder, and returns `path`. The
// documents are `document` with a document type declaring an entity ahead
// of its root, and `document` with 1000 levels of elements before its last
// end tag, so that a reader that took them would find its own root. Throws
// std::runtime_error when the file cannot be laid out.
QString placeOutsideFile(const QString &path, OutsideFile kind, const QByteArray &document = "<r></r>");

} // namespace lvxtest
