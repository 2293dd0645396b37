#include <QDir>
#include <QFile>

typedef QFile BoardFile;
typedef QDir *BoardFolder;

// A file class and a folder pointer through typedef.
void dropBoard(const QString &path, BoardFolder folder)
{
    BoardFile file(path);
    file.open(QIODevice::WriteOnly); // expect: QFile::open
    folder->remove(path); // expect: QDir::remove
}
