#include "toolkit/icons/iconhelpers.h"

#include "toolkit/guiapplication.h"

#include <QPainter>
#include <QPixmap>

#include <cmath>

// Outside any namespace: Q_INIT_RESOURCE declares the bundle's initialiser.
static void initToolkitImages()
{
    Q_INIT_RESOURCE(lvx_toolkit_images);
}

namespace varentek::lvx::shared_toolkit {
namespace {

int scaledSide(double side)
{
    return int(std::lround(side)); // halves away from zero
}

QSize workingSize()
{
    static const QSize size(scaledSide(2.0 * defaultIconSize().width()),
                            scaledSide(2.0 * defaultIconSize().height()));
    return size;
}

// The icon's pixmap for the requested size (normal mode, off state), scaled
// into the target side keeping its aspect ratio, drawn at the position. An
// icon without a picture (null, or its file missing) draws nothing.
void drawIcon(QPainter& painter, const QIcon& icon, QSize requested, int targetSide, QPoint position)
{
    const QPixmap pixmap = icon.pixmap(requested, QIcon::Normal, QIcon::Off);
    if (pixmap.isNull())
        return;
    painter.drawPixmap(position, pixmap.scaled(targetSide, targetSide, Qt::KeepAspectRatio, Qt::FastTransformation));
}

} // namespace

void ensureToolkitResources()
{
    static bool registered = false; // GUI thread only
    if (registered)
        return;
    registered = true;
    initToolkitImages();
}

QSize defaultIconSize()
{
    return QSize(16, 16);
}

// Pixmaps need a graphical application: without one the helpers below draw
// nothing and give a null icon.
QIcon transparentIcon()
{
    if (!isGuiApplication())
        return QIcon();
    static const QIcon icon = [] {
        QPixmap pixmap(defaultIconSize());
        pixmap.fill(Qt::transparent);
        return QIcon(pixmap);
    }();
    return icon;
}

QIcon markedIcon(const QIcon& icon, int markSide, const QColor& markColor)
{
    if (icon.isNull() || !isGuiApplication())
        return icon;
    const QSize size = workingSize();
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    {
        QPainter painter(&pixmap);
        drawIcon(painter, icon, size, size.width(), QPoint(0, 0));
        painter.fillRect(QRect(0, 0, markSide, markSide), markColor);
    }
    return QIcon(pixmap);
}

QIcon composeIcon(const QIcon& mainIcon, const QIcon& badgeIcon, const QIcon& markerIcon)
{
    if (!isGuiApplication())
        return QIcon();
    const QSize size = workingSize();
    const QSize unit = defaultIconSize();
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        if (mainIcon.isNull()) {
            drawIcon(painter, badgeIcon, size, size.width(), QPoint(0, 0));
        } else if (badgeIcon.isNull()) {
            drawIcon(painter, mainIcon, size, size.width(), QPoint(0, 0));
        } else {
            drawIcon(painter, mainIcon, size, scaledSide(0.75 * size.width()), QPoint(0, 0));
            drawIcon(painter, badgeIcon, unit, unit.width(), QPoint(unit.width(), unit.height()));
        }
        if (!markerIcon.isNull())
            drawIcon(painter, markerIcon, unit, scaledSide(0.35 * size.width()), QPoint(0, 0));
    }
    return QIcon(pixmap);
}

} // namespace varentek::lvx::shared_toolkit
