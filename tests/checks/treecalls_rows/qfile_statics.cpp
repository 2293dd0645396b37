#include <QFile>

// QFile's static operations on a path.
void resetBoardFile(const QString &path, const QString &backup)
{
    QFile::resize(path, 0); // expect: QFile::resize
    QFile::setPermissions(path, QFile::ReadOwner); // expect: QFile::setPermissions
    QFile::copy(path, backup); // expect: QFile::copy
    QFile::moveToTrash(backup); // expect: QFile::moveToTrash
}

void shrinkBoardFile(const QString &path)
{
    QFile file(path);
    file.resize(0); // expect: QFile::resize
    file.setPermissions(QFile::ReadOwner); // expect: QFile::setPermissions
}
