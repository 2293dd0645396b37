// Pictures from a device library, drawn without the cost test.
#include <QImageReader>
#include <QPixmap>
#include <QSvgRenderer>

QPixmap drawing(const QByteArray &bytes)
{
    QPixmap pixmap;
    if (QImageReader::imageFormat(nullptr) == "svg")
        pixmap.loadFromData(bytes);
    return pixmap;
}

QImage picture(const QByteArray &bytes)
{
    return QImage::fromData(bytes);
}

QSize svgSize(const QByteArray &bytes)
{
    QSvgRenderer renderer(bytes);
    return renderer.defaultSize();
}
