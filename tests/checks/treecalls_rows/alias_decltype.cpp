#include <QFile>

// decltype() of a file, directly and through an alias.
void copyBoardFile(const QString &from, const QString &to)
{
    QFile source;
    decltype(source) target(to);
    target.open(QIODevice::WriteOnly); // expect: QFile::open
    using Same = decltype(source);
    Same again(from);
    again.copy(to); // expect: QFile::copy
}
