#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

#include <sys/types.h>

namespace varentek::lvx::lvxqueryapi {

// A tree that came from outside (a cloned project or application, a fetched
// board or asset, a template, an import, a generated-code folder) is worked
// on only from a handle of its root folder. Every name below the root is
// resolved without following a link, so nothing a link in the tree names,
// nor anything swapped in between two steps, is ever read, written or
// deleted. Names are raw bytes, as the file system keeps them, from listing
// to copy to delete: a name that is not valid UTF-8 is an entry like any
// other. Every write, close, rename and removal is checked.
//
// A relative name is "a/b/c": no empty part, no "." or "..", no leading "/".

// The outcome of one step: empty when it worked, else the path it concerns
// and why.
struct TreeResult
{
    QString path;
    QString cause;
    // The system's error number where the system refused, else 0.
    int error = 0;
    // Refused for the tree's sake: a name outside it, or a link where
    // nothing in the tree is reached through one.
    bool refused = false;

    bool ok() const { return cause.isEmpty(); }
    // "<path>: <cause>".
    QString describe() const;

    static TreeResult failure(const QString &path, const QString &cause) { return TreeResult{path, cause, 0, false}; }
    static TreeResult refusal(const QString &path, const QString &cause) { return TreeResult{path, cause, 0, true}; }
    // The cause is the system's text for `error`; a link on the way or a
    // path leading out counts as refused.
    static TreeResult systemFailure(const QString &path, int error);
};

// The most folder levels a walk over a whole tree (a removal, a copy, a
// backup, a comparison, a checksum) goes below the folder it starts at. Ours
// nest a few dozen; a tree from outside nests as deep as it likes, and a walk
// holds each level's folder open.
inline constexpr int outsideTreeDepthLimit = 256;
// Why a walk stops at a folder past that bound: "nested deeper than 256
// folder levels".
QString outsideTreeDepthText();

enum class TreeEntryType { Missing, Folder, File, Link, Other };

struct TreeEntry
{
    QByteArray name;
    TreeEntryType type = TreeEntryType::Missing;
};

// What an entry is by itself, a link not followed.
struct TreeEntryStatus
{
    TreeEntryType type = TreeEntryType::Missing;
    qint64 size = 0;
    mode_t mode = 0;
};

// The step at which a whole-file write stopped. Refused: what stands at the
// name, or on the way to it, may not be written; nothing was written.
enum class TreeWriteStep { None, Refused, Open, Write, Replace };

struct TreeWriteOptions
{
    // The new file's mode; without it an existing file's mode is kept and a
    // new file gets 0666 less the umask.
    std::optional<mode_t> mode;
    // Whether the content reaches the disk before it replaces the file. Off
    // for the many files of a copy, whose whole is made safe by its rename.
    bool sync = true;
    // The mode of a file that does not stand yet, where `mode` is not set.
    std::optional<mode_t> newFileMode;
    // Runs once the whole new content sits in the temporary file, just
    // before it replaces the file.
    std::function<void()> beforeReplace;
    // Where set, receives the step at which the write stopped (None when it
    // worked).
    TreeWriteStep *failedStep = nullptr;
    // Whether a fifo, socket or device at the name is replaced like a file
    // (never opened) instead of refused.
    bool replaceSpecialFile = false;
};

// Writes the content of a file being written whole into its descriptor;
// returns 0, or the system's error number of the failure.
using TreeFill = std::function<int(int descriptor)>;

// Exchange: both entries must stand; they trade names in one step, so
// that whatever stood at the target is still there, under the source's
// name, to be looked at. A file system without it fails with EINVAL.
enum class TreeRenameMode { NoReplace, Replace, Exchange };

// An open file of a tree, closed with the object.
class TreeFile
{
public:
    TreeFile() = default;
    explicit TreeFile(int descriptor) : m_descriptor(descriptor) {}
    TreeFile(TreeFile &&other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}
    TreeFile &operator=(TreeFile &&other) noexcept;
    TreeFile(const TreeFile &) = delete;
    TreeFile &operator=(const TreeFile &) = delete;
    ~TreeFile();

