#include <QDataStream>
#include <QFile>
#include <QTextStream>

// Qt's streams on a file opened by its name.
void writeBoardNotes(const QString &path, const QString &notes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly); // expect: QFile::open
    QTextStream(&file) << notes; // expect: QTextStream
    QDataStream data(&file); // expect: QDataStream
    QTextStream later;
    later.setDevice(&file); // expect: QTextStream
}
