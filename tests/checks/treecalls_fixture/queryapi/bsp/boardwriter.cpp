/*
 * Moves, saves, lists and reads board files directly through Qt, each function independent of the
 * others. Failure comes back as false or as an empty result.
 */
#include "queryapi/bsp/boardwriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSaveFile>

// A board writer that goes around the tree layer: the check names every call
// below.

bool replaceBoardMakefile(const QString &staged, const QString &target)
{
    return QFile::rename(staged, target);
}

bool moveBoardFile(const QString &from, const QString &to)
{
    QFile file(from);
    return file.rename(to);
}

bool saveBoardDescription(const QString &path, const QByteArray &bytes)
{
    // The bytes go to a temporary file that replaces path only in commit(), so after a short write
    // the chain stops and the old file stays.
    QSaveFile description(path);
    return description.open(QIODevice::WriteOnly) && description.write(bytes) == bytes.size()
        && description.commit();
}

QStringList boardSources(const QString &board)
{
    QStringList found;
    QDirIterator files(board, {QStringLiteral("*.c")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        found.append(files.next());
    return found;
}

QStringList boardFolders(const QDir &boards)
{
    return boards.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

QByteArray readBoardHeader(const QString &path)
{
    QFile header(path);
    // A file that cannot be opened and an empty one both give an empty array.
    if (!header.open(QIODevice::ReadOnly))
        return {};
    return header.readAll();
}
