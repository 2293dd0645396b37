// Nothing here loads a picture from a file: the program's resources, and
// loads and file names of objects of other classes.
#include <QFile>
#include <QImage>
#include <QLibrary>

#include <atomic>

std::atomic<int> started;

bool loadAll(BackupWriter &writer, const QString &path)
{
    QImage image;
    QPixmap pixmap;
    QLibrary library(path);
    QFile log;
    log.setFileName(path);
    writer.addFile(path);
    return image.load(QStringLiteral(":/images/board.png")) && pixmap.load(":/images/board.png")
        && library.load() && started.load() > 0;
}
