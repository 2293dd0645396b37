/*
 * Draws a check box with the application's style onto a transparent pixmap and returns it as an
 * icon.
 */
#include "toolkit/widgets/checkboxicon.h"

#include "toolkit/icons/iconhelpers.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>

namespace varentek::lvx::shared_toolkit {

QIcon checkBoxIcon(int styleState)
{
    QPixmap pixmap(defaultIconSize());
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap it paints on is copied into the icon.
        QPainter painter(&pixmap);
        QStyleOptionButton option;
        option.rect = QRect(QPoint(0, 0), defaultIconSize());
        option.state = QStyle::State(styleState);
        QApplication::style()->drawControl(QStyle::CE_CheckBox, &option, &painter, nullptr);
    }
    return QIcon(pixmap);
}

} // namespace varentek::lvx::shared_toolkit
