#include <QFile>

// `auto` made from a temporary.
void dropBoardFile(const QString &path)
{
    auto file = QFile(path);
    file.remove(); // expect: QFile::remove
    auto *other = new QFile(path);
    other->link(path + QStringLiteral(".link")); // expect: QFile::link
}
