#include "queryapi/bsp/bsptemplatefiles.h"

#include "queryapi/contentpathcheck.h"
#include "queryapi/outsidetree.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"
#include "queryapi/writetree.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <optional>

namespace varentek::lvx::lvxqueryapi {

// A template update is a short journal, so that a kill or a full disk at
// any step leaves a board that the next update completes or rolls back, and
// every edit of the user's is in the board or in a backup:
//   1. Leftover temporary files of an earlier update (below) are removed:
//      a backup's was never put in place, so its bytes are still in the
//      board file; a copy's holds template bytes only.
//   2. A board file to be backed up is written whole under a temporary name
//      beside it; the former backups move one down, "<file>.bak" to
//      "<file>.bak.1" and so on to the last kept, whose former holder goes
//      (renames that replace nothing, a dangling link included); the
//      temporary file is then renamed to "<file>.bak", again replacing
//      nothing.
//   3. Only then is the board file replaced, by a whole new copy written
//      under its own temporary name and renamed over it, or deleted.
// An update cut short after a copy finds the copy equal to its old source's
// output and leaves it; the edit it replaced stays in a backup. Temporary names have a fixed length, so that they fit
// wherever the board file's name does.

namespace {

QString templateFilesText(const char *text)
{
    return QCoreApplication::translate("BSPDataModel", text);
}

void addTemplateFilesError(QueryAPIErrorList &errors, LoggingLevels level, const QString &message)
{
    errors.append(QueryAPIError(level, message), true);
}

std::function<void()> &stepHook()
{
    static std::function<void()> hook;
    return hook;
}

// Before each change on disk.
void beforeStep()
{
    if (stepHook())
        stepHook()();
}

void reportLeavingDestination(const QString &destination, QueryAPIErrorList &errors)
{
    addTemplateFilesError(
        errors, LoggingLevels::ERROR,
        templateFilesText("The template file destination %1 leaves the BSP folder.").arg(destination));
}

void reportLinkedBoardFile(const QString &bspFile, QueryAPIErrorList &errors)
{
    addTemplateFilesError(errors, LoggingLevels::ERROR,
                          templateFilesText("The BSP file %1 is a link; it is neither backed up nor replaced.")
                              .arg(bspFile));
}

// The board folder's files, through the tree of the board's application. A
// board folder that is not there yet, and so holds no link, is made when
// files are to be written into it.
WriteTree openBoard(const QDir &bspDir, bool writes, TreeResult &opened)
{
    WriteTree board = openBoardWriteTree(bspDir.absolutePath(), false, opened);
    if (!board.isOpen() && writes && opened.error == ENOENT)
        board = openBoardWriteTree(bspDir.absolutePath(), true, opened);
    // A link on the way to the board folder (a linked "bsps") is named as such.
    if (const QByteArray link = board.isOpen() ? board.linkOnTheWay(board.folder) : QByteArray(); !link.isEmpty()) {
        opened = TreeResult::systemFailure(board.tree.pathOf(link), ELOOP);
        return {};
    }
    return board;
}

// The name in the tree of the board file a destination names, or empty when
// it leaves the board: by its text, or through a link standing on its way,
// since nothing in the board is reached through a link.
QByteArray boardFileName(const WriteTree &board, const QString &destination)
{
    const QString inside = cleanInsidePath(destination);
    if (inside.isEmpty())
        return {};
    const QByteArray name = board.nameOf(inside);
    const qsizetype slash = name.lastIndexOf('/');
    if (slash >= 0 && !board.linkOnTheWay(name.left(slash)).isEmpty())
        return {};
    return name;
}

// A temporary file of the journal beside the board file `name`.
QByteArray journalName(const QByteArray &name, const QByteArray &kind)
{
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray own = slash < 0 ? name : name.mid(slash + 1);
    const QByteArray temporary =
        ".lvx-" + kind + '-' + QCryptographicHash::hash(own, QCryptographicHash::Sha1).toHex().left(16);
    return slash < 0 ? temporary : name.left(slash + 1) + temporary;
}

const QByteArray backupJournal = QByteArrayLiteral("backup");
const QByteArray copyJournal = QByteArrayLiteral("copy");

void removeJournalLeftovers(const WriteTree &board, const QByteArray &name)
{
    for (const QByteArray &kind : {backupJournal, copyJournal}) {
        const QByteArray temporary = journalName(name, kind);
        if (board.tree.type(temporary) == TreeEntryType::Missing)
            continue;
        beforeStep();
        // One that stays refuses the write that needs its name, which says so.
        board.tree.remove(temporary);
    }
}

bool isRefused(const WholeFileRead &read)
{
    return !read.ok() && read.failure != WholeFileRead::Failure::Open;
}

// A template source whole. One that is missing or cannot be opened is left
// to the caller to report; one refused is reported here.
WholeFileRead readTemplateFile(const QString &path, QueryAPIErrorList &errors)
{
    WholeFileRead read = readWholeFile(path, readcaps::templateFile);
    if (isRefused(read))
        addTemplateFilesError(errors, LoggingLevels::ERROR, read.describe(path));
    return read;
}

WholeFileRead refusedRead(WholeFileRead::Failure failure, const QString &cause)
{
    WholeFileRead read;
    read.failure = failure;
    read.cause = cause;
    return read;
}

// The bytes of a board file that a template file may replace: empty when
// there is none (or it is empty), so nothing of it can be lost. Nothing when
// it may be neither backed up nor replaced, each reported: a link, which is
// not the board's own, a folder or special file, one too large, or one that
// is there but cannot be read.
std::optional<QByteArray> readReplaceableBoardFile(const WriteTree &board, const QByteArray &name,
                                                   QueryAPIErrorList &errors)
{
    const QString path = board.tree.pathOf(name);
    switch (board.tree.type(name)) {
    case TreeEntryType::Missing:
        return QByteArray();
    case TreeEntryType::Link:
        reportLinkedBoardFile(path, errors);
        return std::nullopt;
    case TreeEntryType::Folder:
    case TreeEntryType::Other:
        addTemplateFilesError(errors, LoggingLevels::ERROR,
                              refusedRead(WholeFileRead::Failure::NotRegular, QStringLiteral("not a regular file"))
                                  .describe(path));
        return std::nullopt;
    case TreeEntryType::File:
        break;
    }
    QByteArray bytes;
    const TreeResult read = board.tree.readWhole(name, readcaps::templateFile, bytes);
    if (!read.ok()) {
        addTemplateFilesError(errors, LoggingLevels::ERROR,
                              refusedRead(WholeFileRead::Failure::Read, read.cause).describe(path));
        return std::nullopt;
    }
    return bytes;
}

// The bytes copyTemplateFile writes for `source`: its own, every
// "$$TARGET_MPN$$" replaced by `mpn`; nothing when it cannot be read (left
// to the copy to report).
std::optional<QByteArray> templateCopyBytes(const WholeFileRead &source, const QString &mpn)
{
    if (!source.ok())
        return std::nullopt;
    // Byte for byte: the part number is the only change.
    QByteArray bytes = source.bytes;
    bytes.replace(QByteArrayLiteral("$$TARGET_MPN$$"), mpn.toLatin1());
    return bytes;
}

// Former backups kept beside "<file>.bak", newest first: "<file>.bak.1" up
// to this one. Only an edit that a template file replaces is backed up, so
// these are the last few such edits.
constexpr int formerBackupsKept = 3;

// Moves the backups of `backup` one down to make room for a new one: the
// oldest kept goes, each other moves to the next number.
TreeResult keepFormerBackup(const WriteTree &board, const QByteArray &backup, QueryAPIErrorList &errors)
{
    const auto former = [&](int n) { return n == 0 ? backup : backup + '.' + QByteArray::number(n); };
    TreeResult step;
    if (board.tree.type(former(formerBackupsKept)) != TreeEntryType::Missing) {
        beforeStep();
        step = board.tree.remove(former(formerBackupsKept));
        if (!step.ok())
            addTemplateFilesError(errors, LoggingLevels::ERROR, step.describe());
    }
    for (int n = formerBackupsKept - 1; step.ok() && n >= 0; --n) {
        if (board.tree.type(former(n)) == TreeEntryType::Missing)
            continue;
        beforeStep();
        step = board.tree.rename(former(n), former(n + 1), TreeRenameMode::NoReplace);
        if (!step.ok())
            addTemplateFilesError(errors, LoggingLevels::ERROR,
                                  templateFilesText("Cannot keep the former backup %1 as %2.")
                                      .arg(board.tree.pathOf(former(n)), board.tree.pathOf(former(n + 1))));
    }
    return step;
}

// Backs the board file `name` (whose bytes are `current`) up as
// "<file>.bak", in the order the journal above gives.
bool writeBackup(const WriteTree &board, const QByteArray &name, const QByteArray &current, QueryAPIErrorList &errors)
{
    const QString bspFile = board.tree.pathOf(name);
    const QByteArray backup = name + ".bak";
    const TreeEntryType standing = board.tree.type(backup);
    QByteArray former;
    const bool kept = standing == TreeEntryType::File
                      && board.tree.readWhole(backup, readcaps::templateFile, former).ok() && former == current;
    if (!kept) {
        const QByteArray temporary = journalName(name, backupJournal);
        beforeStep();
        TreeResult step = board.tree.writeNew(temporary, current);
        if (step.ok() && standing != TreeEntryType::Missing)
            step = keepFormerBackup(board, backup, errors);
        if (step.ok()) {
            beforeStep();
            step = board.tree.rename(temporary, backup, TreeRenameMode::NoReplace);
        }
        if (!step.ok()) {
            board.tree.remove(temporary);
            addTemplateFilesError(errors, LoggingLevels::ERROR,
                                  templateFilesText("Cannot back up %1: %2").arg(bspFile, step.describe()));
            return false;
        }
    }
    addTemplateFilesError(
        errors, LoggingLevels::WARNING,
        templateFilesText("Due to a manual edit or a template update since the BSP was created, '%1' does not "
                          "match the version found in the template. A backup was placed in %1.bak.")
            .arg(bspFile));
    return true;
}

// Replaces the board file `name` by `bytes` whole, as the journal's last
// step: a link, folder or special file there is refused and left.
TreeResult writeBoardFile(const WriteTree &board, const QByteArray &name, const QByteArray &bytes)
{
    const TreeEntryStatus standing = board.tree.status(name);
    switch (standing.type) {
    case TreeEntryType::Link:
        return TreeResult::failure(board.tree.pathOf(name),
                                   QStringLiteral("refused, it is a link; a BSP file is never written through a link"));
    case TreeEntryType::Folder:
        return TreeResult::failure(board.tree.pathOf(name), QStringLiteral("refused, it is a folder"));
    case TreeEntryType::Other:
        return TreeResult::failure(board.tree.pathOf(name), QStringLiteral("refused, it is not a regular file"));
    case TreeEntryType::Missing:
    case TreeEntryType::File:
        break;
    }
    const QByteArray temporary = journalName(name, copyJournal);
    TreeWriteOptions options;
    // A replaced file keeps its mode.
    if (standing.type == TreeEntryType::File)
        options.mode = standing.mode;
    beforeStep();
    TreeResult step = board.tree.writeNew(temporary, bytes, options);
    if (step.ok()) {
        beforeStep();
        step = board.tree.rename(temporary, name, TreeRenameMode::Replace);
        if (!step.ok())
            board.tree.remove(temporary);
    }
    return step;
}

// Copies `source` to the board file `name` (`destination` as the template
// names it), its folders made as needed.
bool copyIntoBoard(const WriteTree &board, const QString &source, const QByteArray &name, const QString &mpn,
                   QueryAPIErrorList &errors)
{
    const QString target = board.tree.pathOf(name);
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : name.left(slash);
    if (!folder.isEmpty() && board.tree.type(folder) != TreeEntryType::Folder) {
        beforeStep();
        if (const TreeResult made = board.tree.makeFolders(folder); !made.ok()) {
            addTemplateFilesError(errors, LoggingLevels::ERROR,
                                  templateFilesText("Cannot create the folder of %1.").arg(target));
            addTemplateFilesError(errors, LoggingLevels::ERROR, made.describe());
            return false;
        }
    }
    const WholeFileRead read = readTemplateFile(source, errors);
    if (read.failure == WholeFileRead::Failure::Open)
        addTemplateFilesError(errors, LoggingLevels::ERROR, templateFilesText("Cannot open %1.").arg(source));
    const std::optional<QByteArray> bytes = templateCopyBytes(read, mpn);
    if (!bytes)
        return false;
    const TreeResult written = writeBoardFile(board, name, *bytes);
    if (!written.ok()) {
        addTemplateFilesError(errors, LoggingLevels::ERROR,
                              templateFilesText("Cannot copy %1 to %2: %3").arg(source, target, written.describe()));
        return false;
    }
    return true;
}

// Before a template file is copied over a board file that no old template
// entry accounts for (the user's own file whose name a new template file
// takes, or one of a table that was not consulted): unless the copy writes
// the very same bytes, the file is backed up first. False when the copy must
// not go ahead.
bool saveUnaccountedBoardFile(const WriteTree &board, const QByteArray &name, const QString &source,
                              const QString &mpn, QueryAPIErrorList &errors)
{
    const std::optional<QByteArray> current = readReplaceableBoardFile(board, name, errors);
    if (!current)
        return false;
    if (current->isEmpty())
        return true;
    // A source that cannot be read fails the copy, which then leaves the file.
    const std::optional<QByteArray> copy = templateCopyBytes(readWholeFile(source, readcaps::templateFile), mpn);
    if (!copy || *copy == *current)
        return true;
    return writeBackup(board, name, *current, errors);
}

} // namespace

void setTemplateFileStepHookForTesting(std::function<void()> hook)
{
    stepHook() = std::move(hook);
}

void reportOldTemplateHint(QueryAPIErrorList &errors)
{
    addTemplateFilesError(errors, LoggingLevels::ERROR,
                          templateFilesText("This most commonly happens when using an older BSP template."));
    addTemplateFilesError(errors, LoggingLevels::ERROR,
                          templateFilesText("Upgrading the BSP template will usually fix this."));
}

bool checkTemplateFileExists(const QString &path, QueryAPIErrorList &errors)
{
    if (QFileInfo(path).isFile())
        return true;
    addTemplateFilesError(errors, LoggingLevels::ERROR, templateFilesText("The file %1 did not exist.").arg(path));
    reportOldTemplateHint(errors);
    return false;
}

bool checkTemplateFiles(const BspTemplateFiles &files, const BspTemplateFiles &moreFiles, QueryAPIErrorList &errors)
{
    for (const BspTemplateFiles *map : {&files, &moreFiles}) {
        for (const QString &source : *map) {
            if (!checkTemplateFileExists(source, errors))
                return false;
        }
    }
    return true;
}

bool copyTemplateFile(const QDir &bspDir, const QString &source, const QString &destination, const QString &mpn,
                      QueryAPIErrorList &errors)
{
    if (cleanInsidePath(destination).isEmpty()) {
        reportLeavingDestination(destination, errors);
        return false;
    }
    TreeResult opened;
    const WriteTree board = openBoard(bspDir, true, opened);
    if (!board.isOpen()) {
        addTemplateFilesError(errors, LoggingLevels::ERROR, opened.describe());
        return false;
    }
    const QByteArray name = boardFileName(board, destination);
    if (name.isEmpty()) {
        reportLeavingDestination(destination, errors);
        return false;
    }
    removeJournalLeftovers(board, name);
    return copyIntoBoard(board, source, name, mpn, errors);
}

bool updateTemplateFiles(const QDir &bspDir, const BspTemplateFiles &oldFiles, BspTemplateFiles newFiles,
                         const QString &mpn, QueryAPIErrorList &errors, const QString &oldMpn)
{
    bool refused = false;
    for (const BspTemplateFiles *map : {&oldFiles, static_cast<const BspTemplateFiles *>(&newFiles)}) {
        for (auto it = map->cbegin(); it != map->cend(); ++it) {
            if (cleanInsidePath(it.key()).isEmpty()) {
                reportLeavingDestination(it.key(), errors);
                refused = true;
            }
        }
    }
    if (refused)
        return false;
    TreeResult opened;
    const WriteTree board = openBoard(bspDir, !newFiles.isEmpty(), opened);
    if (!board.isOpen()) {
        // A board folder that is not there holds nothing to back up or delete.
        if (newFiles.isEmpty() && opened.error == ENOENT)
            return true;
        addTemplateFilesError(errors, LoggingLevels::ERROR, opened.describe());
        return false;
    }
    QHash<QString, QByteArray> names;
    for (const BspTemplateFiles *map : {&oldFiles, static_cast<const BspTemplateFiles *>(&newFiles)}) {
        for (auto it = map->cbegin(); it != map->cend(); ++it) {
            const QByteArray name = boardFileName(board, it.key());
            if (name.isEmpty()) {
                reportLeavingDestination(it.key(), errors);
                refused = true;
            }
            names.insert(it.key(), name);
        }
    }
    if (refused)
        return false;
    for (const QByteArray &name : std::as_const(names))
        removeJournalLeftovers(board, name);

    bool allDone = true;
    for (auto it = oldFiles.cbegin(); it != oldFiles.cend(); ++it) {
        const QByteArray name = names.value(it.key());
        const std::optional<QByteArray> current = readReplaceableBoardFile(board, name, errors);
        if (!current) {
            // What cannot be backed up is neither deleted nor replaced.
            newFiles.remove(it.key());
            allDone = false;
            continue;
        }
        if (current->isEmpty())
            continue;
        // Compared as bytes with what the old source put there, its part
        // number filled in: an edit that is no valid text, or that only
        // changes line ends, is an edit all the same. An old source that is
        // gone, unreadable or refused cannot show the file unchanged: the file
        // is kept as a backup before it goes.
        const WholeFileRead oldSource = readTemplateFile(it.value(), errors);
        const bool unchanged = oldSource.ok()
                               && (templateCopyBytes(oldSource, oldMpn.isEmpty() ? mpn : oldMpn) == *current
                                   || oldSource.bytes == *current);
        if (!unchanged && !writeBackup(board, name, *current, errors)) {
            // Without its backup the file is neither deleted nor replaced.
            newFiles.remove(it.key());
            allDone = false;
            continue;
        }
        const auto replacement = newFiles.constFind(it.key());
        if (replacement != newFiles.constEnd()) {
            // A refused new source is reported by the copy below.
            const WholeFileRead newSource = readWholeFile(*replacement, readcaps::templateFile);
            if (templateCopyBytes(newSource, mpn) == *current)
                newFiles.remove(it.key());
            // Either kept, or replaced whole by the copy below: a copy that
            // fails leaves the old file rather than none.
            continue;
        }
        beforeStep();
        if (const TreeResult removed = board.tree.remove(name); !removed.ok()) {
            addTemplateFilesError(errors, LoggingLevels::ERROR, removed.describe());
            allDone = false;
        }
    }
    for (auto it = newFiles.cbegin(); it != newFiles.cend(); ++it) {
        const QByteArray name = names.value(it.key());
        // The copy replaces whatever stands there: a board file that the old
        // entries did not account for is saved first.
        if (!oldFiles.contains(it.key()) && !saveUnaccountedBoardFile(board, name, it.value(), mpn, errors)) {
            allDone = false;
            continue;
        }
        if (!copyIntoBoard(board, it.value(), name, mpn, errors))
            allDone = false;
    }
    return allDone;
}

} // namespace varentek::lvx::lvxqueryapi