    bool isOpen() const { return m_descriptor >= 0; }
    int descriptor() const { return m_descriptor; }

private:
    int m_descriptor = -1;
};

class OutsideTree
{
public:
    OutsideTree() = default;
    OutsideTree(OutsideTree &&other) noexcept;
    OutsideTree &operator=(OutsideTree &&other) noexcept;
    OutsideTree(const OutsideTree &) = delete;
    OutsideTree &operator=(const OutsideTree &) = delete;
    ~OutsideTree();

    // Opens the folder at `root`. The root itself is the caller's choice and
    // is taken as it resolves; only what lies below it is held to the tree.
    static OutsideTree open(const QString &root, TreeResult *result = nullptr);

    bool isOpen() const { return m_root >= 0; }
    // The root as it was given, cleaned.
    QString rootPath() const { return m_rootPath; }
    // The path of `relative` below the root, for messages.
    QString pathOf(const QByteArray &relative) const;

    // Whether `relative` is a name below a root (see above).
    static bool isRelativeName(const QByteArray &relative);
    // The relative name of `path` below `root` by their text, or nothing
    // when `path` is not strictly below `root`.
    static std::optional<QByteArray> relativeNameOf(const QString &root, const QString &path);
    // `relative` with `name` appended.
    static QByteArray join(const QByteArray &relative, const QByteArray &name);
    // The folder part of `relative`: empty for a name at the root.
    static QByteArray folderOf(const QByteArray &relative);

    // The folder `relative` as a tree of its own; empty relative: the root again.
    OutsideTree folder(const QByteArray &relative, TreeResult *result = nullptr) const;

    TreeEntryStatus status(const QByteArray &relative) const;
    TreeEntryType type(const QByteArray &relative) const { return status(relative).type; }

    // The entries of the folder `relative` (empty: the root), "." and ".."
    // left out, hidden ones in, ordered by their bytes.
    QList<TreeEntry> list(const QByteArray &relative, TreeResult *result = nullptr) const;

    // Opens a regular file for reading. A link, fifo, socket, device or
    // folder is refused without blocking and without being opened further.
    TreeFile openForReading(const QByteArray &relative, TreeResult *result = nullptr) const;
    // The whole of a regular file of at most `maxBytes` bytes.
    TreeResult readWhole(const QByteArray &relative, qint64 maxBytes, QByteArray &bytes) const;

    // Writes the whole file: into a temporary file beside it that replaces
    // it only once every byte is written and closed. A link, folder or
    // special file at `relative` is refused and left as it is.
    TreeResult writeWhole(const QByteArray &relative, const QByteArray &bytes,
                          const TreeWriteOptions &options = {}) const;
    // The same with the content read from `source` until its end.
    TreeResult writeWhole(const QByteArray &relative, const TreeFile &source, const TreeWriteOptions &options = {}) const;
    // The same with the content written by `fill`, for content made as it
    // is written (an archive).
    TreeResult writeWhole(const QByteArray &relative, const TreeFill &fill, const TreeWriteOptions &options = {}) const;

    // Makes the folder; one that stands already is fine, a link there is not.
    TreeResult makeFolder(const QByteArray &relative, mode_t mode = 0777) const;
    // Makes the folder only where nothing stands yet, so that a caller that
    // takes away what it made on failure never takes away another's folder.
    TreeResult makeNewFolder(const QByteArray &relative, mode_t mode = 0777) const;
    // Makes the folder and every missing folder on the way.
    TreeResult makeFolders(const QByteArray &relative) const;

    // Renames within this tree or into `to` (on the same file system). With
    // NoReplace nothing that stands at the target, a dangling link included,
    // is replaced: the rename fails. Where rename takes no flags (NFS), a
    // file or link is renamed so by a link and an unlink, which leave it
    // with both names for a moment; a folder fails with EINVAL.
    TreeResult rename(const QByteArray &from, const OutsideTree &to, const QByteArray &toRelative,
                      TreeRenameMode mode) const;
    TreeResult rename(const QByteArray &from, const QByteArray &to, TreeRenameMode mode) const
    {
        return rename(from, *this, to, mode);
    }

