#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>

namespace varentek::lvx::lvxqueryapi {

// The outcome of reading a whole file that came from outside: its bytes, or
// where and why the read stopped.
struct WholeFileRead
{
    // Callers keep their own texts for a file that is missing or cannot be
    // opened.
    enum class Failure { None, Open, NotRegular, TooLarge, Read };

    QByteArray bytes;
    Failure failure = Failure::None;
    // Why, without the path: the system's reason, "not a regular file" or
    // "larger than the limit of N bytes".
    QString cause;

    bool ok() const { return failure == Failure::None; }
    // "Cannot read '<path>': <cause>".
    QString describe(const QString &path) const;
};

// Size caps for the kinds of file read from outside. Each is far above what
// a real file of its kind holds.
namespace readcaps {
inline constexpr qint64 propsJson = 4 * 1024 * 1024;
// A capabilities manifest, downloaded whole. The largest we have
// (tests/queryapi/data/manifestwriter) holds 3 definitions in 743 bytes,
// some 250 bytes each as written indented: 1 MiB holds about 4,000.
inline constexpr qint64 capabilitiesManifest = 1024 * 1024;
inline constexpr qint64 versionText = 64 * 1024;
// The checksum recorded beside a folder copied into a project.
inline constexpr qint64 checksumText = 64 * 1024;
inline constexpr qint64 listText = 4 * 1024 * 1024;
inline constexpr qint64 catalogDocument = 16 * 1024 * 1024;
// Designs the stand-in server loads.
inline constexpr qint64 designDocument = 64 * 1024 * 1024;
// Response files, request (.lvx) files, ignore files.
inline constexpr qint64 argumentText = 1024 * 1024;
// Files the library writes and reads back: settings, watch lists, lock
// histories, project caches.
inline constexpr qint64 stateFile = 16 * 1024 * 1024;
// Makefiles of projects and boards, and the files they include.
inline constexpr qint64 makefileText = 16 * 1024 * 1024;
// A board's bsp.mk parsed into lines and assignments, its devices resolved:
// at this cap its costliest shapes (a line end or a short assignment to
// every few bytes) take about a second in an optimised build and hold some
// 80 MiB. A real one holds a few hundred bytes.
inline constexpr qint64 boardMakefile = 1024 * 1024;
// Board-support template descriptions, their file lists and the files they
// copy into a board.
inline constexpr qint64 templateFile = 64 * 1024 * 1024;
// Raster pictures that device libraries show beside parameters.
inline constexpr qint64 parameterImage = 32 * 1024 * 1024;
// Text files read whole without a kind of their own: tool help pages,
// license headers.
inline constexpr qint64 plainText = 64 * 1024 * 1024;
} // namespace readcaps

// Reads the whole of a file that came from outside (a cloned repository, a
// download, a device library, a design). Only a regular file is read; a link
// is followed only to one, so that a link to a device never feeds the reader
// without end and a named pipe never blocks it; a socket, which no open
// takes, is refused as no regular file too. A file of more than
// `maxBytes` bytes is refused whole. Memory grows with what is read, never
// with the cap.
WholeFileRead readWholeFile(const QString &path, qint64 maxBytes);

// A file that openRegularFile opens. It is read through the descriptor that
// was checked, and a QFile opened on a descriptor forgets its name: this one
// keeps it, for messages about the file and for opening it again.
class RegularFile : public QFile
{
public:
    explicit RegularFile(const QString &name) : QFile(name), m_name(name) {}

    QString fileName() const override { return m_name; }

private:
    QString m_name;
};

// Opens `file` (by the name it was given) for reading in pieces, on the same
// terms as readWholeFile but with no size cap: for readers that stream and
// so hold no more than they use. The file reads the very descriptor that was
// checked, so that nothing swapped in after the check is opened; it seeks
// as usual, and still gives its name once open. The result's
// bytes stay empty.
WholeFileRead openRegularFile(RegularFile &file);

// UTF-8 text as a text stream reads it line by line: a leading byte-order
// mark dropped, lines ended by "\n" or "\r\n", no empty line after a final
// line end.
QStringList textLines(const QByteArray &utf8);
// How many lines textLines() gives, none of them made.
qsizetype textLineCount(QByteArrayView utf8);

// `utf8` as text, each byte-order mark in it a character, one at its start
// too; nothing when the bytes are no UTF-8. Its text gives the same bytes
// back.
std::optional<QString> utf8Text(QByteArrayView utf8);

} // namespace varentek::lvx::lvxqueryapi
