#include "queryapi/bsp/bsptemplatefiles.h"

#include "queryapi/contentpathcheck.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"
#include "queryapi/wholefilewrite.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString templateFilesText(const char *text)
{
    return QCoreApplication::translate("BSPDataModel", text);
}

void addTemplateFilesError(QueryAPIErrorList &errors, LoggingLevels level, const QString &message)
{
    errors.append(QueryAPIError(level, message), true);
}

// The board file a destination names, or empty when it would lie outside
// the board folder. Besides the text, links inside the board folder count:
// the deepest folder of the file that exists yet must resolve inside the
// board folder, since the folders made below it are made inside it.
QString boardFilePath(const QDir &bspDir, const QString &destination)
{
    if (QDir::isAbsolutePath(destination) || !staysInsideBase(destination))
        return {};
    const QString target = QDir::cleanPath(bspDir.absoluteFilePath(destination));
    // A board folder not made yet holds no links.
    if (!bspDir.exists())
        return target;
    return resolvesInsideFolder(bspDir.absolutePath(), QFileInfo(target).absolutePath()) ? target : QString();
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

bool isRefused(const WholeFileRead &read)
{
    return !read.ok() && read.failure != WholeFileRead::Failure::Open;
}

// A template or board file whole. One that is missing or cannot be opened
// is left to the caller to report; one refused is reported here.
WholeFileRead readTemplateFile(const QString &path, QueryAPIErrorList &errors)
{
    WholeFileRead read = readWholeFile(path, readcaps::templateFile);
    if (isRefused(read))
        addTemplateFilesError(errors, LoggingLevels::ERROR, read.describe(path));
    return read;
}

// The bytes of a board file that a template file may replace: empty when
// there is none (or it is empty), so nothing of it can be lost. Nothing when
// it may be neither backed up nor replaced, each reported: a link, which is
// not the board's own, a file refused as an outside file, or one that is
// there but cannot be read.
std::optional<QByteArray> readReplaceableBoardFile(const QString &bspFile, QueryAPIErrorList &errors)
{
    const WholeFileRead read = readTemplateFile(bspFile, errors);
    if (isRefused(read))
        return std::nullopt;
    if (QFileInfo(bspFile).isSymLink()) {
        reportLinkedBoardFile(bspFile, errors);
        return std::nullopt;
    }
    if (read.failure == WholeFileRead::Failure::Open && QFileInfo::exists(bspFile)) {
        addTemplateFilesError(errors, LoggingLevels::ERROR,
                              templateFilesText("Cannot back up %1: %2").arg(bspFile, read.describe(bspFile)));
        return std::nullopt;
    }
    return read.ok() ? read.bytes : QByteArray();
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

// Backs `bspFile` (whose bytes are `current`) up as "<bspFile>.bak"; a
// backup already there that differs, or cannot be read, moves to the first
// free "<bspFile>.bak.N".
bool writeBackup(const QDir &bspDir, const QString &bspFile, const QByteArray &current, QueryAPIErrorList &errors)
{
    const QString backup = bspFile + QStringLiteral(".bak");
    const WholeFileRead former = readWholeFile(backup, readcaps::templateFile);
    if (QFileInfo::exists(backup) && (!former.ok() || former.bytes != current)) {
        int n = 1;
        while (QFileInfo::exists(backup + QLatin1Char('.') + QString::number(n)))
            ++n;
        const QString kept = backup + QLatin1Char('.') + QString::number(n);
        if (!QFile::rename(backup, kept)) {
            addTemplateFilesError(errors, LoggingLevels::ERROR,
                                  templateFilesText("Cannot keep the former backup %1 as %2.").arg(backup, kept));
            return false;
        }
    }
    const WholeFileResult written = writeWholeFileInTree(bspDir, backup, current);
    if (!written.ok()) {
        addTemplateFilesError(errors, LoggingLevels::ERROR,
                              templateFilesText("Cannot back up %1: %2").arg(bspFile, written.describe(backup)));
        return false;
    }
    addTemplateFilesError(
        errors, LoggingLevels::WARNING,
        templateFilesText("Due to a manual edit or a template update since the BSP was created, '%1' does not "
                          "match the version found in the template. A backup was placed in %1.bak.")
            .arg(bspFile));
    return true;
}

// Before a template file is copied over a board file that no old template
// entry accounts for (the user's own file whose name a new template file
// takes, or one of a table that was not consulted): unless the copy writes
// the very same bytes, the file is backed up first. False when the copy must
// not go ahead.
bool saveUnaccountedBoardFile(const QDir &bspDir, const QString &bspFile, const QString &source, const QString &mpn,
                              QueryAPIErrorList &errors)
{
    const std::optional<QByteArray> current = readReplaceableBoardFile(bspFile, errors);
    if (!current)
        return false;
    if (current->isEmpty())
        return true;
    // A source that cannot be read fails the copy, which then leaves the file.
    const std::optional<QByteArray> copy = templateCopyBytes(readWholeFile(source, readcaps::templateFile), mpn);
    if (!copy || *copy == *current)
        return true;
    return writeBackup(bspDir, bspFile, *current, errors);
}

} // namespace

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
    const QString target = boardFilePath(bspDir, destination);
    if (target.isEmpty()) {
        reportLeavingDestination(destination, errors);
        return false;
    }
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        addTemplateFilesError(errors, LoggingLevels::ERROR,
                              templateFilesText("Cannot create the folder of %1.").arg(target));
        return false;
    }
    const WholeFileRead read = readTemplateFile(source, errors);
    if (read.failure == WholeFileRead::Failure::Open)
        addTemplateFilesError(errors, LoggingLevels::ERROR, templateFilesText("Cannot open %1.").arg(source));
    const std::optional<QByteArray> bytes = templateCopyBytes(read, mpn);
    if (!bytes)
        return false;
    const WholeFileResult written = writeWholeFileInTree(bspDir, target, *bytes);
    if (!written.ok()) {
        addTemplateFilesError(errors, LoggingLevels::ERROR,
                              templateFilesText("Cannot copy %1 to %2: %3")
                                  .arg(source, target, written.describe(target)));
        return false;
    }
    return true;
}

