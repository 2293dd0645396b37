#pragma once

#include "queryapi/contentpathcheck.h"
#include "queryapi/wholefileread.h"

#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace varentek::lvx::lvxqueryapi {

class OutsideDocumentBudget;

// The file lists of a board template, read the same way by both board
// models: what a line means is each model's own.

// One line of a template's file list that names something.
struct TemplateFileListLine
{
    QString listName; // as the description names the list
    QString listPath; // the list read, inside the template folder
    qsizetype number = 0;
    QString text; // trimmed; never empty, never a comment
};

// A template's description or file list whole; throws std::runtime_error
// with "Cannot open file %1." or the reason it was refused.
QByteArray readTemplateFileBytes(const QString &path);

// The lines of the named file list of the template in `templateDir`, blank
// lines and comments ("#" first) left out. Templates come from outside: a
// list that lies outside the folder, by its name or through a link, throws
// "%1: the path %2 must stay inside its folder." before any of its lines can
// show up in a message.
// `bytesRead`, when given, gets the size of the file read. A list of more
// than `maxLines` lines that name something throws
// "%1: the file lists of one description name more than %2 files.".
QList<TemplateFileListLine> readTemplateFileList(const QDir &templateDir, const QString &listName,
                                                 qsizetype *bytesRead = nullptr, qsizetype maxLines = -1);

// The file lists that one reading of a template's description names, each
// read, split and checked once however often the description names it: a
// description that names one long list a thousand times costs one reading
// of it, not a thousand.
class TemplateFileLists
{
public:
    explicit TemplateFileLists(const QDir &templateDir);

    // The lines of the named list as readTemplateFileList gives them, read on
    // the first call for the list; throws as it does, every time. Valid until
    // the next call.
    const QList<TemplateFileListLine> &lines(const QString &listName);

    // `fileLists` without the names of a list named before in it, under any
    // spelling or link that reads the same file: a list adds nothing the
    // second time.
    QStringList distinct(const QStringList &fileLists) const;

    // What identifies a list: the file it is read from, links followed, so
    // that a hundred links to one long list cost one reading of it.
    QString identity(const QString &listName) const;

    // The absolute path of the source a line names, inside the template
    // folder: one that leads out of it, by its text or through a link, would
    // copy any file of the user's into a board, and throws as
    // throwLeavesFolder. Each folder is resolved once for the reading.
    QString source(const TemplateFileListLine &line, const QString &source);

private:
    QDir m_templateDir;
    QHash<QString, QList<TemplateFileListLine>> m_lines;
    qint64 m_bytesRead = 0;
    qsizetype m_linesRead = 0;
    TemplateSourcePaths m_sources;
};

// The most file lists that one list of names of a description ("files",
// "files_init", an option's "files") may name. Ours name a few: a list of
// hundreds of names is no template's, and is refused before any is read.
inline constexpr qsizetype maxFileListNames = 256;
// The most bytes the distinct file lists of one reading of a description
// hold together: as much as one list file may hold.
inline constexpr qint64 maxFileListBytesPerReading = readcaps::templateFile;
// The most lines that name a file in the distinct file lists of one reading
// of a description. A large board's lists name some 250 files; this is
// eight times that. Each line costs a look at the file system and an
// expansion in each of a reading's passes: at the cap a reading takes a few
// hundred milliseconds under the sanitizers, where the bytes alone let a
// list of 50,000 lines take 12 s.
inline constexpr qsizetype maxFileListLinesPerReading = 2048;

// Charges the names of one list of file lists to the description's budget,
// which names the description; throws std::runtime_error with the refusal
// when they are more than maxFileListNames or more than the description may
// name in all.
void chargeFileListNames(OutsideDocumentBudget &budget, const QStringList &fileLists);

// A dependency file's name from a template, cleaned and relative to the
// template folder; it is read as a request file, so one that leaves the
// folder, by its text or through a link, throws "%1: the path %2 must stay
// inside its folder." rather than feed any file of the user's to the reader.
QString templateDependencyFile(const QDir &templateDir, const QString &path);

// Throws "%1:%2: the path %3 must stay inside its folder." for `path` on `line`.
[[noreturn]] void throwLeavesFolder(const TemplateFileListLine &line, const QString &path);

} // namespace varentek::lvx::lvxqueryapi
