// Pictures of a device library made from its files, without the cost test.
#include <QIcon>
#include <QImage>
#include <QMovie>
#include <QPixmap>

QPixmap boardPicture(const QString &path)
{
    return QPixmap(path).scaled(64, 64);
}

QImage packagePicture(const QString &folder)
{
    QImage image(folder + QStringLiteral("/package.png"));
    return image;
}

QMovie *boardAnimation(QIODevice *device, QObject *parent)
{
    return new QMovie(device, "gif", parent);
}

QIcon libraryIcon(const QString &folder)
{
    const QIcon icon{folder + QStringLiteral("/icon.png")};
    return icon;
}
