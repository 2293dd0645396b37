#pragma once

// Small helpers that turn icons into comparable images.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace lvx::testing {

// The icon drawn at side by side pixels, in one fixed pixel format.
inline QImage iconImage(const QIcon& icon, int side)
{
    return icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The first image of a file at side by side pixels.
inline QImage fileImage(const QString& path, int side)
{
    return iconImage(QIcon(path), side);
}

// An icon of one colour: easy to find again after composing.
inline QIcon solidIcon(const QColor& color, int side = 32)
{
    QPixmap pixmap(side, side);
    pixmap.fill(color);
    return QIcon(pixmap);
}

inline bool isFullyTransparent(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

} // namespace lvx::testing