bool updateTemplateFiles(const QDir &bspDir, const BspTemplateFiles &oldFiles, BspTemplateFiles newFiles,
                         const QString &mpn, QueryAPIErrorList &errors)
{
    bool refused = false;
    for (const BspTemplateFiles *map : {&oldFiles, static_cast<const BspTemplateFiles *>(&newFiles)}) {
        for (auto it = map->cbegin(); it != map->cend(); ++it) {
            if (boardFilePath(bspDir, it.key()).isEmpty()) {
                reportLeavingDestination(it.key(), errors);
                refused = true;
            }
        }
    }
    if (refused)
        return false;

    bool allDone = true;
    for (auto it = oldFiles.cbegin(); it != oldFiles.cend(); ++it) {
        const QString bspFile = boardFilePath(bspDir, it.key());
        const std::optional<QByteArray> current = readReplaceableBoardFile(bspFile, errors);
        if (!current) {
            // What cannot be backed up is neither deleted nor replaced.
            newFiles.remove(it.key());
            allDone = false;
            continue;
        }
        if (current->isEmpty())
            continue;
        // Compared as bytes: an edit that is no valid text, or that only
        // changes line ends, is an edit all the same. An old source that is
        // gone, unreadable or refused cannot show the file unchanged: the file
        // is kept as a backup before it goes.
        const WholeFileRead oldSource = readTemplateFile(it.value(), errors);
        if ((!oldSource.ok() || oldSource.bytes != *current) && !writeBackup(bspDir, bspFile, *current, errors)) {
            // Without its backup the file is neither deleted nor replaced.
            newFiles.remove(it.key());
            allDone = false;
            continue;
        }
        const auto replacement = newFiles.constFind(it.key());
        if (replacement != newFiles.constEnd()) {
            // A refused new source is reported by the copy below.
            const WholeFileRead newSource = readWholeFile(*replacement, readcaps::templateFile);
            if (newSource.ok() && newSource.bytes == *current)
                newFiles.remove(it.key());
            // Either kept, or replaced whole by the copy below: a copy that
            // fails leaves the old file rather than none.
            continue;
        }
        QFile::remove(bspFile);
    }
    for (auto it = newFiles.cbegin(); it != newFiles.cend(); ++it) {
        // The copy replaces whatever stands there: a board file that the old
        // entries did not account for is saved first.
        if (!oldFiles.contains(it.key())
            && !saveUnaccountedBoardFile(bspDir, boardFilePath(bspDir, it.key()), it.value(), mpn, errors)) {
            allDone = false;
            continue;
        }
        if (!copyTemplateFile(bspDir, it.value(), it.key(), mpn, errors))
            allDone = false;
    }
    return allDone;
}

} // namespace varentek::lvx::lvxqueryapi
