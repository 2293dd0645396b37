// Nothing here reads a settings file from outside: the program's own settings
// in their place, in memory and under its name, and declarations.
#include <QSettings>

QSettings *programSettings();

QSettings *programSettings()
{
    static QSettings kept(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Org"), QStringLiteral("App"));
    static QSettings unkept{QString(), QSettings::IniFormat};
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("/tmp"));
    QSettings named(QStringLiteral("Org"), QStringLiteral("App"));
    return named.contains("x") ? &kept : &unkept;
}
