#pragma once

#include <QPixmap>

class Swatches
{
public:
    QIcon icon() const;
    QIcon scaled(const QSize &size) const;

private:
    QPixmap m_pixmap;
};
