/*
 * Makes icons from pixmaps and images filled in memory, and a movie with no file set.
 */
#pragma once

#include <QPixmap>

class Swatches
{
public:
    QIcon icon() const;
    QIcon scaled(const QSize &size) const;
    QMovie *busy();

private:
    QPixmap m_pixmap;
};
