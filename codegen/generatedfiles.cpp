/*
 * Creates output folders, saves and deletes generated files in them, and supplies file names and
 * text layout for the generators. The disk functions open a write tree for the target folder
 * within the project folder and report failures as a status. Saving creates the folder itself, so
 * ensureDirectory need not be called first. The text helpers keep no state and do not touch the
 * disk.
 */
#include "codegen/generatedfiles.h"

#include "foundation/fileutils.h"
#include "queryapi/outsidetree.h"
#include "queryapi/writetree.h"
#include "toolkit/logcategories.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace norda::config_toolkit::codegen {

namespace queryapi = varentek::lvx::lvxqueryapi;

ZvStatus ensureDirectory(const QString &projectFolder, const QString &path)
{
    queryapi::TreeResult made;
    if (queryapi::openWriteTree(projectFolder, path, true, made).isOpen())
        return successStatus();
    // A link in the project where the folder goes is refused by name.
    queryapi::TreeResult ignored;
    // This second attempt has a result of its own, so that made still holds the reason why the
    // first one failed.
    const queryapi::WriteTree standing = queryapi::openWriteTree(projectFolder, path, false, ignored);
    if (standing.isOpen() && !standing.folder.isEmpty() && !standing.linkOnTheWay(standing.folder).isEmpty())
        return failureStatus(made.describe());
    return failureStatus(QStringLiteral("Unable to create directory."));
}

ZvStatus saveGeneratedFile(const QString &projectFolder, const QByteArray &content, const QString &filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    queryapi::TreeResult made;
    if (!queryapi::openWriteTree(projectFolder, folder, true, made).isOpen())
        return failureStatus(QStringLiteral("Failed to create directory: %1"), folder);

    // The status alone decides whether success is logged; a failure goes back to the caller
    // without a log line here.
    ZvStatus status = writeFileIfChanged(projectFolder, filePath, content).status();
    if (status.isSuccess()) {
        qCInfo(varentek::lvx::shared_toolkit::loggingCategoryLocal()).noquote()
            << QStringLiteral("Successfully saved file %1.").arg(filePath);
    }
    return status;
}

ZvStatus deleteGeneratedFiles(const QString &projectFolder, const QStringList &fileNames, const QDir &folder)
{
    queryapi::TreeResult opened;
    const queryapi::WriteTree output = queryapi::openWriteTree(projectFolder, folder.absolutePath(), false, opened);
    QString errors;
    // A failure does not end the loop, so one call reports all the names that could not be
    // deleted. When the output folder cannot be opened, ENOENT makes the whole call a success,
    // while another error reports every name.
    for (const QString &name : fileNames) {
        const QByteArray inTree = output.nameOf(name);
        const queryapi::TreeEntryType type = output.isOpen() ? output.tree.type(inTree)
                                                             : queryapi::TreeEntryType::Missing;
        // A folder that bears a generated file's name is left in place and counts as a failure.
        const bool removed = output.isOpen() && type != queryapi::TreeEntryType::Folder
                             && output.tree.remove(inTree).ok();
        // A folder that is not there holds no file to delete.
        if (!removed && (output.isOpen() || opened.error != ENOENT))
            errors += QStringLiteral("Failed to delete %1\n").arg(name);
    }
    if (errors.isEmpty())
        return successStatus();
    return failureStatus(errors.trimmed());
}

QString headerFileName(const QString &name)
{
    return name + QStringLiteral(".h");
}

QString sourceFileName(const QString &name)
{
    return name + QStringLiteral(".c");
}

QString joinWithUnderscore(const QString &first, const QString &second)
{
    return QStringLiteral("%1_%2").arg(first, second);
}

QString prefixLines(const QStringList &lines, const QString &prefix)
{
    QString text;
    for (const QString &line : lines) {
        // Empty lines are dropped rather than written as a bare prefix: "a", "" and "b" with the
        // prefix "// " give "// a\n// b\n".
        if (!line.isEmpty())
            text += QStringLiteral("%1%2\n").arg(prefix, line);
    }
    return text;
}

QString wrapText(const QString &text, int width, const QString &lineBreak)
{
    QString result = text;
    // Positions count in the text given; a longer break moves the rest of the result.
    qsizetype shift = 0;
    // count is the length of the current line so far; blank is the index of its last space, or -1
    // while there is none to break at.
    qsizetype count = 0;
    qsizetype blank = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Tested before the character at i is counted. For "aa bb ccc" and width 4, at i = 5 count
        // is 5 and blank is 2: that space becomes the break and count restarts at 5 - 2 - 1 = 2
        // for "bb". At i = 8 the space at 5 follows. A word longer than the width stays whole, and
        // a space at index 0 is not used as a break.
        if (count > width && blank > 0) {
            result.replace(blank + shift, 1, lineBreak);
            // With a two-character break shift becomes 1, so the space at 5 in text is found at 6
            // in result.
            shift += lineBreak.size() - 1;
            count = i - blank - 1;
            blank = -1;
        }
        const QChar character = text.at(i);
        if (character == QLatin1Char(' ')) {
            blank = i;
            ++count;
        } else if (character == QLatin1Char('\n')) {
            // A line feed in the text starts a new line, and a space before it must no longer
            // serve as a break.
            count = 0;
            blank = -1;
        } else {
            ++count;
        }
    }
    return result;
}

} // namespace norda::config_toolkit::codegen
