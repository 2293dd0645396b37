#pragma once

#include <QFileDevice>
#include <QString>

#include <functional>
#include <optional>

#include <sys/types.h>

class QByteArray;
class QDir;
class QIODevice;

namespace varentek::lvx::lvxqueryapi {

// The Unix mode bits of Qt's permissions, the owner's and the user's alike.
mode_t unixModeOf(QFileDevice::Permissions permissions);

// The step at which a whole-file write stopped; Refused: before anything was
// written, since the path may not be written (writeWholeFileInTree) or the
// content is more than its reader takes (WholeFileOptions::readCap).
enum class WholeFileStep { None, Refused, Open, Write, Commit };

// The outcome of a whole-file write: on failure the step and its cause, as
// the device named it ("File too large", "No space left on device", ...).
struct WholeFileResult
{
    WholeFileStep failedStep = WholeFileStep::None;
    QString cause;

    bool ok() const { return failedStep == WholeFileStep::None; }
    // The cause, with the path in front unless the cause names it already.
    QString describe(const QString &path) const;
};

struct WholeFileOptions
{
    // The mode of a file that does not exist yet; an existing file keeps its own.
    std::optional<QFileDevice::Permissions> newFilePermissions;
    // The mode of the file whether it exists or not (a copy takes its source's).
    std::optional<QFileDevice::Permissions> permissions;
    // Runs once the whole new content sits in the temporary file, just before
    // it replaces the file.
    std::function<void()> beforeCommit;
    // The most its reader takes back (a readcaps constant): more is refused
    // before anything is written, so that the file is never replaced by one
    // its own reader refuses.
    std::optional<qint64> readCap;
};

// Writes `bytes` as the whole content of `path`: into a temporary file beside
// it that replaces the file only once every byte is written, so a failed write
// (disk full, size limit, more than `readCap`) leaves the old file as it was
// and nothing behind.
// A link at `path` is written through (QSaveFile resolves it), so files of
// trees that came from outside go through writeWholeFileInTree. Missing
// folders are not created.
WholeFileResult writeWholeFile(const QString &path, const QByteArray &bytes, const WholeFileOptions &options = {});

// Why `size` bytes may not replace a file whose reader takes `readCap`: the
// cause every writer checked against its reader gives.
QString readCapRefusal(qint64 size, qint64 readCap);

// The same with the content read from `source`, open for reading, piece by piece.
WholeFileResult writeWholeFile(const QString &path, QIODevice &source, const WholeFileOptions &options = {});

// writeWholeFile for a file of a tree that came from outside (a cloned
// project, a fetched board or asset, a template) or lies in one, written on
// the tree layer (OutsideTree::writeWhole) from a handle of `tree`, which is
// taken as it resolves: the write never reaches beyond it. A link at `path`
// is refused, never written through, since it may name any file of the
// user's (and is left as it is: a link there may be the user's own doing).
// So is a path outside `tree` by its text, one whose folder leads out of it
// through a link, and a folder or special file at `path`. A folder link that
// stays inside the tree is followed once, by its text, to the name it leads
// to, which is then written on the layer. A refusal fails at
// WholeFileStep::Refused with a cause that says why.
WholeFileResult writeWholeFileInTree(const QDir &tree, const QString &path, const QByteArray &bytes,
                                     const WholeFileOptions &options = {});

} // namespace varentek::lvx::lvxqueryapi
