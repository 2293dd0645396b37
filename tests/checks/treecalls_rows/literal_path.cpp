#include <QFile>

// A path written as a literal still names the file.
void writeBoardLog()
{
    QFile log("/board/build.log");
    log.open(QIODevice::Append); // expect: QFile::open
    QFile(u"/board/old.log"_qs).open(QIODevice::WriteOnly); // expect: QFile::open
}
