#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace norda::config_toolkit::memory {

// What a memory export was made from: its configuration file's size,
// modification time and content hash, taken before the export program ran.
// It is kept beside the export cache, so that the cache is served only for
// the very configuration it was made from: a file edited while the program
// ran, or replaced by an older-dated copy, is exported again.
struct MemoryExportSource
{
    qint64 size = 0;
    // Nanoseconds since the epoch.
    qint64 modified = 0;
    // SHA-256 of the content, 32 raw bytes.
    QByteArray sha256;

    bool operator==(const MemoryExportSource &) const = default;

    // The record of the file at `path` (a link followed, as the export
    // program reads it); nothing when it cannot be read whole, or when it
    // changed while it was read.
    static std::optional<MemoryExportSource> ofFile(const QString &path);

    // "size=<n>\nmodified=<n>\nsha256=<64 hex digits>\n".
    QByteArray toText() const;
    // The record from exactly the text toText writes; nothing for any other.
    static std::optional<MemoryExportSource> fromText(const QByteArray &text);
};

// The record's file beside the export cache: "<cache>.source".
QString memoryExportSourcePath(const QString &cachePath);

// The most bytes a record's file is read to.
constexpr qint64 memoryExportSourceLimit = 256;

} // namespace norda::config_toolkit::memory
