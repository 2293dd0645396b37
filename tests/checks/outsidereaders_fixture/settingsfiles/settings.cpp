// A board's settings file read as INI, without the cost test.
#include <QSettings>

QString boardName(const QString &folder)
{
    const QSettings board(folder + QStringLiteral("/board.ini"), QSettings::IniFormat);
    return board.value(QStringLiteral("name")).toString();
}
