// A board's pictures loaded from its files, without the cost test.
#include "pictureloads/loads.h"

void BoardView::show(const QString &path, QIODevice *device)
{
    QImage image;
    if (!image.load(path))
        return;
    auto *pixmap = new QPixmap;
    pixmap->load(path, "PNG");
    QIcon icon;
    icon.addFile(path);
    m_animation->setFileName(path);
    QMovie local;
    local.setDevice(device);
    // The program's own resource first: the file named after it is reported.
    QImageReader reader;
    reader.setFileName(QStringLiteral(":/images/board.png"));
    reader.setFileName(path);
}
