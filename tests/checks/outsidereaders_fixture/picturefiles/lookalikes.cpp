// Nothing here reads a picture file: pictures made from sizes, numbers,
// memory and other pictures, the program's resources, declarations, and
// names in comments (QPixmap(path)) and literals.
#include "picturefiles/lookalikes.h"

const char *const help = "QPixmap(path) and new QMovie(path) read a file";

QIcon swatch(const QSize &size, const QColor &color);
QIcon (*iconMaker)() = nullptr;

QIcon Swatches::icon() const
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::white);
    return QIcon(pixmap);
}

QIcon Swatches::scaled(const QSize &size) const
{
    QImage image(size, QImage::Format_ARGB32);
    const QImage mono(QSize(2, 2), QImage::Format_Mono);
    QImage bytes(image.bits(), 2, 2, QImage::Format_ARGB32);
    QPixmap faded(image.size());
    QPixmap unit(defaultIconSize());
    const QIcon copy(QIcon(m_pixmap));
    return QIcon(QPixmap::fromImage(image));
}

QMovie *Swatches::busy()
{
    auto *movie = new QMovie(this);
    movie->setFormat("gif");
    return movie;
}

QIcon clearIcon(QObject *parent)
{
    static const QIcon clear(QStringLiteral(":/icons/clear.png"));
    auto *busy = new QMovie(parent);
    delete busy;
    auto *spinner = new QMovie(":/icons/busy.gif");
    delete spinner;
    return clear.isNull() ? QIcon(":/icons/x.png") : QIcon(QPixmap(u"qrc:/icons/x.png"_s));
}
