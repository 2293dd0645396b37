#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

#include <sys/stat.h>

namespace varentek::lvx::lvxqueryapi {
class OutsideTree;
}

namespace lvx::standin {

struct DesignFileReading;

// Which file a design path led to and what it held when the server read or
// wrote it: the file's device and inode (through links, as an open follows
// them), its size and modification time, and a hash of the bytes read or
// written. Equal stamps mean the path still leads to the same file with the
// same content; an edit, a checkout, a file replaced or a link re-pointed
// all give another stamp. The hash is of the bytes themselves, so a file
// that changes between the read and the look at its status never passes
// for the one that was read.
class DesignFileStamp
{
public:
    // Reads the file at `path` now: its bytes with their stamp, or why not.
    static DesignFileReading takeNow(const QString& path);
    // Reads the file `name` of `folder` now through the folder's handle:
    // the folder's, wherever it was moved meanwhile, and never through a
    // link (a link there reads as Unreadable).
    static DesignFileReading takeNowIn(const varentek::lvx::lvxqueryapi::OutsideTree& folder, const QByteArray& name);
    // The stamp of `bytes` just read from or written to `path`; none when
    // the path leads to nothing any more.
    static std::optional<DesignFileStamp> of(const QString& path, const QByteArray& bytes);
    // How many names (hard links) the file that `path` leads to has; 0 when
    // it leads to nothing.
    static std::uint64_t nameCountOf(const QString& path);

    bool operator==(const DesignFileStamp&) const = default;
    // Whether both stamps are of the same bytes, whichever file held them
    // and whenever it was written: a file written again with the bytes it
    // held (touched, checked out again, replaced by a copy) has no change
    // that writing over it would lose.
    bool sameBytesAs(const DesignFileStamp& other) const
    {
        return m_size == other.m_size && m_sha256 == other.m_sha256;
    }

private:
    static DesignFileStamp ofStatus(const struct stat& status, const QByteArray& bytes);

    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    std::int64_t m_size = -1;
    std::int64_t m_modifiedNs = -1;
    QByteArray m_sha256;
};

// One look at a design file.
struct DesignFileReading
{
    enum class Outcome { Read, Missing, Unreadable };

    Outcome outcome = Outcome::Missing;
    QByteArray bytes;        // when read
    DesignFileStamp stamp;   // when read
    std::uint64_t names = 0; // when read by takeNowIn: its names (hard links)
    QString cause;           // otherwise: why, without the path
};

} // namespace lvx::standin
