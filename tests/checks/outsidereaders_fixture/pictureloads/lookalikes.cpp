// Nothing here loads a picture from a file: the program's resources, and
// loads of objects of other classes.
#include <QImage>
#include <QLibrary>

#include <atomic>

std::atomic<int> started;

bool loadAll(BackupWriter &writer, const QString &path)
{
    QImage image;
    QPixmap pixmap;
    QLibrary library(path);
    writer.addFile(path);
    return image.load(QStringLiteral(":/images/board.png")) && pixmap.load(":/images/board.png")
        && library.load() && started.load() > 0;
}
