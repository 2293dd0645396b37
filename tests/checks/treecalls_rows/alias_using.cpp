#include <QFile>

using BoardFile = QFile;
using BoardFileAgain = BoardFile;

// A file class through `using`, and an alias of the alias.
void dropBoardFile(const QString &path)
{
    BoardFile::remove(path); // expect: QFile::remove
    BoardFileAgain file(path);
    file.rename(path + QStringLiteral(".old")); // expect: QFile::rename
}