    // Makes the root folder's entries as they stand now (names made,
    // renamed, removed) reach the disk.
    TreeResult syncFolder() const;

    // Removes a file, link or empty folder; a missing entry is fine.
    TreeResult remove(const QByteArray &relative) const;
    // Removes the folder only while it is an empty folder, whatever came
    // there since it was looked at.
    TreeResult removeEmptyFolder(const QByteArray &relative) const;
    // Removes the entry with everything below it; a link goes itself and
    // is never followed. The only permission changed is the owner's write
    // bit of a folder being emptied. A missing entry is fine.
    TreeResult removeTree(const QByteArray &relative) const;

    // The link's own target text, never resolved.
    std::optional<QByteArray> linkTarget(const QByteArray &relative) const;
    // Makes a link whose target text is `target`, taken as it is.
    TreeResult makeLink(const QByteArray &target, const QByteArray &relative) const;

    // Sets the file's modification time to now (a link is not followed).
    TreeResult touch(const QByteArray &relative) const;

    // Writes a new file under its own name: made only where nothing stands
    // (a dangling link included), written, closed and checked. A failed
    // write removes it again; one cut short by a kill leaves it under that
    // name, for a caller that knows the name to remove (a journal's
    // temporary files).
    TreeResult writeNew(const QByteArray &relative, const QByteArray &bytes,
                        const TreeWriteOptions &options = {}) const;
    // Opens the regular file `relative` for reading and writing, made (mode
    // 0600) where nothing stands, for a lock taken on its descriptor. A link
    // or anything but a regular file there is refused and left as it is. No
    // step (see setStepHookForTesting): its content is never changed.
    TreeFile openLockFile(const QByteArray &relative, TreeResult *result = nullptr) const;
    // Takes an exclusive lock (flock) on the root folder itself, without
    // waiting, for writers whose look at the folder's files and writes to
    // them must be one step to each other. Held until the returned file
    // closes; not open when another holds it (`result` with EWOULDBLOCK) or
    // the lock cannot be taken. Nothing is made in the folder for it.
    TreeFile lockRoot(TreeResult *result = nullptr) const;
    // Resolves names with a walk part by part, as on a system without
    // openat2; for tests of that path.
    static void setComponentWalkForTesting(bool walk);
    // Makes every rename that asks for a flag (NoReplace, Exchange) fail with
    // EINVAL, as on a file system whose rename takes none (NFS); for tests
    // of that path.
    static void setRenameFlagsRefusedForTesting(bool refused);

    // Opens the folder at `root` as open() does, making it first, with every
    // missing folder on the way. What stands of the path is the caller's
    // choice and taken as it resolves; the folders made are made through
    // the layer, so a link put where one of them goes is refused.
    static OutsideTree openMade(const QString &root, TreeResult *result = nullptr);
    // Called before each step that changes a tree (a file written, a folder
    // or link made, a rename, each entry a removal deletes, a touch) with the
    // path it changes. A non-zero error number it returns makes that step
    // fail with it, as the system would. For tests that stop or fail a run
    // at each of its steps; an empty hook: none.
    using StepHook = std::function<int(const QString &path)>;
    static void setStepHookForTesting(StepHook hook);

private:
    explicit OutsideTree(int root, QString rootPath) : m_root(root), m_rootPath(std::move(rootPath)) {}

    struct Parent;
    Parent parentOf(const QByteArray &relative, TreeResult *result) const;
    // One change of the entry `relative` in its folder: `change` gets the
    // folder's handle and the entry's name and returns 0 or fails with errno.
    TreeResult changeEntry(const QByteArray &relative, const std::function<int(int, const char *)> &change) const;

    int m_root = -1;
    QString m_rootPath;
};

} // namespace varentek::lvx::lvxqueryapi
