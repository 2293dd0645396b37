#include "queryapi/bsp/boardnames.h"

#include <QDirIterator>
#include <QFile>
#include <QSaveFile>

class QSaveFile;

// Look-alikes the check leaves alone: QFile::rename(a, b) and QDir().mkpath(c)
// in a comment,
/* QSaveFile and QDirIterator in a block comment, */

QString boardName(QString path, QList<int> &order, QDirIterator::IteratorFlags flags)
{
    // members of the same names on strings and lists,
    path.remove(0, 2);
    order.remove(0);
    const QString copy = path;
    // calls inside string literals,
    const QString shown = QStringLiteral("QFile(x).remove() and QDir(y).rename(a, b)");
    return path.isEmpty() ? shown : copy.toLower();
}

// and an open on a descriptor, which the layer itself does.
QByteArray readFromDescriptor(int fd)
{
    QFile handle;
    if (!handle.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return {};
    return handle.readAll();
}
